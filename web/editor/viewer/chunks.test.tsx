import { renderToStaticMarkup } from 'react-dom/server';
import Markdown from 'react-markdown';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import { describe, expect, it } from 'vitest';
import { mixedNote } from '../../../bench/viewer/note';
import { CHUNK_MIN_LENGTH, splitAtHeadings } from './chunks';

const prose = (seed: number) => `Paragraph ${seed} ${'lorem ipsum dolor '.repeat(140)}\n\n`;
/** The markup, without the line breaks between blocks that no layout shows. */
const html = (text: string) =>
  renderToStaticMarkup(
    <Markdown remarkPlugins={[remarkGfm, remarkMath]}>{text}</Markdown>,
  ).replaceAll('>\n<', '><');

describe('splitAtHeadings', () => {
  it.each([
    ['a short note', `# One\n\n${prose(1)}## Two\n\nend`, 1],
    [
      'headings after blank lines',
      `# One\n\n${prose(1)}${prose(2)}## Two\n\n${prose(3)}${prose(4)}## Three\n`,
      3,
    ],
    [
      'a heading inside fenced code',
      `${prose(1)}${prose(2)}\`\`\`md\n\n# not a heading\n\`\`\`\n${prose(3)}`,
      1,
    ],
    [
      'a heading inside a tilde fence holding a backtick fence',
      `${prose(1)}${prose(2)}~~~\n\`\`\`\n\n# no\n~~~\n\n# Yes\n${prose(3)}`,
      2,
    ],
    [
      'a heading inside display math',
      `${prose(1)}${prose(2)}$$\n\n# no\n$$\n\n# Yes\n${prose(3)}`,
      2,
    ],
    [
      'a heading right under a paragraph line',
      `${prose(1)}${prose(2)}text\n# Heading\n${prose(3)}`,
      1,
    ],
    [
      'link references, which may be used across a cut',
      `${prose(1)}${prose(2)}# Two\n\n[a][r]\n\n[r]: https://example.com\n${prose(3)}`,
      1,
    ],
    ['footnotes', `${prose(1)}${prose(2)}# Two\n\nSee[^1].\n\n[^1]: note\n${prose(3)}`, 1],
  ])('%s', (_name, text, pieces) => {
    const chunks = splitAtHeadings(text);
    expect(chunks.join('')).toBe(text);
    expect(chunks).toHaveLength(pieces);
    for (const chunk of chunks.slice(0, -1))
      expect(chunk.length).toBeGreaterThanOrEqual(CHUNK_MIN_LENGTH);
  });

  it('cuts a long mixed note into pieces that render as the whole does', () => {
    const note = mixedNote(64_000);
    const chunks = splitAtHeadings(note);
    expect(chunks.length).toBeGreaterThan(5);
    expect(chunks.map(html).join('')).toBe(html(note));
  });
});
