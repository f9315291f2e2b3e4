import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { reloadOnVaultBindingChange } from './pageStart';

// Storage events reach only the other documents of the origin, so the change comes from a
// second same-origin window (an iframe) sharing this page's local storage.

let other: HTMLIFrameElement;
let stopListening = () => {};

beforeEach(() => {
  localStorage.clear();
  other = document.createElement('iframe');
  document.body.append(other);
});

afterEach(() => {
  stopListening();
  other.remove();
  localStorage.clear();
});

function otherWindowStorage(): Storage {
  const storage = other.contentWindow?.localStorage;
  if (!storage) throw new Error('The second window has no storage.');
  return storage;
}

/** Settles once this window has been told of the next storage change (after our listener). */
function nextStorageEvent(): Promise<StorageEvent> {
  return new Promise((resolve) => window.addEventListener('storage', resolve, { once: true }));
}

function deferred() {
  let resolve: () => void = () => {};
  let reject: (error: Error) => void = () => {};
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function watchPage() {
  const steps: string[] = [];
  const suspension = deferred();
  stopListening = reloadOnVaultBindingChange(
    window,
    () => {
      steps.push('suspend');
      return suspension.promise;
    },
    () => steps.push('reload'),
  );
  return { steps, suspension };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('following binding changes made in another window', () => {
  it.each([
    [
      'the service binding changes',
      (s: Storage) => s.setItem('korvo:serviceUrl', '{"version":1,"byAccount":{}}'),
    ],
    ['the profile changes', (s: Storage) => s.setItem('korvonote.user', '{"id":"bob"}')],
    ['the auth epoch moves', (s: Storage) => s.setItem('korvo.auth.epoch', '{"generation":2}')],
    ['the storage is cleared', (s: Storage) => s.clear()],
  ])('reloads after sync has stopped when %s', async (_label, change) => {
    otherWindowStorage().setItem('korvonote.theme', '"dark"'); // so clearing is a change
    await nextStorageEvent();
    const { steps, suspension } = watchPage();

    const seen = nextStorageEvent();
    change(otherWindowStorage());
    await seen;
    await settle();
    expect(steps).toEqual(['suspend']);

    suspension.resolve();
    await settle();
    expect(steps).toEqual(['suspend', 'reload']);
  });

  it('reloads even when stopping sync fails', async () => {
    const { steps, suspension } = watchPage();
    const seen = nextStorageEvent();
    otherWindowStorage().setItem('korvo:serviceUrl', '{}');
    await seen;
    suspension.reject(new Error('sync would not stop'));
    await settle();
    expect(steps).toEqual(['suspend', 'reload']);
  });

  it('ignores keys that do not bind the vault', async () => {
    const { steps } = watchPage();
    const seen = nextStorageEvent();
    otherWindowStorage().setItem('korvonote.theme', '"light"');
    expect((await seen).key).toBe('korvonote.theme');
    await settle();
    expect(steps).toEqual([]);
  });

  it('reloads once for a burst of binding changes', async () => {
    const { steps, suspension } = watchPage();
    const seen = nextStorageEvent();
    otherWindowStorage().setItem('korvo.auth.epoch', '{"generation":3}');
    otherWindowStorage().setItem('korvonote.user', '{"id":"carol"}');
    await seen;
    await nextStorageEvent();
    suspension.resolve();
    await settle();
    expect(steps).toEqual(['suspend', 'reload']);
  });
});
