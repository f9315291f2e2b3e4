import { expect, it } from 'vitest';
import { sanitizeSvg } from './sanitizeSvg';

const svg = (inner: string, attributes = '') =>
  `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"${attributes}>${inner}</svg>`;

it.each([
  ['a script element', svg('<script>alert(1)</script><g/>'), '<script'],
  ['a handler on the root', svg('<g/>', ' onload="alert(1)"'), 'onload'],
  [
    'a handler inside HTML labels',
    svg('<foreignObject><div onclick="alert(1)">x</div></foreignObject>'),
    'onclick',
  ],
  ['a javascript link', svg('<a href="javascript:alert(1)"><text>x</text></a>'), 'javascript:'],
  [
    'an xlink outside reference',
    svg('<use xlink:href="https://evil.example/s.svg#a"/>'),
    'evil.example',
  ],
  ['an outside image', svg('<image href="https://evil.example/i.png"/>'), 'evil.example'],
  [
    'an outside url() in a style',
    svg('<rect style="fill:url(https://evil.example/p)"/>'),
    'evil.example',
  ],
  [
    'an import in a style sheet',
    svg('<style>@import "https://evil.example/s.css"; g{}</style>'),
    'evil.example',
  ],
  [
    'an animation that sets a link',
    svg('<a><set attributeName="href" to="javascript:alert(1)"/></a>'),
    '<set',
  ],
])('removes %s', (_, input, removed) => {
  const output = sanitizeSvg(input);
  expect(output.startsWith('<svg')).toBe(true);
  expect(output).not.toContain(removed);
});

it('keeps local references, styles and text', () => {
  const output = sanitizeSvg(
    svg('<style>.a{fill:url(#grad)}</style><use href="#node"/><text class="a">Label</text>'),
  );
  expect(output).toContain('url(#grad)');
  expect(output).toContain('href="#node"');
  expect(output).toContain('Label');
});

it('gives nothing for what is not an SVG document', () => {
  expect(sanitizeSvg('<html><body>x</body></html>')).toBe('');
  expect(sanitizeSvg('<svg><unclosed></svg>')).toBe('');
});
