/**
 * Signs a driven host in as a user does: the sign-in screen opens the sign-in webview on the
 * running local authority, where the account's email and password are entered; the webview
 * closes once the page has its answer, and the page reloads signed in.
 */
import type { Account } from '../note-service/noteClient';
import { currentWindow, signInWindow, switchTo } from './driverWindows';
import type { HostSession } from './host';

/** What noteClient's createAccount gives every account it makes. */
export const PASSWORD = 'correct horse battery';

export async function signIn(app: HostSession, account: Account): Promise<void> {
  const main = await currentWindow(app);
  const handle = await signInWindow(app, main);
  const heading = () =>
    app.execute<string>(`return document.querySelector('h1')?.textContent?.trim() ?? ''`);
  const clickButton = (text: string) =>
    app.execute(
      `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]).click()`,
      text,
    );
  await switchTo(app, handle);
  try {
    await app.waitFor(async () => (await heading()) === 'Sign in', 30_000);
    await app.execute(
      `document.querySelector('#email').value = arguments[0];
       document.querySelector('#password').value = arguments[1];`,
      account.email,
      PASSWORD,
    );
    await clickButton('Sign in');
    // A consent page may follow; the webview closes once the page has its answer.
    await app.waitFor(async () => {
      if ((await app.windowHandles()).length === 1) return true;
      if ((await heading().catch(() => '')) === 'Allow KorvoNote?') await clickButton('Allow');
      return false;
    }, 30_000);
  } finally {
    await switchTo(app, main);
  }
  await app.ready();
}
