import { afterEach, expect, it, vi } from 'vitest';
import { accountTokenFetch } from './accountTokenFetch';
import { base64urlDecodeText } from './base64url';

afterEach(() => vi.unstubAllGlobals());

it.each([
  ['https://auth.test/connect/token', true],
  ['https://auth.test/connect/token?x=1', true],
  ['https://auth.test/connect/token/', false],
  ['https://auth.test/base/connect/token', false],
  ['https://auth.test/connect/authorize', false],
])('sends %s with a proof: %s, and never follows redirects', async (url, proved) => {
  const sent: RequestInit[] = [];
  vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
    sent.push(init);
    return new Response('{}');
  });
  await accountTokenFetch(url, { method: 'POST', headers: { 'Content-Type': 'x' }, body: 'a=b' });

  const [init] = sent;
  const headers = new Headers(init?.headers);
  expect(init?.redirect).toBe('error');
  expect(headers.get('Content-Type')).toBe('x');
  expect(headers.has('DPoP')).toBe(proved);
  if (proved) {
    const claims = JSON.parse(
      base64urlDecodeText(headers.get('DPoP')?.split('.')[1] ?? ''),
    ) as object;
    expect(claims).toMatchObject({ htm: 'POST', htu: 'https://auth.test/connect/token' });
    expect(Object.keys(claims)).toEqual(['jti', 'htm', 'htu', 'iat']);
  }
});
