// Math typesetting, loaded with KaTeX, its style sheet and its fonts only when a note has math.
// KaTeX runs with its defaults, so `trust` stays off: \href, \url and the \html… commands never
// produce links, classes or attributes from the note.
import type { ElementContent } from 'hast';
import { fromHtmlIsomorphic } from 'hast-util-from-html-isomorphic';
import katex from 'katex';
import '../../assets/katex/katex.css';

export function typesetMath(tex: string, displayMode: boolean): ElementContent[] {
  let html: string;
  try {
    html = katex.renderToString(tex, { displayMode, throwOnError: true });
  } catch (error) {
    try {
      html = katex.renderToString(tex, { displayMode, strict: 'ignore', throwOnError: false });
    } catch {
      return [
        {
          type: 'element',
          tagName: 'span',
          properties: { className: ['katex-error'], style: 'color:#cc0000', title: String(error) },
          children: [{ type: 'text', value: tex }],
        },
      ];
    }
  }
  return fromHtmlIsomorphic(html, { fragment: true }).children as ElementContent[];
}
