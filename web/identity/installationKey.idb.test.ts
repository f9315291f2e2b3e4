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

  it('still makes a key without IndexedDB, for this page only', async () => {
    const first = await loadInstallationKey(undefined);
    const second = await loadInstallationKey(undefined);
    expect(first.privateKey.usages).toEqual(['sign']);
    expect(second.thumbprint).not.toBe(first.thumbprint);
  });
});
