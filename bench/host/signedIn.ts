// The signed-in state for the host benchmarks: an account on the running local authority with
// sample notes made by the note service's seed command, and a sign-in through the host's own
// sign-in webview, driven over WebDriver.
import { execFileSync } from 'node:child_process';

import type { HostSession } from '../../e2e/desktop/host';
import { createAccount, type Account } from '../../e2e/note-service/noteClient';

export const PASSWORD = 'correct horse battery';

// Switching between the page and the sign-in webview is not in the session helper: the driver's
// address comes from its listening socket.
async function switchTo(app: HostSession, handle: string): Promise<void> {
  const sockets = execFileSync('ss', ['-ltnpH'], { encoding: 'utf8' });
  const line = sockets.split('\n').find((entry) => entry.includes(`pid=${app.driverPid},`));
  const port = /127\.0\.0\.1:(\d+)/.exec(line ?? '')?.[1];
  if (!port) throw new Error('WebKitWebDriver is not listening');
  const response = await fetch(`http://127.0.0.1:${port}/session/${app.id}/window`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ handle }),
  });
  if (!response.ok) throw new Error(`WebDriver switch to window: ${await response.text()}`);
}

/** A new account with `notes` sample notes in folders, straight into the service's database. */
export function seededAccount(notes: number): Account {
  const account = createAccount();
  const variable = (name: string) => {
    const value = process.env[name];
    if (!value) throw new Error(`${name} is not set: run through scripts/with-services.sh`);
    return value;
  };
  execFileSync(variable('KORVO_NOTE_BIN'), [
    'seed',
    '--data',
    variable('KORVO_NOTE_DATA'),
    '--account',
    account.id,
    '--notes',
    String(notes),
  ]);
  return account;
}

/** Signs in through the sign-in webview, which the sign-in screen opens on its first visit. */
export async function signIn(app: HostSession, account: Account): Promise<void> {
  const handles = await app.waitFor(async () => {
    const all = await app.windowHandles();
    return all.length === 2 ? all : undefined;
  }, 30_000);
  const heading = () =>
    app.execute<string>(`return document.querySelector('h1')?.textContent?.trim() ?? ''`);
  const clickButton = (text: string) =>
    app.execute(
      `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]).click()`,
      text,
    );
  // The handles' order says nothing: the sign-in webview is the one showing the authority.
  let signInHandle = '';
  await app.waitFor(async () => {
    for (const handle of handles) {
      await switchTo(app, handle);
      if ((await heading()) === 'Sign in') {
        signInHandle = handle;
        return true;
      }
    }
    return false;
  }, 30_000);
  await app.execute(
    `document.querySelector('#email').value = arguments[0];
     document.querySelector('#password').value = arguments[1];`,
    account.email,
    PASSWORD,
  );
  await clickButton('Sign in');
  // A consent page may follow; the webview closes once the app has its answer.
  await app.waitFor(async () => {
    if ((await app.windowHandles()).length === 1) return true;
    if ((await heading().catch(() => '')) === 'Allow KorvoNote?') await clickButton('Allow');
    return false;
  }, 30_000);
  await switchTo(app, handles.find((handle) => handle !== signInHandle) ?? '');
}

/** Waits until the workspace's list shows its first rows and its scrolling height holds
 *  `notes` rows (the list mounts only the rows on screen, so they cannot be counted); gives the
 *  time the first rows were seen. */
export async function notesListed(app: HostSession, notes: number): Promise<number> {
  await app.waitFor(
    () => app.execute<boolean>(`return document.querySelector('[data-index]') !== null`),
    120_000,
  );
  const listed = Date.now();
  await app.waitFor(async () => (await listedRows(app)) >= notes, 120_000);
  return listed;
}

function listedRows(app: HostSession): Promise<number> {
  return app.execute<number>(`
    const row = document.querySelector('[data-index]');
    let list = row?.parentElement;
    while (list && list.scrollHeight <= list.clientHeight) list = list.parentElement;
    return row && list ? Math.floor(list.scrollHeight / row.offsetHeight) : 0;
  `);
}
