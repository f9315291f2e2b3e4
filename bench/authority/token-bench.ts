// Token endpoint throughput on loopback against the running local authority:
//   - issuance: a signed-in browser's authorize request (consent remembered, so it answers
//     with a code at once) followed by the code exchange with PKCE and a DPoP proof;
//   - refresh: refresh-token grants narrowed to the note scopes, each with a fresh proof,
//     over several independent grants at once (each grant's tokens rotate, so one grant
//     is a sequential chain).
// Reports requests per second and p50/p99 latency. Run through bench/run.sh under
// scripts/with-services.sh.
import { mkdirSync, writeFileSync } from 'node:fs';

import {
  Browser,
  admin,
  authorizeUrl,
  desktopRedirect,
  dpopProof,
  newProofKey,
  noteScopes,
  pkcePair,
  postToken,
  signInThroughPages,
  uniqueEmail,
  type ProofKey,
} from '../../e2e/authority/oauth-client';

const seconds = Number(process.env.KORVO_BENCH_SECONDS ?? 5);
const concurrency = Number(process.env.KORVO_BENCH_CONCURRENCY ?? 8);

interface Figures {
  requests: number;
  perSecond: number;
  p50Ms: number;
  p99Ms: number;
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))] ?? 0;
}

/** Runs `workers` loops of `step` for the configured time; each step returns its latency. */
async function measure(workers: (() => Promise<number>)[]): Promise<Figures> {
  const latencies: number[] = [];
  const end = performance.now() + seconds * 1000;
  const start = performance.now();
  await Promise.all(
    workers.map(async (step) => {
      while (performance.now() < end) latencies.push(await step());
    }),
  );
  const elapsed = (performance.now() - start) / 1000;
  latencies.sort((a, b) => a - b);
  return {
    requests: latencies.length,
    perSecond: Math.round(latencies.length / elapsed),
    p50Ms: Number(percentile(latencies, 50).toFixed(2)),
    p99Ms: Number(percentile(latencies, 99).toFixed(2)),
  };
}

async function signedInBrowser(email: string, password: string): Promise<Browser> {
  const browser = new Browser();
  await signInThroughPages(
    browser,
    { challenge: pkcePair().challenge },
    {
      email,
      password,
      existing: true,
    },
  );
  return browser;
}

function issuanceWorker(browser: Browser, key: ProofKey) {
  return async () => {
    const { verifier, challenge } = pkcePair();
    const started = performance.now();
    const redirect = await browser.request(authorizeUrl({ challenge }));
    const code = new URL(redirect.headers.get('Location') ?? '').searchParams.get('code') ?? '';
    const reply = await postToken(
      {
        grant_type: 'authorization_code',
        code,
        redirect_uri: desktopRedirect,
        client_id: 'note-linux',
        code_verifier: verifier,
      },
      await dpopProof(key),
    );
    if (reply.status !== 200)
      throw new Error(`code exchange failed: ${JSON.stringify(reply.body)}`);
    return performance.now() - started;
  };
}

async function refreshWorker(browser: Browser, key: ProofKey) {
  const { verifier, challenge } = pkcePair();
  const redirect = await browser.request(authorizeUrl({ challenge }));
  const code = new URL(redirect.headers.get('Location') ?? '').searchParams.get('code') ?? '';
  const first = await postToken(
    {
      grant_type: 'authorization_code',
      code,
      redirect_uri: desktopRedirect,
      client_id: 'note-linux',
      code_verifier: verifier,
    },
    await dpopProof(key),
  );
  let refreshToken = String(first.body.refresh_token);
  return async () => {
    const proof = await dpopProof(key);
    const started = performance.now();
    const reply = await postToken(
      {
        grant_type: 'refresh_token',
        refresh_token: refreshToken,
        client_id: 'note-linux',
        scope: noteScopes,
      },
      proof,
    );
    if (reply.status !== 200) throw new Error(`refresh failed: ${JSON.stringify(reply.body)}`);
    refreshToken = String(reply.body.refresh_token);
    return performance.now() - started;
  };
}

const email = uniqueEmail();
admin('user', 'create', '--email', email, '--password', 'benchmark password');
const browser = await signedInBrowser(email, 'benchmark password');
const key = await newProofKey();

const workers = Array.from({ length: concurrency }, () => issuanceWorker(browser, key));
const issuance = await measure(workers);
const refresh = await measure(
  await Promise.all(Array.from({ length: concurrency }, () => refreshWorker(browser, key))),
);

const result = { concurrency, seconds, issuance, refresh };
console.log('authority token endpoint (loopback, TLS, keep-alive)');
console.log(
  `  issuance (authorize + code exchange): ${issuance.perSecond}/s, p50 ${issuance.p50Ms} ms, p99 ${issuance.p99Ms} ms`,
);
console.log(
  `  refresh:                              ${refresh.perSecond}/s, p50 ${refresh.p50Ms} ms, p99 ${refresh.p99Ms} ms`,
);
mkdirSync('build/bench', { recursive: true });
writeFileSync('build/bench/authority.json', `${JSON.stringify(result, null, 2)}\n`);
