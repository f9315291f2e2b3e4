// A rich editor writes a change's Markdown only after the frame that shows it. Whoever is about
// to decide on the note's text (a pulled version arriving, a restore, leaving the note) first
// asks for the change still waiting, or the decision is made without the user's last keystrokes.
export const WRITE_PENDING_EDITS = 'korvo:write-pending-edits';

/** Makes every editor on the page report its waiting change now, before this returns. */
export function writePendingEdits(): void {
  window.dispatchEvent(new Event(WRITE_PENDING_EDITS));
}
