// Code highlighting, loaded with its grammars only when a note has a fenced block that names a
// language.
import type { ElementContent } from 'hast';
import { common, createLowlight } from 'lowlight';

const lowlight = createLowlight(common);

/** The highlighted children of a code element, or nothing for a language without a grammar. */
export function highlightCode(language: string, code: string): ElementContent[] | undefined {
  if (!lowlight.registered(language)) return undefined;
  return lowlight.highlight(language, code).children as ElementContent[];
}
