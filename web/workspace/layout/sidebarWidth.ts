// The list pane's width rules: dragging keeps it between the bounds, a double-click resets it.
export const MIN_SIDEBAR_WIDTH = 240;
export const MAX_SIDEBAR_WIDTH = 420;
export { DEFAULT_SIDEBAR_WIDTH } from '../../prefs/preferences';

/** The width a drag gives: the width at the press plus the distance moved, within the bounds. */
export function draggedSidebarWidth(startWidth: number, movedX: number): number {
  return Math.min(MAX_SIDEBAR_WIDTH, Math.max(MIN_SIDEBAR_WIDTH, startWidth + movedX));
}
