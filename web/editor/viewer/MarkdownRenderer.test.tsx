// Re-rendering after a small edit redoes only the blocks whose input changed: the libraries
// are counted fakes here, so what is measured is which blocks reach them.
import { render } from '@testing-library/react';
import type { ElementContent } from 'hast';
import { afterAll, beforeEach, expect, it, vi } from 'vitest';
import { loaded } from './libraries';
import MarkdownRenderer from './MarkdownRenderer';

const typeset = vi.fn((tex: string): ElementContent[] => [
  {
    type: 'element',
    tagName: 'span',
    properties: { className: ['fake-math'] },
    children: [{ type: 'text', value: tex }],
  },
]);
const highlight = vi.fn((_language: string, code: string): ElementContent[] => [
  {
    type: 'element',
    tagName: 'span',
    properties: { className: ['hljs-keyword'] },
    children: [{ type: 'text', value: code }],
  },
]);

beforeEach(() => {
  loaded.typeset = typeset;
  loaded.highlight = highlight;
  typeset.mockClear();
  highlight.mockClear();
});

afterAll(() => {
  delete loaded.typeset;
  delete loaded.highlight;
});

const note = (word: string, formula: string) =>
  `# Title\n\n${word} text $a^2$ and $${formula}$.\n\n\`\`\`ts\nconst a = 1;\n\`\`\`\n\n$$\nx+y\n$$\n`;

it('re-typesets and re-highlights only what an edit changed, and keeps the other blocks drawn', () => {
  const { container, rerender } = render(<MarkdownRenderer content={note('Some', 'b^2')} />);
  expect(typeset).toHaveBeenCalledTimes(3);
  expect(highlight).toHaveBeenCalledTimes(1);
  const code = container.querySelector('pre');
  const first = container.querySelector('.fake-math');

  rerender(<MarkdownRenderer content={note('Sone', 'b^2')} />);
  expect(typeset).toHaveBeenCalledTimes(3);
  expect(highlight).toHaveBeenCalledTimes(1);
  expect(container.querySelector('pre')).toBe(code);
  expect(container.querySelector('.fake-math')).toBe(first);
  expect(container.textContent).toContain('Sone text');

  rerender(<MarkdownRenderer content={note('Sone', 'c^2')} />);
  expect(typeset).toHaveBeenCalledTimes(4);
  expect(typeset).toHaveBeenLastCalledWith('c^2', false);
  expect(highlight).toHaveBeenCalledTimes(1);
});
