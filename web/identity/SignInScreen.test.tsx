import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { HANDOFF_TRIED_KEY, SignInFailedError } from './accountAuth';
import { AuthCallbackScreen } from './AuthCallbackScreen';
import { authState } from './authState';
import { SignInScreen } from './SignInScreen';

/** Replaces the sign-in hand-off with one the test settles. */
function scriptLogin() {
  const calls: string[] = [];
  let fail: (error: Error) => void = () => {};
  authState.setState({
    login: (returnTo = '/') => {
      calls.push(returnTo);
      return new Promise<void>((_, reject) => (fail = reject));
    },
  });
  return { calls, cancel: () => act(() => fail(new Error('Sign-in was cancelled.'))) };
}

beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  window.history.replaceState(null, '', '/');
});
afterEach(cleanup);

describe('SignInScreen', () => {
  it('hands off once on the first visit of a tab, keeping only the data-management link', async () => {
    window.history.replaceState(null, '', '/notes?settings=data&account_id=u1&q=x');
    const login = scriptLogin();
    render(
      <StrictMode>
        <SignInScreen />
      </StrictMode>,
    );
    expect(screen.getByText('Opening sign-in…')).toBeTruthy();
    expect(login.calls).toEqual(['/?settings=data&account_id=u1']);
    expect(sessionStorage.getItem(HANDOFF_TRIED_KEY)).toBe('1');

    await login.cancel();
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeTruthy();
    expect(login.calls).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(screen.getByText('Opening sign-in…')).toBeTruthy();
    expect(login.calls).toHaveLength(2);
  });

  it('shows why the sign-in did not open, and not for a cancel', async () => {
    sessionStorage.setItem(HANDOFF_TRIED_KEY, '1');
    const outcomes = [
      new SignInFailedError('authorization URL must use a Korvo account authority', 'unexpected'),
      new SignInFailedError('Sign-in was cancelled.', 'userCanceled'),
    ];
    authState.setState({ login: () => Promise.reject(outcomes.shift()) });
    render(<SignInScreen />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sign in' })));
    expect(screen.getByRole('alert').textContent).toBe(
      'Sign-in failed: authorization URL must use a Korvo account authority',
    );
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sign in' })));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows the card without handing off when this tab already did', () => {
    sessionStorage.setItem(HANDOFF_TRIED_KEY, '1');
    const login = scriptLogin();
    render(<SignInScreen />);
    expect(login.calls).toEqual([]);
    expect(screen.getByRole('link', { name: 'Back to home' }).getAttribute('href')).toBe('/');

    const toggle = screen.getByRole('button', { name: 'Toggle color theme' });
    const before = toggle.getAttribute('title');
    expect(['Switch to dark theme', 'Switch to light theme']).toContain(before);
    fireEvent.click(toggle);
    expect(toggle.getAttribute('title')).not.toBe(before);
  });
});

describe('AuthCallbackScreen', () => {
  it('refuses a callback without a sign-in in progress and links back to sign-in', async () => {
    window.history.replaceState(null, '', '/auth/callback?code=c&state=s');
    render(<AuthCallbackScreen />);
    expect(screen.getByText('Signing you in…')).toBeTruthy();
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      'The account session changed before sign-in completed.',
    );
    expect(screen.getByRole('link', { name: 'Back to sign in' }).getAttribute('href')).toBe('/');
  });
});
