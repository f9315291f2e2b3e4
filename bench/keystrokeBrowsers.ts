// The two Chromiums the typing benchmarks run in, and the figures they read from
// keystrokePaint.ts.
import type { Browser } from 'playwright';
import { launchTestChromium } from '../e2e/chromium';
import type { KeystrokeTimes } from './keystrokePaint';

export type FrameClock = 'framed' | 'unthrottled';

/**
 * `framed`: frames on the display's 60 Hz clock, as a user sees them; a keystroke waits for the
 * next frame, up to 16.7 ms, whatever its work. `unthrottled`: vsync and the frame-rate limit
 * off, so a frame is made as soon as the keystroke's work is done and the figure is the work
 * itself (script, style, layout, paint, commit) with nothing waited for.
 */
export function launchForTyping(clock: FrameClock): Promise<Browser> {
  return launchTestChromium(
    clock === 'unthrottled' ? ['--disable-frame-rate-limit', '--disable-gpu-vsync'] : [],
  );
}

export function p95(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? NaN;
}

/** The p95 of a run of keystrokes by both clocks. */
export interface KeystrokeP95 {
  /** The bench's clock. */
  paintMs: number;
  /** Event Timing; 0 when fewer than 5% of the keystrokes took 16 ms or more. */
  eventTimingMs: number;
  keystrokes: number;
}

export function keystrokeP95(times: KeystrokeTimes): KeystrokeP95 {
  const keystrokes = times.paint.length;
  // Interactions under 16 ms are not reported; they count as 0 here.
  const padding = Math.max(0, keystrokes - times.slowInteractions.length);
  return {
    paintMs: p95(times.paint),
    eventTimingMs: p95([...times.slowInteractions, ...new Array<number>(padding).fill(0)]),
    keystrokes,
  };
}

export const formatEventTiming = (ms: number): string => (ms === 0 ? '< 16' : `${ms}`);
