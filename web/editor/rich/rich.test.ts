import { Slice } from '@tiptap/pm/model';
import { describe, expect, test } from 'vitest';
import { readMarkdown } from '../markdown/read';
import { markdownToSlice, plainTextSlice, sliceToMarkdown } from './clipboard';
import { draggedWidth, keepWidth } from './imageWidth';
import { isPermittedHref } from './links';
import { stripBlobImages } from './stripBlobImages';

describe('link targets', () => {
  test.each([
    ['https://example.com', true],
    ['mailto:a@b.org', true],
    ['tel:+123', true],
    ['/relative/path', true],
    ['#anchor', true],
    ['javascript:alert(1)', false],
    ['JaVaScRiPt:alert(1)', false],
    ['java\tscript:alert(1)', false],
    ['data:text/html,x', false],
    ['vbscript:x', false],
    ['', false],
    [' \t', false],
    [' java\u00a0script :x', false],
    ['\u0000javascript:alert(1)', false],
    ['/path?next=javascript:x', true],
    ['ht tps://example.com/a:b', true],
  ])('%j permitted: %s', (href, permitted) => {
    expect(isPermittedHref(href)).toBe(permitted);
  });
});

describe('saving leaves out pictures still uploading', () => {
  test.each([
    ['a\n\n![](blob:http://x/1)', 'a'],
    ['![a \\] b](blob:http://x/1)\n\nb', 'b'],
    ['![](https://x/i.png#w=64)', '![](https://x/i.png#w=64)'],
  ])('%j', (markdown, saved) => {
    expect(stripBlobImages(markdown)).toBe(saved);
  });
});

describe('image widths', () => {
  test('an uploaded address takes the width set meanwhile; dragging stops at 64', () => {
    expect(keepWidth('https://x/up.png', 'blob:http://x/1#w=120')).toBe('https://x/up.png#w=120');
    expect(keepWidth('https://x/up.png', 'blob:http://x/1')).toBe('https://x/up.png');
    expect(draggedWidth(200, -500)).toBe(64);
    expect(draggedWidth(200, 10.6)).toBe(211);
  });
});

describe('clipboard', () => {
  test('copying writes Markdown, inline content as a paragraph', () => {
    const doc = readMarkdown('# Title\n\n- **one**\n- two');
    expect(sliceToMarkdown(doc.slice(0, doc.content.size))).toBe('# Title\n\n- **one**\n- two');
    const inline = doc.slice(2, 5);
    expect(inline).toBeInstanceOf(Slice);
    expect(sliceToMarkdown(inline)).toBe('itl');
  });

  test('pasted text is read as Markdown; its first paragraph joins the one at the cursor', () => {
    const slice = markdownToSlice('  **bold** text\n\n- item');
    expect(slice.openStart).toBe(1);
    expect(slice.content.firstChild?.textContent).toBe('  bold text');
    expect(slice.content.lastChild?.type.name).toBe('bulletList');
    expect(markdownToSlice('\n\npara').openStart).toBe(0);
  });

  test('the plain-paste gesture keeps the text as typed', () => {
    const slice = plainTextSlice('**not bold**\nsecond');
    expect(slice.content.childCount).toBe(2);
    expect(slice.content.firstChild?.textContent).toBe('**not bold**');
  });
});
