// One preference kept as its JSON text in localStorage under one key. Every window of the
// app shares the storage, so a change written by another window is taken over at once.

export interface Preference<T> {
  readonly key: string;
  get(): T;
  set(value: T): void;
  subscribe(listener: () => void): () => void;
}

/** Turns a parsed JSON value into the preference's value, or undefined when it is unusable. */
export type Decoder<T> = (value: unknown) => T | undefined;

function storage(): Storage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    // A sandboxed or disabled storage throws on access; preferences then live in memory.
    return undefined;
  }
}

export function decodeText<T>(text: string | null, decode: Decoder<T>, fallback: () => T): T {
  if (text === null) return fallback();
  try {
    return decode(JSON.parse(text)) ?? fallback();
  } catch {
    return fallback();
  }
}

export function createPreference<T>(
  key: string,
  decode: Decoder<T>,
  fallback: () => T,
): Preference<T> {
  const listeners = new Set<() => void>();
  let loaded = false;
  let value: T;

  const change = (next: T) => {
    if (loaded && Object.is(next, value)) return;
    value = next;
    loaded = true;
    for (const listener of [...listeners]) listener();
  };

  const onStorage = (event: StorageEvent) => {
    const area = storage();
    if (area && event.storageArea !== area) return;
    // A null key means the other window cleared the whole storage.
    if (event.key !== null && event.key !== key) return;
    change(decodeText(event.key === null ? null : event.newValue, decode, fallback));
  };

  let following = false;
  const follow = () => {
    if (following || typeof window === 'undefined') return;
    following = true;
    window.addEventListener('storage', onStorage);
  };

  const get = (): T => {
    follow();
    if (!loaded) {
      let text: string | null = null;
      try {
        text = storage()?.getItem(key) ?? null;
      } catch {
        text = null;
      }
      value = decodeText(text, decode, fallback);
      loaded = true;
    }
    return value;
  };

  return {
    key,
    get,
    set(next) {
      try {
        storage()?.setItem(key, JSON.stringify(next));
      } catch {
        // Storage full or unavailable: the value still holds for this page.
      }
      change(next);
    },
    subscribe(listener) {
      get();
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
