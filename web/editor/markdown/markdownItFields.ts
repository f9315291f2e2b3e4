import type { Plugin } from 'vite';

// markdown-it's published build sets every class field through a general helper (a property-key
// conversion and an "in" check per field), and a parse makes a token object with a dozen fields
// for each piece of a note. Its classes have no parents and no accessors, so a plain assignment
// makes the same objects; reading a note's Markdown takes about a quarter less time.
const HELPER =
  /function _defineProperty\(e, r, t\) \{\n\treturn \(r = toPropertyKey\(r\)\) in e \? Object\.defineProperty\(e, r, \{[^}]*\}\) : e\[r\] = t, e;\n\}/;
const PLAIN = 'function _defineProperty(e, r, t) {\n\treturn e[r] = t, e;\n}';

/** The build step that gives markdown-it plain field assignments. */
export function markdownItFields(): Plugin {
  return {
    name: 'korvo-markdown-it-fields',
    transform(code, id) {
      if (!/[\\/]markdown-it[\\/]dist[\\/]markdown-it\.mjs$/.test(id)) return null;
      if (!HELPER.test(code)) {
        this.warn('markdown-it: the class field helper has another shape; left as it is');
        return null;
      }
      return { code: code.replace(HELPER, PLAIN), map: null };
    },
  };
}
