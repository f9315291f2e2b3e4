// The viewer's own step between the Markdown tree and the page: math is typeset and fenced code
// highlighted when those libraries are loaded (otherwise the rendering says it needs them),
// each block through the cache of the last rendering.
import type { Element, ElementContent, Nodes, Parents, Root } from 'hast';
import type { BlockCache } from './blockCache';
import type { LoadedLibraries } from './libraries';

export interface ViewerNeeds {
  math: boolean;
  code: boolean;
}

export interface RehypeViewerOptions {
  cache: BlockCache<ElementContent[] | undefined>;
  libraries: LoadedLibraries;
  /** Set during the transform: which libraries this content would use but are not loaded. */
  needs: ViewerNeeds;
}

const NO_HIGHLIGHT = new Set(['no-highlight', 'nohighlight']);

function classesOf(element: Element): string[] {
  const value = element.properties.className;
  return Array.isArray(value) ? value.map(String) : [];
}

function textOf(node: Nodes): string {
  if (node.type === 'text') return node.value;
  if ('children' in node) return node.children.map((child) => textOf(child)).join('');
  return '';
}

/** The language a code element names by a "language-" or "lang-" class. */
export function codeLanguage(classes: string[]): string | undefined {
  for (const name of classes) {
    if (name.startsWith('language-')) return name.slice('language-'.length);
    if (name.startsWith('lang-')) return name.slice('lang-'.length);
  }
  return undefined;
}

function isMath(classes: string[]): boolean {
  return (
    classes.includes('language-math') ||
    classes.includes('math-display') ||
    classes.includes('math-inline')
  );
}

export function rehypeViewer(options: RehypeViewerOptions) {
  const { cache, libraries, needs } = options;

  function typeset(element: Element, display: boolean): ElementContent[] | undefined {
    const typesetMath = libraries.typeset;
    if (!typesetMath) {
      needs.math = true;
      return undefined;
    }
    const tex = textOf(element);
    return cache.get(`${display ? 'D' : 'I'}\u0000${tex}`, () => typesetMath(tex, display));
  }

  function highlight(code: Element): void {
    const classes = classesOf(code);
    const language = codeLanguage(classes);
    if (language === undefined || language === 'mermaid') return;
    if (classes.some((name) => NO_HIGHLIGHT.has(name))) return;
    code.properties.className = ['hljs', ...classes];
    const highlightCode = libraries.highlight;
    if (!highlightCode) {
      needs.code = true;
      return;
    }
    const text = textOf(code);
    const children = cache.get(`C\u0000${language}\u0000${text}`, () =>
      highlightCode(language.toLowerCase(), text),
    );
    if (children) code.children = children;
  }

  /** Replaces typeset math in place of its source among a parent's children, recursively. */
  function walk(parent: Parents): void {
    const children: (typeof parent.children)[number][] = [];
    for (const child of parent.children) {
      if (child.type !== 'element') {
        children.push(child);
        continue;
      }
      const classes = classesOf(child);
      const first = child.children[0];
      const fencedCode =
        child.tagName === 'pre' && first?.type === 'element' && first.tagName === 'code'
          ? first
          : undefined;
      if (fencedCode && classesOf(fencedCode).includes('language-math')) {
        const result = typeset(fencedCode, true);
        children.push(...(result ?? [child]));
        continue;
      }
      if (isMath(classes)) {
        const result = typeset(child, classes.includes('math-display'));
        children.push(...(result ?? [child]));
        continue;
      }
      if (fencedCode) {
        highlight(fencedCode);
        children.push(child);
        continue;
      }
      walk(child);
      children.push(child);
    }
    parent.children = children as typeof parent.children;
  }

  return (tree: Root) => {
    cache.begin();
    walk(tree);
    cache.end();
  };
}
