// A signed-in start shows the notes list first. The first render waits for the one full read of
// the local notes and the notebooks, while the page's start card stays on screen, so the
// workspace is drawn once with its rows rather than empty and then again: the read starts as
// soon as the database is known instead of after the workspace's first render. A read still
// running at the limit (a database held by an upgrade in another window) no longer holds the
// workspace back; its list then shows its loading state until the read ends, as before.

export const FIRST_LIST_WAIT_MS = 1500;

export interface FirstListReads {
  notes(): Promise<void>;
  notebooks(): Promise<void>;
  /** Code the first screen needs beyond the entry script (the narrow explorer's). */
  code?(): Promise<unknown>;
}

/** Settles once the reads are applied or `limitMs` has passed; never rejects. */
export function readFirstList(reads: FirstListReads, limitMs = FIRST_LIST_WAIT_MS): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((done) => {
    timer = setTimeout(done, limitMs);
  });
  const read = Promise.all([reads.notes(), reads.notebooks(), reads.code?.()]).then(
    () => undefined,
    // The lists read again and show their own state; nothing to keep the start card for.
    () => undefined,
  );
  return Promise.race([read, limit]).finally(() => clearTimeout(timer));
}
