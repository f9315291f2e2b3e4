// Pull to refresh: how far the list follows the finger, and when letting go refreshes.
export const PULL_TRIGGER = 72;
export const PULL_MAX = PULL_TRIGGER + 24;

export function pullOffset(distance: number): number {
  return distance <= 0 ? 0 : Math.min(0.45 * distance, PULL_MAX);
}

export function pullTriggers(offset: number): boolean {
  return offset >= PULL_TRIGGER;
}
