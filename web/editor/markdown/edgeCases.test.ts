import type { Node as PMNode } from '@tiptap/pm/model';
import { describe, expect, test } from 'vitest';
import { readMarkdown } from './read';
import { noteSchema as schema } from './schema';
import { writeMarkdown } from './write';

type Json = Record<string, unknown>;
const text = (value: string, ...marks: (string | Json)[]): Json =>
  marks.length === 0
    ? { type: 'text', text: value }
    : {
        type: 'text',
        text: value,
        marks: marks.map((mark) => (typeof mark === 'string' ? { type: mark } : mark)),
      };
const p = (...content: Json[]): Json => ({ type: 'paragraph', content });
const item = (...content: Json[]): Json => ({ type: 'listItem', content });
const doc = (...content: Json[]): PMNode => schema.nodeFromJSON({ type: 'doc', content });
const link = (href: string): Json => ({ type: 'link', attrs: { href } });
const hardBreak: Json = { type: 'hardBreak' };
const cell = (type: string, ...content: Json[]): Json => ({ type, content: [p(...content)] });

describe('writing documents', () => {
  test.each<[string, PMNode, string]>([
    ['one paragraph', doc(p(text('Hello'))), 'Hello'],
    ['two paragraphs, no line break at the end', doc(p(text('a')), p(text('b'))), 'a\n\nb'],
    ['an empty document', doc(p()), ''],
    ['an empty last paragraph', doc(p(text('a')), p()), 'a'],
    [
      'a tight bullet list and a checked task',
      doc(
        { type: 'bulletList', content: [item(p(text('a'))), item(p(text('b')))] },
        {
          type: 'taskList',
          content: [{ type: 'taskItem', attrs: { checked: true }, content: [p(text('done'))] }],
        },
      ),
      '- a\n- b\n\n\n* [x] done',
    ],
    [
      'ten numbered items: right-aligned numbers, continuation indented by four',
      doc({
        type: 'orderedList',
        content: Array.from({ length: 10 }, (_, i) =>
          i === 0
            ? item(p(text('x')), { type: 'bulletList', content: [item(p(text('y')))] })
            : item(p(text(`${i + 1}`))),
        ),
      }),
      ' 1. x\n    - y\n 2. 2\n 3. 3\n 4. 4\n 5. 5\n 6. 6\n 7. 7\n 8. 8\n 9. 9\n10. 10',
    ],
    [
      'two numbered lists one after the other',
      doc(
        { type: 'orderedList', content: [item(p(text('a')))] },
        { type: 'orderedList', content: [item(p(text('b')))] },
      ),
      '1. a\n\n\n1) b',
    ],
    [
      'a code block holding a line of three backticks',
      doc({ type: 'codeBlock', attrs: { language: 'md' }, content: [text('```\nx')] }),
      '````md\n```\nx\n````',
    ],
    ['a paragraph starting "- "', doc(p(text('- no list'))), '\\- no list'],
    ['a paragraph starting "1. "', doc(p(text('1. no list'))), '1\\. no list'],
    ['a paragraph starting "1) " (mended)', doc(p(text('1) no list'))), '1\\) no list'],
    [
      'a paragraph starting with four spaces (mended)',
      doc(p(text('    not code'))),
      '&#32;   not code',
    ],
    [
      'a "=" line after a hard break (mended)',
      doc(p(text('Title'), hardBreak, text('==='))),
      'Title\\\n\\===',
    ],
    [
      'a "-" line after a hard break (mended)',
      doc(p(text('Title'), hardBreak, text('---'))),
      'Title\\\n\\---',
    ],
    [
      'underscores inside a word and around one',
      doc(p(text('snake_case and _word_'))),
      'snake_case and \\_word\\_',
    ],
    ['an HTML tag as text', doc(p(text('<b>x</b>'))), '&lt;b&gt;x&lt;/b&gt;'],
    ['a literal character reference (chosen form)', doc(p(text('&lt; & &amp'))), '\\&lt; & &amp'],
    [
      'a bare domain typed as text stays text',
      doc(p(text('see example.com'))),
      'see example\\.com',
    ],
    ['a hard break', doc(p(text('a'), hardBreak, text('b'))), 'a\\\nb'],
    ['hard breaks at the end go', doc(p(text('a'), hardBreak, hardBreak)), 'a'],
    [
      'an image with a width, then a heading',
      doc(
        {
          type: 'image',
          attrs: { src: 'https://x/a (1).png#w=120', alt: 'a [b]', title: 'say "hi"' },
        },
        { type: 'heading', attrs: { level: 2 }, content: [text('Next')] },
      ),
      '![a \\[b\\]](https://x/a%20\\(1\\).png#w=120 "say \\"hi\\"")\n\n## Next',
    ],
    [
      'a table cell with a vertical bar',
      doc({
        type: 'table',
        content: [
          {
            type: 'tableRow',
            content: [cell('tableHeader', text('a|b')), cell('tableHeader', text('c', 'code'))],
          },
          {
            type: 'tableRow',
            content: [cell('tableCell', text('x|y', 'code')), cell('tableCell')],
          },
        ],
      }),
      '| a\\|b | `c` |\n| --- | --- |\n| `x\\|y` |  |',
    ],
    [
      'marks: whitespace moves outside, punctuation inside a word gets a reference',
      doc(p(text('a '), text('bold ', 'bold'), text('x'), text('(y)', 'italic'), text('z'))),
      'a **bold** &#120;_(y)_&#122;',
    ],
    [
      'italic beside bold is written with "_"',
      doc(p(text('a', 'bold'), text('b', 'italic'))),
      '**a**_b_',
    ],
    [
      'links: an autolink, a titled link, a link after "!"',
      doc(
        p(
          text('https://x.org', link('https://x.org')),
          text(' '),
          text('t', { type: 'link', attrs: { href: '/a(b)', title: 'T' } }),
          text(' !'),
          text('l', link('/c')),
        ),
      ),
      '<https://x.org> [t](/a\\(b\\) "T") \\![l](/c)',
    ],
    [
      'inline code with backticks and with edge spaces',
      doc(p(text('a`b', 'code'), text(' '), text(' c ', 'code'))),
      '`` a`b `` `  c  `',
    ],
  ])('%s', (_name, input, markdown) => {
    expect(writeMarkdown(input)).toBe(markdown);
    expect(writeMarkdown(readMarkdown(markdown))).toBe(markdown);
  });
});

describe('reading Markdown', () => {
  const read = (markdown: string) => readMarkdown(markdown).toJSON() as { content: Json[] };

  test('a bare domain becomes an http link and is written as a full link', () => {
    const docJson = read('visit example.com');
    expect(docJson.content[0]).toEqual(
      p(
        text('visit '),
        text('example.com', {
          type: 'link',
          attrs: expect.objectContaining({ href: 'http://example.com' }) as Json,
        }),
      ),
    );
    expect(writeMarkdown(readMarkdown('visit example.com'))).toBe(
      'visit [example.com](http://example.com)',
    );
  });

  test('a soft line break reads as a space', () => {
    expect(writeMarkdown(readMarkdown('one\ntwo'))).toBe('one two');
  });

  test('data: images are dropped, other images split their paragraph', () => {
    expect(read('a ![x](data:image/png;base64,AAAA) b').content).toEqual([p(text('a  b'))]);
    const types = read('before ![x](/i.png) after').content.map((node) => node.type);
    expect(types).toEqual(['paragraph', 'image', 'paragraph']);
  });

  test('a link to a scheme that is not permitted keeps its text only', () => {
    expect(read('[x](foo:bar)').content[0]).toEqual(p(text('x')));
  });

  test('raw HTML stays text', () => {
    expect(read('<div>hi</div>').content[0]).toEqual(p(text('<div>hi</div>')));
  });

  test.each([
    ['- a\n- b', true],
    ['- a\n\n- b', false],
    ['1. a\n2. b', true],
  ])('list tightness of %j', (markdown, tight) => {
    expect(read(markdown).content[0]?.attrs).toEqual(expect.objectContaining({ tight }));
  });

  test('task items, nested, and a document ending in a table gets a paragraph after it', () => {
    const docJson = read('- [ ] a\n  - [x] b\n\n| h |\n| --- |\n| c |');
    expect(docJson.content.map((node) => node.type)).toEqual(['taskList', 'table', 'paragraph']);
  });
});

describe('shapes a pipe table cannot hold (chosen forms)', () => {
  test('two paragraphs in a cell, a second header row, hard breaks and merged cells keep their text', () => {
    const table = doc({
      type: 'table',
      content: [
        {
          type: 'tableRow',
          content: [cell('tableHeader', text('h1')), cell('tableHeader', text('h2'))],
        },
        {
          type: 'tableRow',
          content: [
            cell('tableHeader', text('second'), hardBreak, text('header')),
            cell('tableCell', text('x')),
          ],
        },
        {
          type: 'tableRow',
          content: [
            {
              type: 'tableCell',
              attrs: { colspan: 2 },
              content: [p(text('merged')), p(text('more', 'bold'))],
            },
          ],
        },
      ],
    });
    expect(writeMarkdown(table)).toBe(
      '| h1 | h2 |\n| --- | --- |\n| second header | x |\n| merged **more** |  |',
    );
  });
});
