// When the timed save fires: after a pause in typing, but never later than the longest wait
// from the first unsaved change. Large texts cost more to save, so they wait longer.

export const QUIET_MS = 1_000;
export const LONGEST_MS = 10_000;
export const LARGE_TEXT_LENGTH = 256_000;
export const LARGE_QUIET_MS = 2_000;
export const LARGE_LONGEST_MS = 20_000;

/** Milliseconds from now until the timed save, for a text of `length` UTF-16 code units. */
export function autosaveDelay(length: number, firstChangeAt: number, now: number): number {
  const large = length > LARGE_TEXT_LENGTH;
  const quiet = large ? LARGE_QUIET_MS : QUIET_MS;
  const longest = large ? LARGE_LONGEST_MS : LONGEST_MS;
  return Math.max(0, Math.min(quiet, longest - (now - firstChangeAt)));
}
