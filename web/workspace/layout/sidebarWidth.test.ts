import { describe, expect, it } from 'vitest';
import { draggedSidebarWidth } from './sidebarWidth';

describe('dragging the list pane edge', () => {
  it.each([
    ['moves with the pointer', 280, 40, 320],
    ['moves left too', 280, -30, 250],
    ['stops at 240 far left', 280, -500, 240],
    ['stops at 420 far right', 280, 900, 420],
    ['brings a stored width outside the bounds back in', 600, 0, 420],
    ['exactly at the bounds', 240, 180, 420],
  ])('%s', (_, start, moved, expected) => {
    expect(draggedSidebarWidth(start, moved)).toBe(expected);
  });
});
