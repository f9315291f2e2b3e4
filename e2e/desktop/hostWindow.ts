// The host's main window as the X server knows it, for the desktop tests that press keys on it,
// move it or ask the window manager to close it.
import type { Desktop } from './host';

/**
 * A tooltip of a control is a window of the same class too, listed first while it shows (a press
 * meant for the window went to the tooltip's place): the main window is the one the window
 * manager manages.
 */
export async function hostWindowId(desktop: Desktop): Promise<string> {
  const found = await desktop.run('xdotool', ['search', '--onlyvisible', '--class', 'korvonote']);
  for (const id of found.stdout.trim().split(/\s+/).filter(Boolean)) {
    const info = await desktop.run('xwininfo', ['-id', id]);
    if (info.stdout.includes('Override Redirect State: no')) return id;
  }
  throw new Error(`no host window: ${found.stderr}`);
}
