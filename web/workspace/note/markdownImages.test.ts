import { describe, expect, it } from 'vitest';
import {
  altTextOf,
  appendImage,
  insertAt,
  placeholderFor,
  replacePlaceholder,
} from './markdownImages';

const png = (name: string) => new File(['x'], name, { type: 'image/png' });

describe('markdown image placeholders', () => {
  it('uploads that end out of order each replace their own placeholder', () => {
    const a = placeholderFor(png('a.png'), 'k1');
    const b = placeholderFor(png('a.png'), 'k2');
    const inserted = insertAt('before  after', 7, 7, `${a.text}\n\n${b.text}`);
    expect(a.text).toBe('![uploading a.png…](uploading:k1)');
    let text = `typed ${inserted.text}`;
    text = replacePlaceholder(text, b.text, '![a](u/2)');
    text = replacePlaceholder(text, a.text, '![a](u/1)');
    expect(text).toBe('typed before ![a](u/1)\n\n![a](u/2) after');
    expect(inserted.cursor).toBe(7 + a.text.length + 2 + b.text.length);
  });

  it('a placeholder the user changed meanwhile stays as it is', () => {
    const text = '![uploading a.png… edited](uploading:k1)';
    expect(replacePlaceholder(text, '![uploading a.png…](uploading:k1)', '![a](u)')).toBe(text);
  });

  it.each([
    ['photo.final.png', 'photo.final'],
    ['.hidden', '.hidden'],
    ['noext', 'noext'],
  ])('the alt text of %s is %s', (name, alt) => {
    expect(altTextOf(name)).toBe(alt);
  });

  it.each([
    ['', '![](u)'],
    ['  \n', '![](u)'],
    ['text', 'text\n\n![](u)'],
  ])('an image lands at the end of %j', (content, expected) => {
    expect(appendImage(content, 'u')).toBe(expected);
  });
});
