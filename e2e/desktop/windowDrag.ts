// Moving the host's window by a real press and drag on its drag region, for the desktop tests.
import type { HostSession } from './host';

/**
 * Presses where the pointer is, moves it 100 pixels right and 75 down in five steps and waits
 * until the window has followed; the press is released in any case.
 */
export async function dragWindowFromPointer(
  app: HostSession,
  xdotool: (...command: string[]) => Promise<string>,
  position: () => Promise<number[]>,
): Promise<void> {
  const [x, y] = await position();
  await app.execute(
    `window.__korvoPressed = false;
     addEventListener('pointerdown', () => { window.__korvoPressed = true; }, { capture: true, once: true });`,
  );
  await xdotool('mousedown', '1');
  try {
    // The page asks the host for the move once it has the press.
    await app.waitFor(() => app.execute<boolean>('return window.__korvoPressed'));
    for (let step = 1; step <= 5; step += 1) {
      await xdotool('mousemove_relative', '--', '20', '15');
    }
    // The window manager places the window by how far the pointer is from the press, at the
    // first motion after it took the move, which under load may come after the steps above:
    // a step off and back gives it one until the window has followed.
    await app.waitFor(async () => {
      const [movedX, movedY] = await position();
      const dx = (movedX ?? 0) - (x ?? 0);
      const dy = (movedY ?? 0) - (y ?? 0);
      if (dx >= 60 && dx <= 100 && dy >= 45 && dy <= 75) return true;
      await xdotool('mousemove_relative', '--', '1', '0');
      await xdotool('mousemove_relative', '--', '-1', '0');
      return false;
    }, 30_000);
  } finally {
    await xdotool('mouseup', '1');
  }
}
