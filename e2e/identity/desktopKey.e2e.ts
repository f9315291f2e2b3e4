// The installation key in the real desktop host: a non-extractable key kept in WebKitGTK's
// IndexedDB must come back after the host restarts, still unexportable and still signing.
// The host is run directly, not under WebDriver, whose webview keeps no data past the run.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startDesktop, type Desktop } from '../desktop/host';
import { runPageScript } from '../desktop/pageScript';
import { harnessScript } from './harnessBuild';

interface KeyFacts {
  thumbprint?: string;
  extractable?: boolean;
  usages?: string[];
  proofVerifies?: boolean;
  error?: string;
}

// Loads the identity modules into the host's page and reports on its installation key.
const inspectKey = (harness: string): string => `
const script = document.createElement('script');
script.type = 'module';
script.textContent = ${JSON.stringify(harness)};
document.head.append(script);
while (!window.identity) await new Promise((done) => setTimeout(done, 50));
const { getInstallationKey, createDpopProof } = window.identity;
const key = await getInstallationKey();
const proof = await createDpopProof('POST', 'https://authority.test/connect/token');
const [header, claims, signature] = proof.split('.');
const bytes = (text) => Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
const verifier = await crypto.subtle.importKey('jwk', key.publicJwk, { name: 'ECDSA', namedCurve: 'P-256' }, false, ['verify']);
const proofVerifies = await crypto.subtle.verify({ name: 'ECDSA', hash: 'SHA-256' }, verifier, bytes(signature), new TextEncoder().encode(header + '.' + claims));
return { thumbprint: key.thumbprint, extractable: key.privateKey.extractable, usages: key.privateKey.usages, proofVerifies };
`;

let desktop: Desktop;
let script: string;

beforeAll(async () => {
  script = inspectKey(await harnessScript());
  desktop = await startDesktop();
});

afterAll(async () => {
  await desktop?.stop();
});

it('keeps the non-extractable installation key across a restart of the host', async () => {
  const first = await runPageScript<KeyFacts>(desktop, script);
  expect(first).toMatchObject({
    thumbprint: expect.any(String),
    extractable: false,
    usages: ['sign'],
    proofVerifies: true,
  });
  const second = await runPageScript<KeyFacts>(desktop, script);
  expect(second).toEqual(first);
});
