import { describe, expect, it } from 'vitest';
import { pullOffset, pullTriggers } from './pull';
import { movedTooFar } from './useLongPress';

describe('pull to refresh', () => {
  it.each([
    [200, 90, true],
    [150, 67.5, false],
    [160, 72, true],
    [400, 96, true],
    [-30, 0, false],
  ])('pulling %i pixels gives %d and triggers: %s', (distance, offset, triggers) => {
    expect(pullOffset(distance)).toBeCloseTo(offset);
    expect(pullTriggers(pullOffset(distance))).toBe(triggers);
  });
});

describe('long press slop', () => {
  it.each([
    [{ x: 11, y: 0 }, true],
    [{ x: 10, y: -10 }, false],
    [{ x: 0, y: -11 }, true],
  ])('moving by %o cancels: %s', (to, cancels) => {
    expect(movedTooFar({ x: 0, y: 0 }, to)).toBe(cancels);
  });
});
