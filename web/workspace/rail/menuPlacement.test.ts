import { describe, expect, it } from 'vitest';
import { fittedPlacement, initialPlacement } from './menuPlacement';

const menu = { width: 248, height: 130 };
const window = { width: 1280, height: 800 };

describe('the new-note menu placement', () => {
  it('starts 8 pixels below the button, at its left edge', () => {
    expect(initialPlacement({ left: 10, bottom: 104 })).toEqual({ left: 10, top: 112 });
  });

  it.each([
    [
      'room everywhere: below the button',
      { left: 10, bottom: 104 },
      window,
      { left: 10, top: 112 },
    ],
    [
      'past the right edge: 8 pixels inside',
      { left: 1200, bottom: 104 },
      window,
      { left: 1024, top: 112 },
    ],
    [
      'past the bottom: 8 pixels above it',
      { left: 10, bottom: 760 },
      window,
      { left: 10, top: 662 },
    ],
    ['left of the window: 8 pixels in', { left: -40, bottom: 104 }, window, { left: 8, top: 112 }],
    [
      'a window narrower than the menu keeps the left margin',
      { left: 10, bottom: 104 },
      { width: 200, height: 800 },
      { left: 8, top: 112 },
    ],
  ])('%s', (_, anchor, size, expected) => {
    expect(fittedPlacement(anchor, menu, size)).toEqual(expected);
  });
});
