// The authority's account centre: a page navigation in a browser, the sign-in
// webview on the desktop, which can ask KorvoNote to open its data management.
import {
  WEBVIEW_CLOSING_EVENTS,
  defaultHostPort,
  unsubscribeAll,
  type HostPort,
} from './desktopSignInSurface';
import { hostPlatform, isDesktopHost, type HostUnsubscribe } from './hostBridge';

export interface AccountCenterEnvironment {
  desktop: boolean;
  /** Whether this desktop host can show the account centre in its sign-in webview. */
  embedded: boolean;
  desktopClientId: string;
  host: HostPort;
  navigate(url: string): void;
}

const defaultEnvironment: AccountCenterEnvironment = {
  desktop: isDesktopHost,
  embedded: hostPlatform === 'windows' || hostPlatform === 'linux',
  desktopClientId: hostPlatform === 'linux' ? 'note-linux' : 'note-windows',
  host: defaultHostPort,
  navigate: (url) => window.location.assign(url),
};

export const accountCenterAvailable: boolean =
  !defaultEnvironment.desktop || defaultEnvironment.embedded;

export function accountCenterUrl(authority: string, clientId: string): string {
  const url = new URL('app/account', authority.replace(/\/+$/, '') + '/');
  url.searchParams.set('client_id', clientId);
  return url.href;
}

export async function openAccountCenter(
  authority: string,
  accountId: string,
  options: { openDataManagement(): void },
  environment: AccountCenterEnvironment = defaultEnvironment,
): Promise<void> {
  if (!environment.desktop) {
    environment.navigate(accountCenterUrl(authority, 'note-web'));
    return;
  }
  if (!environment.embedded) {
    throw new Error('Korvo Account management is not available in this desktop host.');
  }
  const { host } = environment;
  const subscriptions: HostUnsubscribe[] = [];
  let done = false;
  let finished: () => void = () => {};
  const closed = new Promise<void>((resolve) => {
    finished = resolve;
  });
  const finish = (reload: boolean) => {
    if (done) return;
    done = true;
    void unsubscribeAll(subscriptions).finally(() => {
      if (reload) host.reload();
      finished();
    });
  };
  try {
    subscriptions.push(
      await host.listen('korvo-data-management', (payload) => {
        if (typeof payload === 'string' && dataManagementAccount(payload) === accountId) {
          options.openDataManagement();
        }
        finish(false);
      }),
    );
    // Any other app address also closed the webview; the reload shows what it changed.
    for (const event of WEBVIEW_CLOSING_EVENTS) {
      if (event !== 'korvo-data-management')
        subscriptions.push(await host.listen(event, () => finish(true)));
    }
    await host.invoke('auth_open', {
      authorizeUrl: accountCenterUrl(authority, environment.desktopClientId),
    });
  } catch (error) {
    done = true;
    await unsubscribeAll(subscriptions);
    throw error;
  }
  await closed;
}

function dataManagementAccount(payload: string): string | null {
  try {
    return new URL(payload).searchParams.get('account_id');
  } catch {
    return null;
  }
}
