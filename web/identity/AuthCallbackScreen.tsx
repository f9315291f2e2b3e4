// Finishes a browser sign-in when the authority sends the user back to "/auth/callback":
// exchange the code, load and commit the profile, then open the return path.
import { useEffect, useState } from 'react';
import { authEpoch, commitAccountState, completeLogin } from './accountAuth';
import { AppIcon } from './AppIcon';
import { fetchConnectedProfile } from './authState';
import { writeStoredProfile } from './storedProfile';

async function finishSignIn(callbackUrl: string): Promise<string> {
  const { returnTo } = await completeLogin(callbackUrl);
  const epoch = authEpoch();
  const profile = await fetchConnectedProfile();
  const committed = await commitAccountState(epoch, profile.id, () => writeStoredProfile(profile));
  if (!committed) throw new Error('The account session changed while loading the profile.');
  return returnTo && returnTo !== '/' ? returnTo : '/';
}

// A callback can be used once, so the page finishes it once, however often the screen mounts.
let pageCallback: Promise<string> | undefined;

export function AuthCallbackScreen() {
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    pageCallback ??= finishSignIn(window.location.href);
    let active = true;
    pageCallback.then(
      (destination) => window.location.replace(destination),
      (failure: unknown) => {
        if (active) setError((failure instanceof Error && failure.message) || 'Sign-in failed.');
      },
    );
    return () => {
      active = false;
    };
  }, []);

  return (
    <main className="flex min-h-dvh flex-col items-center justify-center gap-4 bg-canvas px-5 text-center text-ink">
      <AppIcon size={40} />
      {error === null ? (
        <p className="text-sm text-ink-muted">Signing you in…</p>
      ) : (
        <>
          <p role="alert" className="max-w-md text-sm text-danger">
            {error}
          </p>
          <a href="/" className="text-sm text-accent hover:underline">
            Back to sign in
          </a>
        </>
      )}
    </main>
  );
}
