import { describe, expect, it } from 'vitest';
import { openAccountCenter, type AccountCenterEnvironment } from './accountCenter';
import { DesktopSignInSurface } from './desktopSignInSurface';
import { SignInCancelledError } from './signInSurface';
import { ScriptedHost, settle } from './testHost';

const AUTHORIZE = 'https://auth.test/connect/authorize?state=s';
const CALLBACK = 'app.korvonote://auth/callback?code=c&state=s';

describe('DesktopSignInSurface.authenticate', () => {
  it('subscribes before auth_open and resolves with the callback text', async () => {
    const host = new ScriptedHost();
    const signIn = new DesktopSignInSurface(host).authenticate(AUTHORIZE);
    await settle();
    expect(host.opened()).toEqual([AUTHORIZE]);
    expect(host.subscribed().sort()).toEqual([
      'korvo-auth-callback',
      'korvo-auth-cancelled',
      'korvo-auth-logout',
      'korvo-data-management',
    ]);
    host.emit('korvo-auth-callback', CALLBACK);
    await expect(signIn).resolves.toBe(CALLBACK);
    await settle();
    expect(host.subscribed()).toEqual([]);
  });

  it('never misses a callback sent while auth_open is still running', async () => {
    const host = new ScriptedHost();
    host.invoke = async (command, args) => {
      host.calls.push({ command, args });
      host.emit('korvo-auth-callback', CALLBACK);
      return null;
    };
    await expect(new DesktopSignInSurface(host).authenticate(AUTHORIZE)).resolves.toBe(CALLBACK);
  });

  it.each([
    ['a callback', 'korvo-auth-callback', CALLBACK, CALLBACK],
    ['a dismissal', 'korvo-auth-cancelled', CALLBACK, new SignInCancelledError()],
  ])(
    'lets a second request join the open sign-in, which ends with %s',
    async (_label, event, payload, outcome) => {
      const host = new ScriptedHost();
      const surface = new DesktopSignInSurface(host);
      const first = surface.authenticate(AUTHORIZE);
      await settle();
      const second = surface.authenticate('https://auth.test/connect/authorize?state=other');
      expect(second).toBe(first);
      host.emit(event, payload);
      const results = await Promise.allSettled([first, second]);
      for (const result of results) {
        if (outcome instanceof Error)
          expect(result).toMatchObject({ status: 'rejected', reason: outcome });
        else expect(result).toEqual({ status: 'fulfilled', value: outcome });
      }
      expect(host.opened()).toEqual([AUTHORIZE]);

      // Once settled, the next request opens the webview again.
      void surface.authenticate(AUTHORIZE).catch(() => {});
      await settle();
      expect(host.opened()).toHaveLength(2);
    },
  );

  // The host closes the webview on every app address, so each one ends the wait.
  it.each([
    ['korvo-auth-cancelled', 'Sign-in was cancelled.'],
    ['korvo-auth-logout', 'The sign-in page closed without signing in.'],
    ['korvo-data-management', 'The sign-in page closed without signing in.'],
  ])('ends the wait with an error when the host reports %s', async (event, message) => {
    const host = new ScriptedHost();
    const signIn = new DesktopSignInSurface(host).authenticate(AUTHORIZE);
    await settle();
    host.emit(event, 'app.korvonote://auth/logout');
    await expect(signIn).rejects.toThrow(message);
    await settle();
    expect(host.subscribed()).toEqual([]);
  });

  it.each([[{ url: CALLBACK }], [null], [42]])(
    'rejects a callback payload %j that is not text',
    async (payload) => {
      const host = new ScriptedHost();
      const signIn = new DesktopSignInSurface(host).authenticate(AUTHORIZE);
      await settle();
      host.emit('korvo-auth-callback', payload);
      await expect(signIn).rejects.toThrow(
        'The embedded sign-in surface returned an invalid callback.',
      );
    },
  );

  it('fails with the refused command text and removes its subscriptions', async () => {
    const host = new ScriptedHost();
    host.failNextOpen = 'authorization URL must use a Korvo account authority';
    await expect(new DesktopSignInSurface(host).authenticate('https://evil.test/')).rejects.toThrow(
      'authorization URL must use a Korvo account authority',
    );
    await settle();
    expect(host.subscribed()).toEqual([]);
  });
});

describe('DesktopSignInSurface.signOut', () => {
  it.each([
    ['the logout page returns', 'korvo-auth-logout'],
    ['the user dismisses the logout page', 'korvo-auth-cancelled'],
    ['the logout page ends at the callback address', 'korvo-auth-callback'],
  ])('reloads once when %s', async (_label, event) => {
    const host = new ScriptedHost();
    await new DesktopSignInSurface(host).signOut(
      'https://auth.test/connect/logout?client_id=note-linux',
    );
    expect(host.opened()).toEqual(['https://auth.test/connect/logout?client_id=note-linux']);
    expect(host.reloads).toEqual([]);
    host.emit(event, 'app.korvonote://auth/logout');
    host.emit('korvo-auth-logout', 'app.korvonote://auth/logout');
    await settle();
    expect(host.reloads).toEqual([1]);
    expect(host.subscribed()).toEqual([]);
  });

  it('fails with the command error, without a reload', async () => {
    const host = new ScriptedHost();
    host.failNextOpen = 'main window is unavailable';
    await expect(
      new DesktopSignInSurface(host).signOut('https://auth.test/connect/logout'),
    ).rejects.toThrow('main window is unavailable');
    expect(host.subscribed()).toEqual([]);
    expect(host.reloads).toEqual([]);
  });
});

describe('openAccountCenter', () => {
  function environment(host: ScriptedHost, overrides: Partial<AccountCenterEnvironment> = {}) {
    const navigations: string[] = [];
    const env: AccountCenterEnvironment = {
      desktop: true,
      embedded: true,
      desktopClientId: 'note-linux',
      host,
      navigate: (url) => navigations.push(url),
      ...overrides,
    };
    return { env, navigations };
  }

  it.each([
    ['its own account', 'app.korvonote://data?account_id=u1', ['u1']],
    ['another account', 'app.korvonote://data?account_id=u2', []],
    ['a payload that is not text', { account_id: 'u1' }, []],
  ])(
    'on a data-management request for %s finishes without a reload',
    async (_label, payload, opened) => {
      const host = new ScriptedHost();
      const dataManagement: string[] = [];
      const { env } = environment(host);
      const done = openAccountCenter(
        'https://auth.test///',
        'u1',
        { openDataManagement: () => void dataManagement.push('u1') },
        env,
      );
      await settle();
      expect(host.opened()).toEqual(['https://auth.test/app/account?client_id=note-linux']);
      host.emit('korvo-data-management', payload);
      await done;
      expect(dataManagement).toEqual(opened);
      expect(host.reloads).toEqual([]);
      expect(host.subscribed()).toEqual([]);
    },
  );

  it.each(['korvo-auth-cancelled', 'korvo-auth-logout', 'korvo-auth-callback'])(
    'reloads once when the account centre ends with %s',
    async (event) => {
      const host = new ScriptedHost();
      const done = openAccountCenter(
        'https://auth.test',
        'u1',
        { openDataManagement: () => {} },
        environment(host).env,
      );
      await settle();
      host.emit(event, 'app.korvonote://auth/cancel');
      await done;
      expect(host.reloads).toEqual([1]);
      expect(host.subscribed()).toEqual([]);
    },
  );

  it('navigates a browser page to the web client address', async () => {
    const host = new ScriptedHost();
    const { env, navigations } = environment(host, { desktop: false });
    await openAccountCenter('https://auth.test/', 'u1', { openDataManagement: () => {} }, env);
    expect(navigations).toEqual(['https://auth.test/app/account?client_id=note-web']);
    expect(host.calls).toEqual([]);
  });

  it('is unavailable in a desktop host that cannot embed it', async () => {
    const host = new ScriptedHost();
    await expect(
      openAccountCenter(
        'https://auth.test',
        'u1',
        { openDataManagement: () => {} },
        environment(host, { embedded: false }).env,
      ),
    ).rejects.toThrow('Korvo Account management is not available in this desktop host.');
  });
});
