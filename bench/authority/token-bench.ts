// Token endpoint throughput on loopback against the running local authority:
//   - issuance: a signed-in browser's authorize request (consent remembered, so it answers
//     with a code at once) followed by the code exchange with PKCE and a DPoP proof;
//   - refresh: refresh-token grants narrowed to the note scopes, each with a fresh proof,
//     over several independent grants at once (each grant's tokens rotate, so one grant
//     is a sequential chain);
//   - the same refreshes while 4 clients post wrong passwords to the sign-in form, in slices
//     that take turns with quiet ones.
// Reports requests per second and p50/p99 latency, and the server's own CPU time per request
// (client and server share the machine, so that figure says what the server alone could do)
// beside the load generator's.
// Run through bench/run.sh under scripts/with-services.sh.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';

import {
  Browser,
  admin,
  authorizeUrl,
  dpopProof,
  exchangeCode,
  follow,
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
  serverCpuMsPerRequest: number | null;
  /** This process's own CPU per request: the load generator shares the machine. */
  clientCpuMsPerRequest: number;
}

const clockTicksPerSecond = 100;

/** User + system CPU time of the authority process in milliseconds, when it can be read. */
function serverCpuMs(): number | null {
  try {
    const pid = readFileSync(`${process.env.KORVO_RUN_DIR ?? ''}/authority.pid`, 'utf8').trim();
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return ((Number(fields[11]) + Number(fields[12])) * 1000) / clockTicksPerSecond;
  } catch {
    return null;
  }
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))] ?? 0;
}

/** What one measuring window saw, before it is summed up with others. */
interface Sample {
  latencies: number[];
  seconds: number;
  serverCpuMs: number | null;
  clientCpuMs: number;
}

/**
 * Runs `workers` loops of `step` for `duration` seconds; each step returns its latency.
 */
async function sample(workers: (() => Promise<number>)[], duration = seconds): Promise<Sample> {
  const latencies: number[] = [];
  const cpuBefore = serverCpuMs();
  const clientBefore = process.cpuUsage();
  const start = performance.now();
  const end = start + duration * 1000;
  await Promise.all(
    workers.map(async (step) => {
      while (performance.now() < end) latencies.push(await step());
    }),
  );
  const elapsed = (performance.now() - start) / 1000;
  const cpuAfter = serverCpuMs();
  const client = process.cpuUsage(clientBefore);
  return {
    latencies,
    seconds: elapsed,
    serverCpuMs: cpuBefore === null || cpuAfter === null ? null : cpuAfter - cpuBefore,
    clientCpuMs: (client.user + client.system) / 1000,
  };
}

/** The figures of one or more windows taken together; each step made `requestsPerStep` requests. */
function figures(samples: Sample[], requestsPerStep = 1): Figures {
  const latencies = samples.flatMap((each) => each.latencies).sort((a, b) => a - b);
  const elapsed = samples.reduce((sum, each) => sum + each.seconds, 0);
  const requests = latencies.length * requestsPerStep;
  const serverCpu = samples.every((each) => each.serverCpuMs !== null)
    ? samples.reduce((sum, each) => sum + (each.serverCpuMs ?? 0), 0)
    : null;
  const clientCpu = samples.reduce((sum, each) => sum + each.clientCpuMs, 0);
  return {
    requests: latencies.length,
    perSecond: Math.round(latencies.length / elapsed),
    p50Ms: Number(percentile(latencies, 50).toFixed(2)),
    p99Ms: Number(percentile(latencies, 99).toFixed(2)),
    serverCpuMsPerRequest: serverCpu === null ? null : Number((serverCpu / requests).toFixed(3)),
    clientCpuMsPerRequest: Number((clientCpu / requests).toFixed(3)),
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
    const reply = await exchangeCode(code, verifier, await dpopProof(key));
    if (reply.status !== 200)
      throw new Error(`code exchange failed: ${JSON.stringify(reply.body)}`);
    return performance.now() - started;
  };
}

async function refreshWorker(browser: Browser, key: ProofKey) {
  const { verifier, challenge } = pkcePair();
  const redirect = await browser.request(authorizeUrl({ challenge }));
  const code = new URL(redirect.headers.get('Location') ?? '').searchParams.get('code') ?? '';
  const first = await exchangeCode(code, verifier, await dpopProof(key));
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
const issuance = figures([await sample(workers)], 2);
const refreshers = await Promise.all(
  Array.from({ length: concurrency }, () => refreshWorker(browser, key)),
);
const refresh = figures([await sample(refreshers)]);

// Four clients post wrong passwords to the sign-in form as fast as they are answered (401,
// then 429 once the limits bite) until `stop.done`.
async function hammerSignIn(stop: { done: boolean }, statuses: Record<number, number>) {
  await Promise.all(
    Array.from({ length: 4 }, async () => {
      const hammer = new Browser();
      const start = await hammer.request(authorizeUrl({ challenge: pkcePair().challenge }));
      const form = await ((await follow(hammer, start)) as Response).text();
      while (!stop.done) {
        const reply = await hammer.submit(form, { email, password: 'not the password' });
        await reply.arrayBuffer();
        statuses[reply.status] = (statuses[reply.status] ?? 0) + 1;
      }
    }),
  );
}

// The refresh rate with and without the hammering, in slices that take turns, so that
// whatever else the machine does in those seconds weighs on both alike. The limits allow a
// first burst of password checks; the figures are for the steady state after it.
const signInAnswers: Record<number, number> = {};
const warmUp = { done: false };
const warming = hammerSignIn(warmUp, signInAnswers);
await new Promise((resolve) => setTimeout(resolve, 4000));
warmUp.done = true;
await warming;
const slices = 4;
const quietSlices: Sample[] = [];
const hammeredSlices: Sample[] = [];
for (let slice = 0; slice < slices; slice++) {
  quietSlices.push(await sample(refreshers, seconds / slices));
  const stop = { done: false };
  const hammering = hammerSignIn(stop, signInAnswers);
  hammeredSlices.push(await sample(refreshers, seconds / slices));
  stop.done = true;
  await hammering;
}
const refreshBesideSignIn = figures(quietSlices);
const refreshUnderSignIn = figures(hammeredSlices);

const result = {
  concurrency,
  seconds,
  issuance,
  refresh,
  refreshBesideSignIn,
  refreshUnderSignIn,
  signInAnswers,
};
console.log('authority token endpoint (loopback, TLS, keep-alive)');
const line = (label: string, f: Figures) =>
  console.log(
    `  ${label.padEnd(38)}${f.perSecond}/s, p50 ${f.p50Ms} ms, p99 ${f.p99Ms} ms, ` +
      `server CPU ${f.serverCpuMsPerRequest ?? '?'} ms/request, ` +
      `load generator ${f.clientCpuMsPerRequest} ms/request`,
  );
line('issuance (authorize + code exchange):', issuance);
line('refresh:', refresh);
line('refresh, slices between the sign-ins:', refreshBesideSignIn);
line('refresh while 4 clients post sign-ins:', refreshUnderSignIn);
console.log(
  `  sign-in answers: ${JSON.stringify(signInAnswers)}; refresh kept ` +
    `${Math.round((refreshUnderSignIn.perSecond / refreshBesideSignIn.perSecond) * 100)}% ` +
    'of the rate in the quiet slices between',
);
mkdirSync('build/bench', { recursive: true });
writeFileSync('build/bench/authority.json', `${JSON.stringify(result, null, 2)}\n`);
