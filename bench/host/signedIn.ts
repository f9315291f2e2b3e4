// The signed-in state for the host benchmarks: an account on the running local authority with
// sample notes made by the note service's seed command, and a sign-in through the host's own
// sign-in webview, driven over WebDriver as the desktop tests do.
import { execFileSync } from 'node:child_process';

import type { HostSession } from '../../e2e/desktop/host';
import { createAccount, type Account } from '../../e2e/note-service/noteClient';

export { signIn } from '../../e2e/desktop/signIn';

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
