// The installation key in the real desktop host: a non-extractable key kept in WebKitGTK's
// IndexedDB must come back after the host restarts, still unexportable and still signing.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startDesktop, type Desktop } from '../desktop/host';
import { harnessScript } from './harnessBuild';

interface KeyFacts {
  thumbprint?: string;
  extractable?: boolean;
  usages?: string[];
  proofVerifies?: boolean;
  error?: string;
}

// Runs the identity modules in the host's page and reports on its installation key.
const INSPECT_KEY = `
const [code, done] = arguments;
const script = document.createElement('script');
script.type = 'module';
script.textContent = code;
document.head.append(script);
const inspect = async () => {
  const { getInstallationKey, createDpopProof } = window.identity;
  const key = await getInstallationKey();
  const proof = await createDpopProof('POST', 'https://authority.test/connect/token');
  const [header, claims, signature] = proof.split('.');
  const bytes = (text) => Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
  const verifier = await crypto.subtle.importKey('jwk', key.publicJwk, { name: 'ECDSA', namedCurve: 'P-256' }, false, ['verify']);
  const proofVerifies = await crypto.subtle.verify({ name: 'ECDSA', hash: 'SHA-256' }, verifier, bytes(signature), new TextEncoder().encode(header + '.' + claims));
  return { thumbprint: key.thumbprint, extractable: key.privateKey.extractable, usages: key.privateKey.usages, proofVerifies };
};
const wait = () => (window.identity ? inspect().then(done, (error) => done({ error: String(error) })) : setTimeout(wait, 50));
wait();
`;

let desktop: Desktop;
let harness: string;

beforeAll(async () => {
  harness = await harnessScript();
  desktop = await startDesktop();
});

afterAll(async () => {
  await desktop?.stop();
});

async function keyInFreshHost(): Promise<KeyFacts> {
  const app = await desktop.launch();
  try {
    await app.ready();
    return await app.executeAsync<KeyFacts>(INSPECT_KEY, harness);
  } finally {
    await app.quit();
  }
}

it('keeps the non-extractable installation key across a restart of the host', async () => {
  const first = await keyInFreshHost();
  expect(first).toMatchObject({ extractable: false, usages: ['sign'], proofVerifies: true });
  const second = await keyInFreshHost();
  expect(second).toEqual(first);
});
