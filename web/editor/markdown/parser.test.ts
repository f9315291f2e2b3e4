import fc from 'fast-check';
import MarkdownIt from 'markdown-it';
import { describe, expect, it } from 'vitest';
import { markdownParser } from './parser';

describe('the link finder', () => {
  // The finder without the quick look, set up as the parser's.
  const plain = new MarkdownIt().linkify.set({ fuzzyLink: true });
  const piece = fc.constantFrom(
    ...['a', 'z', '0', '9', ' ', '.', '..', ':', '/', '//', '@', '-', '_', '。', '\n'],
    ...[
      'com',
      'org',
      'www.',
      'http',
      'https',
      'mailto',
      'localhost',
      'xn--p1ai',
      'рф',
      '192.168.0.1',
    ],
  );

  it('finds a link in text exactly where the finder alone does', () => {
    fc.assert(
      fc.property(fc.array(piece, { maxLength: 12 }), (pieces) => {
        const text = pieces.join('');
        expect(markdownParser.linkify.test(text)).toBe(plain.test(text));
      }),
      { seed: 20261216, numRuns: 3000 },
    );
  });

  it.each([
    'example.com',
    'see www.example.org.',
    'a@b.co',
    'http://x',
    '//localhost',
    'docs.example.net/a?b',
  ])('%j is still linked', (text) => {
    expect(markdownParser.linkify.test(text)).toBe(true);
  });
});
