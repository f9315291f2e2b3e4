/**
 * The driver's view of the host's webviews: the main page and the sign-in webview are two
 * window handles of one WebDriver session, and these pick and switch between them.
 */
import { execFileSync } from 'node:child_process';
import type { HostSession } from './host';

// The driver's address, found from its listening socket (the helper keeps it to itself).
function driverBase(app: HostSession): string {
  const sockets = execFileSync('ss', ['-ltnpH'], { encoding: 'utf8' });
  const line = sockets.split('\n').find((l) => l.includes(`pid=${app.driverPid},`));
  const port = /127\.0\.0\.1:(\d+)/.exec(line ?? '')?.[1];
  if (!port) throw new Error('WebKitWebDriver is not listening');
  return `http://127.0.0.1:${port}/session/${app.id}`;
}

/** The window the driver works in now: right after launch, the main page. The order of the
 *  window handles says nothing. */
export async function currentWindow(app: HostSession): Promise<string> {
  const response = await fetch(`${driverBase(app)}/window`);
  const answer = (await response.json()) as { value: string };
  if (!response.ok) throw new Error(`no current window: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

export async function switchTo(app: HostSession, handle: string): Promise<void> {
  const response = await fetch(`${driverBase(app)}/window`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ handle }),
  });
  if (!response.ok) throw new Error(`cannot switch to ${handle}: ${await response.text()}`);
}

/** The sign-in webview's handle, once it is open beside `main`. */
export async function signInWindow(app: HostSession, main: string): Promise<string> {
  const handles = await app.waitFor(async () => {
    const all = await app.windowHandles();
    return all.length === 2 ? all : undefined;
  }, 30_000);
  return handles.find((handle) => handle !== main) ?? '';
}
