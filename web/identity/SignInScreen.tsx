// The only screen a signed-out user sees: it hands the user to the account authority
// at once on a tab's first visit, and afterwards on a press of the button.
import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../prefs/i18n';
import { ThemeToggle } from '../workspace/kit';
import { handoffTried, isSigningOut, markHandoffTried, SignInFailedError } from './accountAuth';
import { AppIcon } from './AppIcon';
import { authState } from './authState';
import { signInReturnPath } from './returnPath';

export function SignInScreen() {
  const { t, appName } = useI18n();
  const signingOut = isSigningOut();
  const [opening, setOpening] = useState(() => !handoffTried() && !signingOut);
  const [failure, setFailure] = useState<string | null>(null);
  const started = useRef(false);

  const openSignIn = () => {
    setOpening(true);
    setFailure(null);
    markHandoffTried();
    // A cancelled sign-in simply brings the card back; any other failure is shown on it.
    authState
      .getState()
      .login(signInReturnPath(window.location.href))
      .catch((error: unknown) => {
        setOpening(false);
        if (error instanceof SignInFailedError && error.status === 'userCanceled') return;
        setFailure((error instanceof Error && error.message) || String(error));
      });
  };

  useEffect(() => {
    if (!opening || started.current) return;
    started.current = true;
    openSignIn();
  });

  if (signingOut || opening) {
    return (
      <main className="flex min-h-dvh flex-col items-center justify-center gap-4 bg-canvas text-ink">
        <AppIcon size={40} />
        <p className="text-sm text-ink-muted">
          {t(signingOut ? 'auth.signingOut' : 'auth.openingSignIn')}
        </p>
      </main>
    );
  }

  return (
    <main className="relative flex min-h-dvh items-center justify-center bg-canvas px-5 text-ink">
      <ThemeToggle className="absolute top-4 right-4" />
      <section className="flex w-full max-w-[24rem] flex-col items-center rounded-card border border-line bg-elevated px-6 py-8 text-center shadow-card">
        <AppIcon size={44} />
        <h1 className="mt-4 font-serif text-3xl font-semibold">{appName}</h1>
        <p className="mt-2 text-sm text-ink-muted">{t('app.tagline')}</p>
        <button
          type="button"
          onClick={() => {
            started.current = true;
            openSignIn();
          }}
          className="press mt-6 h-[50px] w-full rounded-row bg-fab px-4 text-[15px] font-semibold text-white shadow-card sm:h-10"
        >
          {t('auth.signIn')}
        </button>
        {failure !== null && (
          <p role="alert" className="mt-3 text-sm text-danger">
            {t('auth.signInFailed', { reason: failure })}
          </p>
        )}
        <p className="mt-3 text-xs text-ink-subtle">{t('auth.signInSub')}</p>
        <a href="/" className="mt-5 text-sm text-accent hover:underline">
          {t('auth.backHome')}
        </a>
      </section>
    </main>
  );
}
