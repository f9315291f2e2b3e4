// Screens and parts that load when first needed. In the browser their code comes from
// the service that served the page, which may be away: a failed load is forgotten so that the
// next attempt fetches again, and the screen offers that attempt instead of failing.
import { useEffect, useReducer, useState } from 'react';
import { useI18n } from '../prefs/i18n';

export interface Loader<T> {
  (): Promise<T>;
  /** The loaded value, once a load has succeeded. */
  readonly value: () => T | undefined;
}

/** One shared load for every caller; a failure is not kept, so the next call tries again. */
export function loadOnce<T>(load: () => Promise<T>): Loader<T> {
  let pending: Promise<T> | undefined;
  let value: { loaded: T } | undefined;
  const run = () => {
    pending ??= load().then(
      (loaded) => {
        value = { loaded };
        return loaded;
      },
      (error: unknown) => {
        pending = undefined;
        throw error;
      },
    );
    return pending;
  };
  return Object.assign(run, { value: () => value?.loaded });
}

export type LoadState<T> = { loaded: T } | 'loading' | 'failed' | 'idle';

/**
 * The state of a load that starts once `wanted` is true; a value already loaded is there from
 * the first render. `retry` starts a failed load again.
 */
export function useLoaded<T>(loader: Loader<T>, wanted = true): [LoadState<T>, () => void] {
  const [failedAttempt, setFailedAttempt] = useState<number | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [, loadedNow] = useReducer((n: number) => n + 1, 0);
  const value = loader.value();
  useEffect(() => {
    if (!wanted || loader.value() !== undefined) return undefined;
    let cancelled = false;
    loader().then(
      () => !cancelled && loadedNow(),
      () => !cancelled && setFailedAttempt(attempt),
    );
    return () => {
      cancelled = true;
    };
  }, [loader, wanted, attempt]);

  let state: LoadState<T>;
  if (value !== undefined) state = { loaded: value };
  else if (failedAttempt === attempt) state = 'failed';
  else state = wanted ? 'loading' : 'idle';
  return [state, () => setAttempt((n) => n + 1)];
}

/** What stands in for a part whose code could not be loaded: the reason and another try. */
export function LoadFailed({ message, onRetry }: { message: string; onRetry: () => void }) {
  const { t } = useI18n();
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-3 text-sm text-ink-muted">
      <p role="alert">{message}</p>
      <button
        type="button"
        className="rounded-[var(--m-r-control)] px-3 py-1.5 text-accent hover:bg-muted"
        onClick={onRetry}
      >
        {t('editor.retrySave')}
      </button>
    </div>
  );
}
