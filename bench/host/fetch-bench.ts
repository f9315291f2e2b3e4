/**
 * The desktop host's HTTP client (`window.__KORVO_HOST__.http`, what hostFetch uses) beside the
 * webview's own fetch: a 50 MB download of an upload from a note service and 1,000 small
 * requests (GET /c/api/health). The host client runs in the host's page; the webview's fetch
 * runs in the baseline window (a bare WebKitGTK webview, build/bench/empty_window) on a page of
 * the note service's own origin, so that it needs no CORS answer the service does not give.
 * Needs the local services (scripts/with-services.sh), the test build of the host and the
 * baseline window. Figures: median of a few alternating rounds, and the ratio of the two.
 */
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';

import { startDesktop } from '../../e2e/desktop/host';
import { createAccount } from '../../e2e/sync/services';
import { median } from '../median';

const caFile = process.env.KORVO_CA_FILE ?? '';
const caDir = dirname(caFile);
const ROUNDS = 3;
const SMALL = 1000;
const LARGE = 50 << 20;
const baselineBinary = resolve(process.env.KORVO_BASELINE_BINARY ?? 'build/bench/empty_window');

async function freePort(): Promise<number> {
  const probe = createServer();
  await new Promise<void>((done) => probe.listen(0, '127.0.0.1', done));
  const { port } = probe.address() as AddressInfo;
  await new Promise((done) => probe.close(done));
  return port;
}

/**
 * A note service of its own, beside the one the services script started, whose upload limit
 * takes a 50 MB image: the same binary and authority, a scratch data folder.
 */
async function startNoteService(): Promise<{ origin: string; stop: () => void }> {
  const data = mkdtempSync(join(tmpdir(), 'korvo-fetch-bench-'));
  const port = await freePort();
  const child = spawn(
    process.env.KORVO_NOTE_BIN ?? 'build/services/note/korvo-note',
    [
      'serve',
      ...['--port', String(port), '--data', data],
      ...['--cert', join(caDir, 'localhost.pem'), '--key', join(caDir, 'localhost.key')],
      ...['--ca', caFile, '--authority', process.env.KORVO_AUTHORITY_URL ?? ''],
      ...['--web-root', 'build/web', '--upload-limit', String(64 << 20)],
    ],
    { stdio: 'ignore' },
  );
  const origin = `https://localhost:${port}`;
  for (let i = 0; ; i++) {
    const health = await fetch(`${origin}/c/api/health`).catch(() => null);
    if (health?.ok) break;
    if (i === 100) throw new Error("the benchmark's note service did not start");
    await new Promise((done) => setTimeout(done, 100));
  }
  return {
    origin,
    stop: () => {
      child.kill();
      rmSync(data, { recursive: true, force: true });
    },
  };
}

/** Uploads 50 MB as an image (a PNG signature, then bytes) and returns its address. */
async function uploadLarge(origin: string, token: string): Promise<string> {
  const bytes = randomBytes(LARGE);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(bytes);
  const form = new FormData();
  form.append('file', new Blob([bytes], { type: 'image/png' }), 'large.png');
  const response = await fetch(`${origin}/c/api/upload`, {
    method: 'POST',
    headers: { authorization: `Bearer ${token}` },
    body: form,
  });
  if (!response.ok) throw new Error(`upload failed: ${response.status} ${await response.text()}`);
  const { url } = (await response.json()) as { url: string };
  return new URL(url, `${origin}/c/api/`).href;
}

// Each returns elapsed milliseconds and bytes read, or { error }.
const PAGE = `
  const viaHost = async (url, token) => {
    const http = window.__KORVO_HOST__.http;
    const headers = [['accept', '*/*']];
    if (token) headers.push(['authorization', 'Bearer ' + token]);
    const id = await http.open({ method: 'GET', url, headers, body: null, maxRedirections: 0 });
    const head = await http.send(id);
    let bytes = 0;
    for (;;) {
      const { chunk, done } = await http.read(head.bodyId);
      bytes += chunk.byteLength;
      if (done) break;
    }
    return bytes;
  };
  const viaWebview = async (url, token) => {
    const headers = { accept: '*/*' };
    if (token) headers.authorization = 'Bearer ' + token;
    const response = await fetch(url, { headers });
    const reader = response.body.getReader();
    let bytes = 0;
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      bytes += value.byteLength;
    }
    return bytes;
  };
  const timed = async (get, url, token, times) => {
    try {
      const start = performance.now();
      let bytes = 0;
      for (let i = 0; i < times; i++) bytes += await get(url, token);
      return { ms: performance.now() - start, bytes };
    } catch (error) {
      return { error: String((error && error.message) || error) };
    }
  };
`;

type Timing = { ms: number; bytes: number } | { error: string };

async function main(): Promise<void> {
  const service = await startNoteService();
  const desktop = await startDesktop();
  desktop.env.KORVO_CA_FILE = caFile;
  desktop.env.KORVO_TRUSTED_CERTIFICATE = join(caDir, 'localhost.pem');
  const figures: Record<string, unknown> = {};
  try {
    const { token } = createAccount();
    const large = await uploadLarge(service.origin, token);
    const health = `${service.origin}/c/api/health`;
    const host = await desktop.launch();
    await host.ready();
    const baseline = await desktop.launch(baselineBinary);
    await baseline.navigate(health);
    const measure = (client: 'viaHost' | 'viaWebview', url: string, times: number) =>
      (client === 'viaHost' ? host : baseline).executeAsync<Timing>(
        `const done = arguments[arguments.length - 1];
         ${PAGE}
         timed(${client}, arguments[0], arguments[1], arguments[2]).then(done);`,
        url,
        times === 1 ? token : '',
        times,
      );
    const summarise = (name: string, times: number, runs: Record<string, Timing[]>) => {
      const summary: Record<string, unknown> = {};
      for (const [client, timings] of Object.entries(runs)) {
        const failed = timings.find((t): t is { error: string } => 'error' in t);
        if (failed) {
          summary[client] = { error: failed.error };
          continue;
        }
        const ok = timings as { ms: number; bytes: number }[];
        const ms = median(ok.map((t) => t.ms));
        summary[client] = {
          medianMs: Math.round(ms),
          ...(times === 1
            ? { mbPerSecond: +((ok[0]?.bytes ?? 0) / 1e6 / (ms / 1000)).toFixed(1) }
            : { perRequestMs: +(ms / times).toFixed(2) }),
        };
      }
      const hostFigure = summary.host as { medianMs?: number };
      const webview = summary.webview as { medianMs?: number };
      if (hostFigure.medianMs && webview.medianMs) {
        summary.ratioToWebview = +(hostFigure.medianMs / webview.medianMs).toFixed(2);
      }
      figures[name] = summary;
      console.log(`host fetch: ${name}: ${JSON.stringify(summary)}`);
    };

    const download: Record<string, Timing[]> = { host: [], webview: [] };
    const small: Record<string, Timing[]> = { host: [], webview: [] };
    // Alternating rounds, so that both clients see the same machine load.
    for (let round = 0; round < ROUNDS; round++) {
      download.host?.push(await measure('viaHost', large, 1));
      download.webview?.push(await measure('viaWebview', large, 1));
      small.host?.push(await measure('viaHost', health, SMALL));
      small.webview?.push(await measure('viaWebview', health, SMALL));
    }
    summarise('download 50 MB', 1, download);
    summarise(`${SMALL} x GET /api/health`, SMALL, small);
  } finally {
    await desktop.stop();
    service.stop();
  }
  mkdirSync('build/bench', { recursive: true });
  writeFileSync('build/bench/host-fetch.json', `${JSON.stringify(figures, null, 2)}\n`);
}

await main();
