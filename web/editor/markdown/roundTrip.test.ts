import fc from 'fast-check';
import { describe, expect, test } from 'vitest';
import { canonicalForm as canonical } from './canonicalForm';
import { readMarkdown } from './read';
import { noteSchema as schema } from './schema';
import { writeMarkdown } from './write';

type Json = {
  type: string;
  attrs?: Record<string, unknown>;
  content?: Json[];
  text?: string;
  marks?: Json[];
};

const CHARS = [
  ...'abcxyzAB019 ',
  ...' *_`~[]\\<>&#-+.!|=:/@()"\'$%^{};,?',
  'é',
  '中',
  '\u00a0',
  '😀',
  '\t',
];
const HREFS = [
  'http://example.com',
  'https://a.b/c?d=1#e',
  'mailto:x@y.org',
  '/relative/path',
  'http://x.com/(p)',
  'tel:+123',
];

const text = (min: number) =>
  fc.string({ unit: fc.constantFrom(...CHARS), minLength: min, maxLength: 12 });
const word = fc.constantFrom(
  'example.com',
  'http://x.org/a',
  'a_b_c',
  '&amp;',
  '&#65;',
  '1.',
  '- x',
  '# h',
  '+ y',
  '```',
  '***',
  '![a](b)',
);

const markSet = fc.record({
  bold: fc.boolean(),
  italic: fc.boolean(),
  strike: fc.boolean(),
  link: fc.option(
    fc.record({
      href: fc.constantFrom(...HREFS),
      title: fc.option(fc.constantFrom('t', 'a "q"'), { nil: null }),
    }),
    { nil: null },
  ),
  code: fc.boolean(),
});

const inlineJson = (allowBreaks: boolean) =>
  fc
    .array(
      fc.oneof(
        { weight: 6, arbitrary: fc.record({ t: fc.oneof(text(1), word), m: markSet }) },
        { weight: allowBreaks ? 1 : 0, arbitrary: fc.constant({ t: null, m: null }) },
      ),
      { minLength: 1, maxLength: 6 },
    )
    .map((segments) => {
      const out: Json[] = [];
      for (const { t, m } of segments) {
        if (t === null || m === null) {
          out.push({ type: 'hardBreak' });
          continue;
        }
        const marks: Json[] = [];
        if (m.code) marks.push({ type: 'code' });
        else {
          if (m.bold) marks.push({ type: 'bold' });
          if (m.italic) marks.push({ type: 'italic' });
          if (m.strike) marks.push({ type: 'strike' });
          if (m.link)
            marks.push({ type: 'link', attrs: { href: m.link.href, title: m.link.title } });
        }
        out.push({ type: 'text', text: t, marks });
      }
      return out;
    });

const paragraph = inlineJson(true).map((content): Json => ({ type: 'paragraph', content }));
const heading = fc
  .tuple(fc.integer({ min: 1, max: 6 }), inlineJson(false))
  .map(([level, content]): Json => ({ type: 'heading', attrs: { level }, content }));
const codeBlock = fc
  .tuple(
    fc.constantFrom(null, 'js', 'c++'),
    fc.string({ unit: fc.constantFrom('a', ' ', '\n', '`', '~', '\t', '>', '-'), maxLength: 20 }),
  )
  .map(([language, code]): Json => ({
    type: 'codeBlock',
    attrs: { language },
    content: code ? [{ type: 'text', text: code }] : [],
  }));
const image = fc
  .record({
    src: fc.constantFrom('http://x/a.png', '/api/upload/i%20(1).png#w=64', 'img.png#w=640'),
    alt: fc.option(text(1), { nil: null }),
    title: fc.option(fc.constantFrom('t', 'say "hi"', 'a\\b'), { nil: null }),
  })
  .map((attrs): Json => ({ type: 'image', attrs }));
const rule = fc.constant<Json>({ type: 'horizontalRule' });
const table = fc
  .tuple(fc.integer({ min: 1, max: 3 }), fc.integer({ min: 1, max: 3 }))
  .chain(([cols, rows]) =>
    fc.array(fc.array(inlineJson(false), { minLength: cols, maxLength: cols }), {
      minLength: rows,
      maxLength: rows,
    }),
  )
  .map((rows): Json => ({
    type: 'table',
    content: rows.map((cells, r) => ({
      type: 'tableRow',
      content: cells.map((content) => ({
        type: r === 0 ? 'tableHeader' : 'tableCell',
        content: [{ type: 'paragraph', content }],
      })),
    })),
  }));

const { block } = fc.letrec<{ block: Json; item: Json[] }>((tie) => ({
  block: fc.oneof(
    { depthSize: 'small', withCrossShrink: true },
    paragraph,
    heading,
    codeBlock,
    image,
    rule,
    table,
    fc
      .array(tie('block'), { minLength: 1, maxLength: 3 })
      .map((content): Json => ({ type: 'blockquote', content })),
    fc
      .tuple(fc.boolean(), fc.array(tie('item'), { minLength: 1, maxLength: 3 }))
      .map(([tight, items]): Json => ({
        type: 'bulletList',
        attrs: { tight },
        content: items.map((content) => ({ type: 'listItem', content })),
      })),
    fc
      .tuple(
        fc.integer({ min: 0, max: 12 }),
        fc.boolean(),
        fc.array(tie('item'), { minLength: 1, maxLength: 3 }),
      )
      .map(([start, tight, items]): Json => ({
        type: 'orderedList',
        attrs: { start, tight },
        content: items.map((content) => ({ type: 'listItem', content })),
      })),
    fc
      .array(fc.tuple(fc.boolean(), tie('item')), { minLength: 1, maxLength: 3 })
      .map((items): Json => ({
        type: 'taskList',
        content: items.map(([checked, content]) => ({
          type: 'taskItem',
          attrs: { checked },
          content,
        })),
      })),
  ),
  item: fc
    .tuple(
      fc.oneof(paragraph, fc.constant<Json>({ type: 'paragraph' })),
      fc.array(tie('block'), { maxLength: 2 }),
    )
    .map(([first, rest]) => [first, ...rest]),
}));

const documents = fc
  .array(block, { minLength: 1, maxLength: 4 })
  .map((content) => canonical(schema.nodeFromJSON({ type: 'doc', content })));

describe('Markdown round trip', () => {
  test('reading what was written gives the same document, and writing again the same text', () => {
    fc.assert(
      fc.property(documents, (doc) => {
        const markdown = writeMarkdown(doc);
        const back = readMarkdown(markdown);
        if (process.env.DEBUG_RT && !back.eq(doc))
          console.log(
            JSON.stringify(markdown),
            '\nEXP',
            JSON.stringify(doc.toJSON()),
            '\nGOT',
            JSON.stringify(back.toJSON()),
          );
        expect(back.toJSON(), markdown).toEqual(doc.toJSON());
        expect(writeMarkdown(back)).toBe(markdown);
      }),
      {
        seed: Number(process.env.ROUND_TRIP_SEED ?? 20261215),
        numRuns: Number(process.env.ROUND_TRIP_RUNS ?? 1000),
      },
    );
  }, 120_000);
});
