import { describe, expect, it } from 'vitest';
import { getInstallationKey, jwkThumbprint, loadInstallationKey } from './installationKey';

describe('installation key', () => {
  it('keeps one non-extractable signing key across loads and hands the page one result', async () => {
    const first = getInstallationKey();
    expect(getInstallationKey()).toBe(first);
    const key = await first;

    expect(key.privateKey.extractable).toBe(false);
    expect(key.privateKey.usages).toEqual(['sign']);
    await expect(crypto.subtle.exportKey('jwk', key.privateKey)).rejects.toThrow();
    expect(Object.keys(key.publicJwk)).toEqual(['kty', 'crv', 'x', 'y']);
    expect(key.thumbprint).toBe(await jwkThumbprint(key.publicJwk));

    // A later page load reads the same record back.
    const reloaded = await loadInstallationKey(indexedDB);
    expect(reloaded.thumbprint).toBe(key.thumbprint);
    expect(reloaded.privateKey.extractable).toBe(false);
  });

  it('gives two pages creating the key at once the one key that was stored', async () => {
    await new Promise((resolve, reject) => {
      const request = indexedDB.deleteDatabase('korvo-note-security');
      request.onsuccess = resolve;
      request.onerror = () => reject(request.error);
    });
    const [first, second] = await Promise.all([
      loadInstallationKey(indexedDB),
      loadInstallationKey(indexedDB),
    ]);
    expect(second.thumbprint).toBe(first.thumbprint);
    expect((await loadInstallationKey(indexedDB)).thumbprint).toBe(first.thumbprint);
  });

  it('still makes a key without IndexedDB, for this page only', async () => {
    const first = await loadInstallationKey(undefined);
    const second = await loadInstallationKey(undefined);
    expect(first.privateKey.usages).toEqual(['sign']);
    expect(second.thumbprint).not.toBe(first.thumbprint);
  });
});
