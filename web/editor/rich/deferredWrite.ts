/**
 * Writing a large note's Markdown and handing it to the screen costs more than a frame, so it
 * runs once the frame that shows a change has been painted, at most once a frame however fast
 * the changes come. `flush` writes at once what is still waiting: whoever may read the text
 * next (leaving the note, hiding the page, a shortcut) calls it first, so nothing typed is lost.
 */
export interface DeferredWrite {
  /** A change was made: write after the next paint unless a write already waits. */
  schedule(): void;
  /** Writes now if a change waits. */
  flush(): void;
}

/** A hidden page paints no frames; its changes are written after this long instead. */
const HIDDEN_PAGE_MS = 250;

export function deferredWrite(write: () => void): DeferredWrite {
  let waiting = false;
  let frame: number | null = null;
  let afterPaint: ReturnType<typeof setTimeout> | null = null;
  let fallback: ReturnType<typeof setTimeout> | null = null;

  const flush = () => {
    if (!waiting) return;
    waiting = false;
    if (frame !== null) cancelAnimationFrame(frame);
    if (afterPaint !== null) clearTimeout(afterPaint);
    if (fallback !== null) clearTimeout(fallback);
    frame = afterPaint = fallback = null;
    write();
  };

  return {
    schedule() {
      if (waiting) return;
      waiting = true;
      // A task queued from the frame callback runs after that frame has been painted.
      frame = requestAnimationFrame(() => {
        frame = null;
        afterPaint = setTimeout(flush, 0);
      });
      fallback = setTimeout(flush, HIDDEN_PAGE_MS);
    },
    flush,
  };
}
