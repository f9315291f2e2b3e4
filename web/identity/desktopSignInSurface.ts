// The desktop host's sign-in webview: `auth_open` shows the authority's pages and
// the host reports where they ended through events. Subscriptions are always made
// before `auth_open`, so a fast callback is never missed.
import { hostInvoke, hostListen, type HostUnsubscribe } from './hostBridge';
import { SignInCancelledError, type SignInSurface } from './signInSurface';

export interface HostPort {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<HostUnsubscribe>;
  reload(): void;
}

/** Every app address the host reports closes the webview, so each one must end a wait. */
export const WEBVIEW_CLOSING_EVENTS = [
  'korvo-auth-callback',
  'korvo-auth-logout',
  'korvo-auth-cancelled',
  'korvo-data-management',
] as const;

export const defaultHostPort: HostPort = {
  invoke: hostInvoke,
  listen: hostListen,
  reload: () => window.location.reload(),
};

export class DesktopSignInSurface implements SignInSurface {
  private activeSignIn: Promise<string> | undefined;

  constructor(private readonly host: HostPort = defaultHostPort) {}

  /** A second request while the webview is up joins the first one. */
  authenticate(authorizeUrl: string): Promise<string> {
    if (this.activeSignIn) return this.activeSignIn;
    const signIn = this.waitForCallback(authorizeUrl);
    this.activeSignIn = signIn;
    const clear = () => {
      if (this.activeSignIn === signIn) this.activeSignIn = undefined;
    };
    signIn.then(clear, clear);
    return signIn;
  }

  private async waitForCallback(authorizeUrl: string): Promise<string> {
    let settle: { resolve(url: string): void; reject(error: Error): void } | undefined;
    const outcome = new Promise<string>((resolve, reject) => {
      settle = { resolve, reject };
    });
    // A dismissal can arrive while a refused auth_open is still failing; that error wins.
    outcome.catch(() => {});
    const subscriptions: HostUnsubscribe[] = [];
    try {
      for (const event of WEBVIEW_CLOSING_EVENTS) {
        subscriptions.push(
          await this.host.listen(event, (payload) => {
            if (event === 'korvo-auth-callback' && typeof payload === 'string')
              settle?.resolve(payload);
            else settle?.reject(endedWithout(event));
          }),
        );
      }
      await this.host.invoke('auth_open', { authorizeUrl });
      return await outcome;
    } finally {
      await unsubscribeAll(subscriptions);
    }
  }

  /** Returns once the logout page is shown; the page reloads when it returns or is dismissed. */
  async signOut(logoutUrl: string): Promise<void> {
    const subscriptions: HostUnsubscribe[] = [];
    let finished = false;
    const finish = () => {
      if (finished) return;
      finished = true;
      void unsubscribeAll(subscriptions).finally(() => this.host.reload());
    };
    try {
      for (const event of WEBVIEW_CLOSING_EVENTS)
        subscriptions.push(await this.host.listen(event, finish));
      await this.host.invoke('auth_open', { authorizeUrl: logoutUrl });
    } catch (error) {
      finished = true;
      await unsubscribeAll(subscriptions);
      throw error;
    }
  }
}

function endedWithout(event: string): Error {
  if (event === 'korvo-auth-cancelled') return new SignInCancelledError();
  if (event === 'korvo-auth-callback')
    return new Error('The embedded sign-in surface returned an invalid callback.');
  return new Error('The sign-in page closed without signing in.');
}

export async function unsubscribeAll(subscriptions: HostUnsubscribe[]): Promise<void> {
  const pending = subscriptions.splice(0);
  await Promise.all(pending.map((unsubscribe) => unsubscribe().catch(() => {})));
}
