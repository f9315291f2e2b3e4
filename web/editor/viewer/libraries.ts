// The rendering libraries that load on demand, each in a chunk of its own, so that the first
// render of the app carries none of them. Once loaded they stay for the page.
type Typeset = typeof import('./typesetMath').typesetMath;
type Highlight = typeof import('./highlightCode').highlightCode;

export interface LoadedLibraries {
  typeset?: Typeset;
  highlight?: Highlight;
}

export const loaded: LoadedLibraries = {};
let typesetLoading: Promise<unknown> | undefined;
let highlightLoading: Promise<unknown> | undefined;

export function loadTypeset(): Promise<unknown> {
  // A chunk that failed to load is asked for again by the next rendering.
  typesetLoading ??= import('./typesetMath').then(
    (module) => {
      loaded.typeset = module.typesetMath;
    },
    (error: unknown) => {
      typesetLoading = undefined;
      throw error;
    },
  );
  return typesetLoading;
}

export function loadHighlight(): Promise<unknown> {
  highlightLoading ??= import('./highlightCode').then(
    (module) => {
      loaded.highlight = module.highlightCode;
    },
    (error: unknown) => {
      highlightLoading = undefined;
      throw error;
    },
  );
  return highlightLoading;
}
