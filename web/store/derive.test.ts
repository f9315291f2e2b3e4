import { describe, expect, it } from 'vitest';
import { automaticTitle, headingTitle, newestFirst, previewLine } from './derive';

const chinese23 = '今天我们讨论了下一季度的产品路线图和招聘计划表';

describe('automatic title', () => {
  it.each([
    [
      'keeps the first words that end by unit 24',
      'Meeting notes for the quarterly planning review',
      'Meeting notes for the',
    ],
    ['counts each CJK character as a token', chinese23, chinese23.slice(0, 10)],
    ['stops at ten tokens', 'a b c d e f g h i j k', 'a b c d e f g h i j'],
    [
      'cuts a long first word at 24 units',
      'Supercalifragilisticexpialidocious is long',
      'Supercalifragilisticexpi',
    ],
    [
      'finds a heading below plain lines',
      'plain first line\n\n## Section two\nbody',
      'Section two',
    ],
    ['drops emphasis and a closing run of #', '  ### **Bold** heading ###  ', 'Bold heading'],
    ['strips a leading # without a space', '#Title without space\nmore', 'Title without space'],
    ['drops a closing # even without a space', '# Notes on C#', 'Notes on C'],
    ['is empty for an empty note', '', ''],
    ['is empty for blank lines', ' \r\n\t\n', ''],
    [
      'keeps a link text and drops its target',
      'See [the docs](https://x.test/a) now',
      'See the docs now',
    ],
    ['removes an image and leaves its spaces', 'Hi ![logo](a.png) there', 'Hi  there'],
    ['treats kana and Hangul as single tokens', 'かなカナ한국어 abc', 'かなカナ한국어 abc'],
    [
      'keeps apostrophes and hyphens inside a word',
      "don't stop-me now we're going",
      "don't stop-me now we're",
    ],
    ['reads CRLF lines', 'intro\r\n# Title\r\n', 'Title'],
  ])('%s', (_label, content, expected) => {
    expect(automaticTitle(content)).toBe(expected);
  });

  it('cuts the heading title itself at 200 units before shortening', () => {
    expect(headingTitle(`# ${'x'.repeat(300)}`)).toHaveLength(200);
  });
});

describe('preview', () => {
  it.each([
    ['takes the first non-empty trimmed line', '\r\n\r\n  # Heading  \r\nbody', '# Heading'],
    ['keeps Markdown syntax', '**bold** and `code`', '**bold** and `code`'],
    ['is empty when every line is blank', '\n  \n', ''],
    ['cuts at 140 units', 'y'.repeat(200), 'y'.repeat(140)],
  ])('%s', (_label, content, expected) => {
    expect(previewLine(content)).toBe(expected);
  });
});

it('orders lists newest first and keeps store order for equal times', () => {
  const items = [
    { id: 'a', updatedAt: '2026-01-01T00:00:00.000Z' },
    { id: 'b', updatedAt: '2026-03-01T00:00:00.000Z' },
    { id: 'c', updatedAt: '2026-01-01T00:00:00.000Z' },
  ];
  expect(newestFirst(items).map((item) => item.id)).toEqual(['b', 'a', 'c']);
});
