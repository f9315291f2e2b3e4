// Dragging the list pane's edge: every move sets and stores the clamped width; while the drag
// lasts the page shows the resize cursor everywhere and selects no text.
import { useCallback, useState, type PointerEvent } from 'react';
import { sidebarWidthPreference, usePreference } from '../../prefs/preferences';
import { DEFAULT_SIDEBAR_WIDTH, draggedSidebarWidth } from './sidebarWidth';

export function useSidebarResize() {
  const [width, setWidth] = usePreference(sidebarWidthPreference);
  const [dragging, setDragging] = useState(false);

  const onPointerDown = useCallback(
    (event: PointerEvent<HTMLElement>) => {
      if (event.button !== 0) return;
      event.preventDefault();
      const handle = event.currentTarget;
      const pointerId = event.pointerId;
      const startX = event.clientX;
      const startWidth = width;
      const root = document.documentElement;
      const saved = { cursor: root.style.cursor, userSelect: root.style.userSelect };
      root.style.cursor = 'col-resize';
      root.style.userSelect = 'none';
      setDragging(true);
      handle.setPointerCapture(pointerId);

      const move = (moved: globalThis.PointerEvent) => {
        setWidth(draggedSidebarWidth(startWidth, moved.clientX - startX));
      };
      const end = () => {
        handle.removeEventListener('pointermove', move);
        handle.removeEventListener('pointerup', end);
        handle.removeEventListener('pointercancel', end);
        if (handle.hasPointerCapture(pointerId)) handle.releasePointerCapture(pointerId);
        root.style.cursor = saved.cursor;
        root.style.userSelect = saved.userSelect;
        setDragging(false);
      };
      handle.addEventListener('pointermove', move);
      handle.addEventListener('pointerup', end);
      handle.addEventListener('pointercancel', end);
    },
    [width, setWidth],
  );

  const onDoubleClick = useCallback(() => setWidth(DEFAULT_SIDEBAR_WIDTH), [setWidth]);

  return { width, dragging, handleProps: { onPointerDown, onDoubleClick } };
}
