import { describe, expect, it } from 'vitest';
import { DirectMessage } from './protocol';
import { createStatusKeySet } from './statusKeys';

const KEY = { kid: 'k1', kty: 'EC', crv: 'P-256', x: 'x1', y: 'y1' };

function serving(...answers: (() => Response)[]) {
  let calls = 0;
  const requests: [string, RequestInit | undefined][] = [];
  const fetch = async (url: string, init?: RequestInit) => {
    requests.push([url, init]);
    const answer = answers[Math.min(calls, answers.length - 1)];
    calls++;
    return answer ? answer() : new Response(null, { status: 500 });
  };
  return { fetch, calls: () => calls, requests };
}

describe('status key set', () => {
  it('is fetched once for the page, without credentials, and shared by concurrent lookups', async () => {
    const { fetch, calls, requests } = serving(() => Response.json({ keys: [KEY] }));
    const keys = createStatusKeySet(fetch, 'https://p/api');
    const found = await Promise.all([keys.find('k1'), keys.find('k1')]);
    await keys.find('k1');
    expect(found).toEqual([
      { x: 'x1', y: 'y1' },
      { x: 'x1', y: 'y1' },
    ]);
    expect(calls()).toBe(1);
    // The page may share its origin with the public service, and the sign-in cookie of
    // localhost goes to every port: only an explicit omit keeps it off this request.
    expect(requests).toEqual([
      ['https://p/api/direct/status-jwks', { credentials: 'omit', redirect: 'error' }],
    ]);
  });

  it('fetches again once for an unknown kid, and keeps only complete P-256 keys', async () => {
    const { fetch, calls } = serving(
      () => Response.json({ keys: [KEY, { kid: 'k2', kty: 'RSA', n: 'n' }] }),
      () =>
        Response.json({ keys: [KEY, { kid: 'k2', kty: 'EC', crv: 'P-256', x: 'x2', y: 'y2' }] }),
    );
    const keys = createStatusKeySet(fetch, 'https://p/api');
    await keys.find('k1');
    expect(await keys.find('k2')).toEqual({ x: 'x2', y: 'y2' });
    expect(calls()).toBe(2);
    expect(await keys.find('k3')).toBeUndefined();
    expect(calls()).toBe(3);
  });

  it('forgets a failed fetch so that the next lookup fetches again', async () => {
    const { fetch, calls } = serving(
      () => new Response(null, { status: 503 }),
      () => Response.json({ keys: 'none' }),
      () => Response.json({ keys: [KEY] }),
    );
    const keys = createStatusKeySet(fetch, 'https://p/api');
    await expect(keys.find('k1')).rejects.toThrow(DirectMessage.jwksFailed);
    await expect(keys.find('k1')).rejects.toThrow(DirectMessage.jwksInvalid);
    expect(await keys.find('k1')).toEqual({ x: 'x1', y: 'y1' });
    expect(calls()).toBe(3);
  });
});
