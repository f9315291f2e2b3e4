// The rail's avatar in real Chromium, where images really load or fail.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { authState } from '../../identity/authState';
import type { UserProfile } from '../../identity/storedProfile';
import { useUiFlags } from '../../prefs/ui-flags';
import { generatedAvatar } from '../kit';
import { RailAvatar } from './RailAvatar';

const PICTURE =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

function showFor(user: UserProfile) {
  authState.setState({ user, isAuthenticated: true });
  render(<RailAvatar />);
  const button = screen.getByRole('button');
  return { button, image: () => button.querySelector('img')?.getAttribute('src') };
}

afterEach(() => {
  cleanup();
  useUiFlags.getState().setSettingsOpen(false);
});

describe('the rail avatar', () => {
  it.each<[string, UserProfile, string]>([
    ['the e-mail address', { id: 'u1', email: 'ada@example.com' }, 'ada@example.com'],
    ['the user id without an address', { id: 'u2' }, 'u2'],
    ['"?" without either', { id: '' }, '?'],
  ])('without a picture shows the avatar generated from %s', (_, user, seed) => {
    expect(showFor(user).image()).toBe(generatedAvatar(seed, 64));
  });

  it('shows a picture that loads', async () => {
    const { image } = showFor({ id: 'u3', email: 'bo@example.com', avatarUrl: PICTURE });
    await new Promise((done) => setTimeout(done, 200));
    expect(image()).toBe(PICTURE);
  });

  it('falls back once to the generated avatar when the picture fails', async () => {
    const { image } = showFor({
      id: 'u4',
      email: 'cy@example.com',
      avatarUrl: 'https://127.0.0.1:9/missing.png',
    });
    await waitFor(() => expect(image()).toBe(generatedAvatar('cy@example.com', 64)));
  });

  it('opens the settings panel', () => {
    const { button } = showFor({ id: 'u5', email: 'di@example.com' });
    fireEvent.click(button);
    expect(useUiFlags.getState().settingsOpen).toBe(true);
  });
});
