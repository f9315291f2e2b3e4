// Opening a note in the host's workspace the way a user does, for the desktop tests and the
// host benchmarks.
import type { HostSession } from './host';

/** The "md" note's text area (the split view shows it beside the preview) or the "txt" note's
 *  rich editor, in the pane of the note `id`. */
export const editorOf = (id: string) =>
  `[data-note-pane="${id}"] textarea, [data-note-pane="${id}"] [contenteditable="true"]`;

/** Presses the note's row in the workspace list once sync has listed it. */
export async function pressNoteRow(app: HostSession, title: string, timeoutMs = 30_000) {
  await app.waitFor(
    () =>
      app.execute<boolean>(
        `const row = [...document.querySelectorAll('[data-row="note"]')]
           .find((row) => row.textContent.includes(arguments[0]));
         row?.querySelector('button')?.click();
         return row !== undefined;`,
        title,
      ),
    timeoutMs,
  );
}

/** Opens the note and its editor: a note opens as it was last shown, the preview perhaps. */
export async function openNoteEditor(
  app: HostSession,
  title: string,
  id: string,
  timeoutMs?: number,
): Promise<void> {
  await pressNoteRow(app, title, timeoutMs);
  await app.waitFor(
    () =>
      app.execute<boolean>(
        `if (document.querySelector(arguments[0]) !== null) return true;
         document.querySelector(arguments[1])?.click();
         return false;`,
        editorOf(id),
        `[data-note-pane="${id}"] [data-view-mode="edit"]`,
      ),
    timeoutMs,
  );
}
