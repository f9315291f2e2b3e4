// Where this page signs in: the authority, the client identity of this platform and
// the addresses the authority sends the user back to.
import { hostPlatform, isDesktopHost, type HostPlatform } from './hostBridge';

export const AUTHORITY_URL: string = __AUTHORITY_URL__;

export const SIGN_IN_RESOURCE = 'note-session-bootstrap';
export const NOTE_RESOURCE = 'note';
export const ACCOUNT_RESOURCE = 'account';
export const NOTE_SCOPES = [
  'openid',
  'profile',
  'email',
  'offline_access',
  'note.read',
  'note.write',
];
export const ACCOUNT_SCOPES = ['openid', 'profile', 'email', 'offline_access', 'account'];
export const SIGN_IN_SCOPES = [...NOTE_SCOPES, 'account'];

const DESKTOP_CLIENT_IDS: Record<Exclude<HostPlatform, 'web'>, string> = {
  windows: 'note-windows',
  macos: 'note-mac',
  linux: 'note-linux',
  unknown: 'note-windows',
};

export function clientIdFor(platform: HostPlatform): string {
  return platform === 'web' ? 'note-web' : DESKTOP_CLIENT_IDS[platform];
}

export interface RedirectAddresses {
  redirectUri: string;
  postLogoutRedirectUri: string;
}

export function redirectAddresses(desktop: boolean, pageOrigin: string): RedirectAddresses {
  if (desktop) {
    return {
      redirectUri: 'app.korvonote://auth/callback',
      postLogoutRedirectUri: 'app.korvonote://auth/logout',
    };
  }
  return { redirectUri: `${pageOrigin}/auth/callback`, postLogoutRedirectUri: `${pageOrigin}/` };
}

export const CLIENT_ID = clientIdFor(hostPlatform);

export function pageOrigin(): string {
  return typeof window === 'undefined' ? 'http://localhost' : window.location.origin;
}

export const PAGE_REDIRECTS = redirectAddresses(isDesktopHost, pageOrigin());
