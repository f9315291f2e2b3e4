// Keystroke to paint inside a benchmark page, two ways:
// - the bench's own clock: from the key's event to the task after the frame that shows the
//   change (a task queued from that frame's callback runs once the frame has been drawn);
// - the browser's own (Event Timing): the duration Chromium reports for the key's interaction,
//   from the event to the presentation of the next frame, in steps of 8 ms and only from 16 ms.
// With the display's frame clock (60 Hz) both include the wait for the next frame, so neither
// can read much below 16.7 ms at p95; the driver also runs them in a Chromium whose frames are
// made as soon as the work is done (see keystrokeBrowsers.ts).

export interface KeystrokeTimes {
  /** The bench's clock, one figure per keystroke that changed the text. */
  paint: number[];
  /** The longest Event Timing duration of each keyboard interaction of 16 ms or more. */
  slowInteractions: number[];
}

interface Recorder {
  /** Call once the keystroke's change is in the page (the editor's update, the input event). */
  changed(): void;
  /** Starts counting afresh. */
  reset(): void;
  take(): KeystrokeTimes;
}

// Chromium's entries carry the interaction they belong to; the DOM types do not list it yet.
type EventEntry = PerformanceEventTiming & { interactionId: number };

const KEY_EVENTS = new Set(['keydown', 'keypress', 'keyup', 'beforeinput', 'input']);

export function recordKeystrokes(): Recorder {
  let pressedAt: number | null = null;
  let paint: number[] = [];
  let longest = new Map<number, number>();
  document.addEventListener(
    'keydown',
    (event) => {
      pressedAt = event.timeStamp;
    },
    true,
  );
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries() as EventEntry[]) {
      if (!KEY_EVENTS.has(entry.name) || entry.interactionId === 0) continue;
      const id = entry.interactionId;
      longest.set(id, Math.max(longest.get(id) ?? 0, entry.duration));
    }
    // 16 ms is the lowest threshold Chromium takes.
  }).observe({ type: 'event', durationThreshold: 16 } as PerformanceObserverInit);
  return {
    changed() {
      const start = pressedAt;
      pressedAt = null;
      if (start === null) return;
      requestAnimationFrame(() => setTimeout(() => paint.push(performance.now() - start), 0));
    },
    reset() {
      paint = [];
      longest = new Map();
    },
    take: () => ({ paint: [...paint], slowInteractions: [...longest.values()] }),
  };
}
