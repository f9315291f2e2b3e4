// A mixed Markdown note of about 200 KB: headings, lists, tables, 50 code blocks, 100 formulas
// and 3 diagrams between paragraphs of prose.
const WORDS =
  'orbit window note draft review signal ledger harbor cedar quartz margin lantern meadow vector'.split(
    ' ',
  );
const LANGUAGES = ['ts', 'python', 'rust', 'go', 'sql', 'bash', 'json', 'css', 'java', 'cpp'];

function sentence(seed: number): string {
  const words = Array.from({ length: 14 }, (_, i) => WORDS[(seed * 7 + i * 3) % WORDS.length]);
  return `${words.join(' ')}.`;
}

function paragraph(seed: number): string {
  return Array.from({ length: 5 }, (_, i) => sentence(seed + i)).join(' ');
}

function code(seed: number): string {
  const language = LANGUAGES[seed % LANGUAGES.length] ?? 'ts';
  const body = Array.from(
    { length: 12 },
    (_, i) =>
      `  const value${i} = compute("${WORDS[(seed + i) % WORDS.length]}", ${seed * i}); // step ${i}`,
  ).join('\n');
  return `\`\`\`${language}\nfunction block${seed}() {\n${body}\n  return value0;\n}\n\`\`\``;
}

function table(seed: number): string {
  const rows = Array.from(
    { length: 6 },
    (_, i) => `| ${WORDS[(seed + i) % WORDS.length]} | ${seed * 10 + i} | ${sentence(seed + i)} |`,
  );
  return ['| name | count | note |', '|---|---:|---|', ...rows].join('\n');
}

function diagram(seed: number): string {
  return `\`\`\`mermaid\nflowchart LR\n  A${seed}[Draft] --> B${seed}{Review}\n  B${seed} -->|ok| C${seed}[Publish]\n  B${seed} -->|fix| A${seed}\n\`\`\``;
}

export function mixedNote(targetBytes = 200_000): string {
  const parts: string[] = [];
  let formulas = 0;
  for (let section = 0; section < 50; section += 1) {
    parts.push(`## Section ${section}`, paragraph(section));
    parts.push(`Inline math $a_${section}^2 + b_${section}^2 = c^2$ within the text.`);
    parts.push(`$$\n\\sum_{k=0}^{${section + 1}} \\frac{x^k}{k!} \\approx e^x\n$$`);
    formulas += 2;
    parts.push(code(section));
    parts.push(`- ${sentence(section)}\n- ${sentence(section + 1)}\n  1. ${sentence(section + 2)}`);
    if (section % 5 === 0) parts.push(table(section));
    if (section % 17 === 8) parts.push(diagram(section));
  }
  let filler = 0;
  while (parts.join('\n\n').length < targetBytes) {
    parts.splice(1 + ((filler * 13) % parts.length), 0, paragraph(filler + 100));
    filler += 1;
  }
  if (formulas !== 100) throw new Error(`expected 100 formulas, made ${formulas}`);
  return `# Benchmark note\n\n${parts.join('\n\n')}\n`;
}
