import type { Editor } from '@tiptap/core';
import { markdownParser } from '../markdown/parser';
import { isPermittedHref } from './links';

export type AskAddress = (label: string, initial: string) => string | null;

// The platform's prompt: the kit's prompt cannot be confirmed empty, and an empty answer is
// how a link is taken away.
export const askWithPlatformPrompt: AskAddress = (label, initial) => window.prompt(label, initial);

/**
 * Asks for the link address at the selection: cancel changes nothing, an empty answer
 * removes the link around the cursor, an address sets it (when its scheme is permitted).
 */
export function editLink(
  editor: Editor,
  label: string,
  ask: AskAddress = askWithPlatformPrompt,
): void {
  const current = editor.getAttributes('link').href as string | undefined;
  const answer = ask(label, current ?? 'https://');
  if (answer === null || editor.isDestroyed) return;
  const href = answer.trim();
  const chain = editor.chain().focus().extendMarkRange('link');
  if (href === '') {
    chain.unsetLink().run();
    return;
  }
  if (!isPermittedHref(href)) return;
  // Stored in the form reading a note gives, so that the address survives a save unchanged.
  chain.setLink({ href: markdownParser.normalizeLink(href) }).run();
}
