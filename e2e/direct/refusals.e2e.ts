// The web client's refusals against NAS instances that break the protocol on purpose (the
// note service's test build, --direct-fault), each with its fixed message.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DirectFetch } from '../../web/service/requestEnv';
import { createAccount, type Account } from '../note-service/noteClient';
import { makeInstallationKey, nodeDirectFetch } from './directClient';
import {
  faultyNoteBin,
  registerNas,
  startFaultyPublicService,
  startNas,
  type NasInstance,
  type PublicService,
} from './nasInstance';

const FAULTS = [
  'wrong-version',
  'wrong-key-id',
  'bad-signature',
  'tampered-accept',
  'out-of-order',
  'chunk-index',
  'bad-ciphertext',
  'close-mid-response',
  'slow-response',
] as const;
type Fault = (typeof FAULTS)[number];

const instances = new Map<Fault, NasInstance>();
let account: Account;
let direct: DirectFetch;

beforeAll(async () => {
  account = createAccount();
  for (const fault of FAULTS) {
    const nas = await startNas(['--direct-fault', fault], faultyNoteBin());
    registerNas(nas, account.id, fault);
    instances.set(fault, nas);
  }
  direct = nodeDirectFetch(await makeInstallationKey());
});

afterAll(async () => {
  await Promise.all([...instances.values()].map((nas) => nas.stop()));
});

function send(fault: Fault, init: RequestInit = {}): Promise<Response> {
  const nas = instances.get(fault);
  if (!nas) throw new Error(`no NAS for ${fault}`);
  return direct(`${nas.baseUrl}/api/notebooks`, init, account.id, account.token, nas.baseUrl);
}

describe('a NAS that breaks the protocol', () => {
  it.each([
    ['wrong-version', 'Direct ServerHello does not match the registered NAS identity.'],
    ['wrong-key-id', 'Direct ServerHello does not match the registered NAS identity.'],
    ['bad-signature', 'The NAS handshake signature is invalid.'],
    ['tampered-accept', 'The NAS session acceptance signature is invalid.'],
    ['out-of-order', 'Direct response routing or sequence is invalid.'],
    ['chunk-index', 'Direct response chunks are out of order.'],
  ] as const)('%s is refused with "%s"', async (fault, message) => {
    await expect(send(fault).then((response) => response.text())).rejects.toThrow(message);
  });

  it('a response head that does not decrypt fails with the platform error', async () => {
    await expect(send('bad-ciphertext')).rejects.toMatchObject({ name: 'OperationError' });
  });

  it('a session closed mid-response errors the body', async () => {
    const response = await send('close-mid-response');
    await expect(response.text()).rejects.toThrow('Direct session closed.');
  });

  it('an abort by the caller ends the request', async () => {
    const controller = new AbortController();
    setTimeout(() => controller.abort(), 500);
    await expect(send('slow-response', { signal: controller.signal })).rejects.toThrow(
      'Direct request was aborted.',
    );
  });

  it('a new epoch during a request closes the session at the next status check', async () => {
    const nas = instances.get('slow-response');
    if (!nas) throw new Error('no NAS');
    const pending = send('slow-response');
    setTimeout(() => registerNas(nas, account.id, 'slow-response'), 1000);
    await expect(pending).rejects.toThrow('Direct session closed.');
  }, 30_000);
});

describe('instance statuses the client must refuse, signed by a real public service', () => {
  const started: { stop(): Promise<void> }[] = [];
  afterAll(async () => {
    await Promise.all(started.map((service) => service.stop()));
  });

  // A public service whose statuses are spoiled, and a NAS registered there.
  async function boundTo(
    fault: string,
  ): Promise<{ service: PublicService; request(): Promise<Response> }> {
    const service = await startFaultyPublicService(fault);
    started.push(service);
    const nas = await startNas([], undefined, service.api);
    started.push(nas);
    // Discovery asks the page's own public service; the token and the status come from the
    // faulty one. The same epoch at both, so only the spoiled status can differ.
    expect(registerNas(nas, account.id, fault, service.data)).toBe(
      registerNas(nas, account.id, fault),
    );
    const client = nodeDirectFetch(await makeInstallationKey(), undefined, service.api);
    return {
      service,
      request: () =>
        client(`${nas.baseUrl}/api/notebooks`, {}, account.id, account.token, nas.baseUrl),
    };
  }

  it.each([
    ['status-expired', 'Direct instance status does not match the selected NAS.'],
    ['status-wrong-audience', 'Direct instance status does not match the selected NAS.'],
  ] as const)('%s is refused with "%s"', async (fault, message) => {
    await expect((await boundTo(fault)).request()).rejects.toThrow(message);
  });

  it('an unknown kid is refused after exactly one fetch of the key set again', async () => {
    const { service, request } = await boundTo('status-unknown-kid');
    await expect(request()).rejects.toThrow('Direct instance status signature is invalid.');
    expect(service.paths().filter((path) => path === '/c/api/direct/status-jwks')).toHaveLength(2);
  });
});
