// Mixed Markdown of a given size, as notes hold it: headings, paragraphs dense with marks and
// links, bullet, numbered and task lists (nested), quotes, code and tables.
const WORDS = [
  'plan',
  'venue',
  'budget',
  'notes',
  'draft',
  'review',
  'ship',
  'team',
  'idea',
  'week',
];

function sentence(seed: number): string {
  const w = (k: number) => WORDS[(seed + k * 7) % WORDS.length] ?? 'word';
  return `The ${w(1)} **${w(2)} ${w(3)}** and *${w(4)}* with \`${w(5)}()\`, ~~${w(6)}~~ and [${w(7)}](https://example.com/${seed}) then ${w(8)}_${w(9)}.`;
}

function section(seed: number): string {
  return [
    `## Section ${seed}`,
    `${sentence(seed)} ${sentence(seed + 1)}\\\n${sentence(seed + 2)}`,
    `- ${sentence(seed + 3)}\n- ${sentence(seed + 4)}\n  - ${sentence(seed + 5)}\n  - ${sentence(seed + 6)}`,
    ` 1. ${sentence(seed + 7)}\n 2. ${sentence(seed + 8)}`,
    `- [x] ${sentence(seed + 9)}\n- [ ] ${sentence(seed + 10)}`,
    `> ${sentence(seed + 11)}\n>\n> ${sentence(seed + 12)}`,
    '```ts\nconst total = items.reduce((sum, item) => sum + item.price, 0);\nconsole.log(`total ${total}`);\n```',
    `| item | owner | note |\n| --- | --- | --- |\n| ${WORDS[seed % 10]} | Ana | **due** soon |\n| food | Li | \`maybe\` |`,
  ].join('\n\n');
}

export function mixedMarkdown(bytes: number): string {
  const parts: string[] = [];
  let size = 0;
  for (let seed = 0; size < bytes; seed++) {
    const part = section(seed);
    parts.push(part);
    size += part.length + 2;
  }
  return parts.join('\n\n');
}
