// A press held for half a second opens the item's action sheet; the click that ends it is
// swallowed. Moving more than 10 pixels first, or lifting the finger, cancels it.
import { useEffect, useRef, type PointerEvent } from 'react';

export const LONG_PRESS_MS = 500;
export const LONG_PRESS_SLOP = 10;

export function movedTooFar(
  start: { x: number; y: number },
  now: { x: number; y: number },
): boolean {
  return Math.abs(now.x - start.x) > LONG_PRESS_SLOP || Math.abs(now.y - start.y) > LONG_PRESS_SLOP;
}

/** The half-second timer both kinds of press arm, and the click it swallows once it fired. */
function usePressTimer(onLongPress: () => void) {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const fired = useRef(false);
  const cancel = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => cancel, []);
  const fire = () => {
    fired.current = true;
    onLongPress();
  };
  return {
    cancel,
    fire,
    arm() {
      fired.current = false;
      cancel();
      timer.current = setTimeout(fire, LONG_PRESS_MS);
    },
    /** True (once) when the click that follows a long press must do nothing. */
    swallowClick(): boolean {
      if (!fired.current) return false;
      fired.current = false;
      return true;
    },
  };
}

/** Pointer-based (narrow cards): any pointer, primary button only, and the context-menu event. */
export function useLongPress(onLongPress: () => void) {
  const press = usePressTimer(onLongPress);
  const start = useRef<{ x: number; y: number } | null>(null);
  return {
    swallowClick: press.swallowClick,
    handlers: {
      onPointerDown(event: PointerEvent) {
        if (event.button !== 0) return;
        start.current = { x: event.clientX, y: event.clientY };
        press.arm();
      },
      onPointerMove(event: PointerEvent) {
        if (start.current && movedTooFar(start.current, { x: event.clientX, y: event.clientY }))
          press.cancel();
      },
      onPointerUp: press.cancel,
      onPointerCancel: press.cancel,
      onContextMenu(event: { preventDefault(): void }) {
        event.preventDefault();
        press.cancel();
        press.fire();
      },
    },
  };
}

/** Touch-only (desktop rows): a touch start arms it, a touch end or move cancels it. */
export function useTouchLongPress(onLongPress: () => void) {
  const press = usePressTimer(onLongPress);
  return {
    swallowClick: press.swallowClick,
    handlers: {
      onTouchStart: press.arm,
      onTouchEnd: press.cancel,
      onTouchMove: press.cancel,
    },
  };
}
