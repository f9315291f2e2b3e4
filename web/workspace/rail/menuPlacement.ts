// Where a popover opened from a button goes: 8 pixels below the button, its left edge at the
// button's, then pulled back so that it stays 8 pixels inside the window.
export const MENU_MARGIN = 8;

export interface Anchor {
  left: number;
  bottom: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Placement {
  left: number;
  top: number;
}

/** The first placement, before the menu's own size is known. */
export function initialPlacement(anchor: Anchor): Placement {
  return { left: anchor.left, top: anchor.bottom + MENU_MARGIN };
}

export function fittedPlacement(anchor: Anchor, menu: Size, window: Size): Placement {
  return {
    left: Math.max(MENU_MARGIN, Math.min(anchor.left, window.width - menu.width - MENU_MARGIN)),
    top: Math.min(anchor.bottom + MENU_MARGIN, window.height - menu.height - MENU_MARGIN),
  };
}
