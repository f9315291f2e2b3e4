// What service selection does when the page starts: publish the API origin and the request
// functions for the media loader, and follow binding changes made in other windows by
// reloading, since a page never rebinds in place.

import type { PublishedNoteRequestContext } from './pageGlobals';
import { affectsVaultBindingStorageKey } from './serviceUrl';

export interface ServicePageStart {
  /** The note API base for a bound service URL ("" for the public service). */
  noteApiBase(serviceUrl: string): string;
  /** The signed-in user's bound service URL now ("" for public). */
  boundServiceUrl(): string;
  /** The page's vault binding; publishing waits for it. */
  localVault: Promise<{ serviceUrl: string }>;
  getNoteRequestContext(): Promise<PublishedNoteRequestContext>;
  noteFetch(url: string, init?: RequestInit): Promise<Response>;
  /** Stops sync and settles when the run in flight has ended. */
  suspendAndWait(): Promise<void>;
}

/** The absolute form of an API base with exactly one trailing "/". */
export function apiOrigin(base: string, pageOrigin: string): string {
  const trimmed = `${base.replace(/\/+$/, '')}/`;
  return base.startsWith('http') ? trimmed : new URL(trimmed, pageOrigin).href;
}

/**
 * Reloads the page when another window changes a vault-binding key or clears the storage,
 * after the sync run in flight has ended (whether or not stopping succeeded). Returns the
 * function that stops listening.
 */
export function reloadOnVaultBindingChange(
  win: Window,
  suspendAndWait: () => Promise<void>,
  reload: () => void = () => win.location.reload(),
): () => void {
  let reloading = false;
  const onStorage = (event: StorageEvent) => {
    if (reloading || event.storageArea !== win.localStorage) return;
    if (!affectsVaultBindingStorageKey(event.key)) return;
    // One reload for a burst of changes (sign-in writes several keys at once).
    reloading = true;
    suspendAndWait().then(reload, reload);
  };
  win.addEventListener('storage', onStorage);
  return () => win.removeEventListener('storage', onStorage);
}

/**
 * Runs the start-up steps in order and resolves once the page's vault is known and its API
 * origin published: the first render waits for that.
 */
export async function startServiceSelection(win: Window, start: ServicePageStart): Promise<void> {
  const initialBase = start.noteApiBase(start.boundServiceUrl());
  win.__KORVO_API_ORIGIN__ = apiOrigin(initialBase, win.location.origin);

  const published = start.localVault.then(({ serviceUrl }) => {
    const base = serviceUrl !== '' ? `${serviceUrl}/api` : initialBase;
    win.__KORVO_API_ORIGIN__ = apiOrigin(base, win.location.origin);
  });

  win.__KORVO_GET_NOTE_REQUEST_CONTEXT__ = start.getNoteRequestContext;
  win.__KORVO_NOTE_FETCH__ = start.noteFetch;
  reloadOnVaultBindingChange(win, start.suspendAndWait);
  await published;
}
