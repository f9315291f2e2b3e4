// Which screen the root shows. The callback path wins over everything, so a sign-in that
// returns while another user is stored still finishes.

export type RootRoute = 'callback' | 'busy' | 'workspace' | 'signIn';

export const AUTH_CALLBACK_PATH = '/auth/callback';

export function chooseRoute(path: string, ready: boolean, isAuthenticated: boolean): RootRoute {
  if (path === AUTH_CALLBACK_PATH) return 'callback';
  if (!ready) return 'busy';
  return isAuthenticated ? 'workspace' : 'signIn';
}
