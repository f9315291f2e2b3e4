// The public note service's Direct control endpoints, driven over HTTPS: discovery, status,
// the key set, and the token exchange with its DPoP checks.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { InstallationKey } from '../../web/identity/installationKey';
import { createAccount, type Account } from '../note-service/noteClient';
import { accessTokenHash, makeInstallationKey, signProof } from './directClient';
import { registerNas, startNas, type NasInstance } from './nasInstance';

const api = () => `${process.env.KORVO_SERVICE_URL ?? ''}/api`;

let nas: NasInstance;
let owner: Account;
let stranger: Account;
let key: InstallationKey;

beforeAll(async () => {
  nas = await startNas();
  owner = createAccount();
  stranger = createAccount();
  registerNas(nas, owner.id);
  key = await makeInstallationKey();
});

afterAll(async () => {
  await nas?.stop();
});

async function control(
  path: string,
  token: string | null,
  init: { method?: string; body?: unknown; dpop?: string } = {},
): Promise<{ status: number; body: Record<string, unknown> }> {
  const headers: Record<string, string> = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  if (init.dpop) headers.DPoP = init.dpop;
  if (init.body !== undefined) headers['Content-Type'] = 'application/json';
  const response = await fetch(`${api()}${path}`, {
    method: init.method ?? 'GET',
    headers,
    ...(init.body === undefined ? {} : { body: JSON.stringify(init.body) }),
  });
  const text = await response.text();
  return {
    status: response.status,
    body: text ? (JSON.parse(text) as Record<string, unknown>) : {},
  };
}

async function nonceFor(account: Account, thumbprint = key.thumbprint): Promise<string> {
  const { body } = await control('/direct/token/nonce', account.token, {
    method: 'POST',
    body: { dpopJkt: thumbprint },
  });
  return body.nonce as string;
}

async function exchange(
  claims: Record<string, unknown>,
  options: { account?: Account; instanceId?: string } = {},
) {
  const account = options.account ?? owner;
  const proof = await signProof(key, 'POST', `${api()}/direct/token`, {
    ath: await accessTokenHash(account.token),
    ...claims,
  });
  return control('/direct/token', account.token, {
    method: 'POST',
    dpop: proof,
    body: {
      instanceId: options.instanceId ?? nas.id,
      scopes: ['note.read', 'note.write'],
      dpopJkt: key.thumbprint,
    },
  });
}

describe('discovery and status', () => {
  it('lists the instance to its owner only, with a status signed under the key set', async () => {
    const mine = await control('/direct/instances', owner.token);
    expect(mine.status).toBe(200);
    const [instance] = mine.body.instances as Record<string, unknown>[];
    expect(instance).toMatchObject({
      id: nas.id,
      hostname: `localhost:${nas.directPort}`,
      baseUrl: nas.baseUrl,
      status: 'ready',
      protocolVersion: 2,
      epoch: 1,
    });
    const status = String(instance?.instanceStatus).split('.');
    const header = JSON.parse(Buffer.from(status[0] ?? '', 'base64url').toString()) as {
      kid: string;
      typ: string;
    };
    expect(header.typ).toBe('korvo-direct-status+jwt');
    const keys = await control('/direct/status-jwks', null);
    expect((keys.body.keys as { kid: string }[]).map((jwk) => jwk.kid)).toContain(header.kid);

    expect((await control('/direct/instances', stranger.token)).body.instances).toEqual([]);
    expect((await control(`/direct/instances/${nas.id}/status`, stranger.token)).status).toBe(404);
    expect((await control('/direct/instances', null)).status).toBe(401);
  });

  it('reports the epoch, which registering again moves on', async () => {
    const before = await control(`/direct/instances/${nas.id}/status`, owner.token);
    expect(before.body).toMatchObject({ epoch: 1, active: true });
    expect(registerNas(nas, owner.id)).toBe(2);
    const after = await control(`/direct/instances/${nas.id}/status`, owner.token);
    expect(after.body).toMatchObject({ epoch: 2, active: true });
  });
});

describe('token exchange', () => {
  it('gives a DPoP-bound token for the owner', async () => {
    const { status, body } = await exchange({ nonce: await nonceFor(owner) });
    expect(status).toBe(200);
    expect(body.tokenType).toBe('DPoP');
    const claims = JSON.parse(
      Buffer.from(String(body.accessToken).split('.')[1] ?? '', 'base64url').toString(),
    ) as { sub: string; cnf: { jkt: string } };
    expect(claims.sub).toBe(owner.id);
    expect(claims.cnf.jkt).toBe(key.thumbprint);
  });

  it.each([
    ['no nonce', async () => ({ claims: {} })],
    ['a made-up nonce', async () => ({ claims: { nonce: 'made-up' } })],
    [
      'a nonce for another key',
      async () => ({ claims: { nonce: await nonceFor(owner, 'other-jkt') } }),
    ],
    ['a nonce of another account', async () => ({ claims: { nonce: await nonceFor(stranger) } })],
    [
      'an iat 301 s old',
      async () => ({
        claims: { nonce: await nonceFor(owner), iat: Math.floor(Date.now() / 1000) - 301 },
      }),
    ],
    [
      'an iat 301 s ahead',
      async () => ({
        claims: { nonce: await nonceFor(owner), iat: Math.floor(Date.now() / 1000) + 301 },
      }),
    ],
    [
      'an ath of another token',
      async () => ({ claims: { nonce: await nonceFor(owner), ath: 'x' } }),
    ],
    ['another method', async () => ({ claims: { nonce: await nonceFor(owner), htm: 'GET' } })],
    [
      'another URL',
      async () => ({
        claims: { nonce: await nonceFor(owner), htu: 'https://elsewhere.test/c/api/direct/token' },
      }),
    ],
  ])('refuses a proof with %s', async (_label, make) => {
    const { claims } = await make();
    const { status } = await exchange(claims);
    expect(status).toBe(400);
  });

  it('spends a nonce on its first use and refuses a proof id seen before', async () => {
    const nonce = await nonceFor(owner);
    const jti = crypto.randomUUID();
    expect((await exchange({ nonce, jti })).status).toBe(200);
    expect((await exchange({ nonce })).status).toBe(400);
    expect((await exchange({ nonce: await nonceFor(owner), jti })).status).toBe(400);
  });

  it('refuses an instance the caller does not own', async () => {
    const { status } = await exchange({ nonce: await nonceFor(stranger) }, { account: stranger });
    expect(status).toBe(404);
  });
});
