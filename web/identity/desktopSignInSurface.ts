// The desktop host's sign-in webview: `auth_open` shows the authority's pages and
// the host reports where they ended through events. Subscriptions are always made
// before `auth_open`, so a fast callback is never missed.
import { hostInvoke, hostListen, type HostUnsubscribe } from './hostBridge';
import type { SignInSurface } from './signInSurface';

export interface HostPort {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<HostUnsubscribe>;
  reload(): void;
}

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
      subscriptions.push(
        await this.host.listen('korvo-auth-callback', (payload) => {
          if (typeof payload === 'string') settle?.resolve(payload);
          else
            settle?.reject(new Error('The embedded sign-in surface returned an invalid callback.'));
        }),
      );
      subscriptions.push(
        await this.host.listen('korvo-auth-cancelled', () => {
          settle?.reject(new Error('Sign-in was cancelled.'));
        }),
      );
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
      subscriptions.push(await this.host.listen('korvo-auth-logout', finish));
      subscriptions.push(await this.host.listen('korvo-auth-cancelled', finish));
      await this.host.invoke('auth_open', { authorizeUrl: logoutUrl });
    } catch (error) {
      finished = true;
      await unsubscribeAll(subscriptions);
      throw error;
    }
  }
}

export async function unsubscribeAll(subscriptions: HostUnsubscribe[]): Promise<void> {
  const pending = subscriptions.splice(0);
  await Promise.all(pending.map((unsubscribe) => unsubscribe().catch(() => {})));
}
