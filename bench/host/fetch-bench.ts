/**
 * The desktop host's HTTP client (`window.__KORVO_HOST__.http`, what hostFetch uses) beside the
 * webview's own fetch, in one host page: a 50 MB download and 1,000 small requests
 * (GET /c/api/health). Needs the local services (scripts/with-services.sh) and the test build of
 * the host. Figures: median of a few rounds, and the host client's ratio to the webview's fetch.
 */
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import { dirname, join } from 'node:path';

import { startDesktop } from '../../e2e/desktop/host';

const serviceUrl = process.env.KORVO_SERVICE_URL ?? 'https://localhost:7444/c';
const caFile = process.env.KORVO_CA_FILE ?? '';
const ROUNDS = 3;
const SMALL = 1000;
const LARGE = 50 << 20;

// The note service has no 50 MB resource without an upload first, so the large body comes from
// a local https server with the local CA's certificate, as the host HTTP end-to-end test does.
function startLargeServer(): Promise<{ url: string; close: () => void }> {
  const caDir = dirname(caFile);
  const block = Buffer.alloc(64 << 10, 7);
  const server = createServer(
    {
      key: readFileSync(join(caDir, 'localhost.key')),
      cert: readFileSync(join(caDir, 'localhost.pem')),
    },
    (_request, response) => {
      response.writeHead(200, {
        'content-type': 'application/octet-stream',
        'content-length': String(LARGE),
        'access-control-allow-origin': '*',
      });
      let sent = 0;
      const write = () => {
        while (sent < LARGE && !response.destroyed) {
          sent += block.length;
          if (!response.write(block)) return void response.once('drain', write);
        }
        response.end();
      };
      write();
    },
  );
  return new Promise((done) =>
    server.listen(0, '127.0.0.1', () =>
      done({
        url: `https://localhost:${(server.address() as AddressInfo).port}/large`,
        close: () => server.close(),
      }),
    ),
  );
}

// Each returns elapsed milliseconds and bytes read, or { error }.
const PAGE = `
  const http = window.__KORVO_HOST__.http;
  const viaHost = async (url) => {
    const id = await http.open({ method: 'GET', url, headers: [['accept', '*/*']], body: null,
                                 maxRedirections: 0 });
    const head = await http.send(id);
    let bytes = 0;
    for (;;) {
      const { chunk, done } = await http.read(head.bodyId);
      bytes += chunk.byteLength;
      if (done) break;
    }
    return bytes;
  };
  const viaWebview = async (url) => {
    const response = await fetch(url, { headers: { accept: '*/*' } });
    const reader = response.body.getReader();
    let bytes = 0;
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      bytes += value.byteLength;
    }
    return bytes;
  };
  const timed = async (get, url, times) => {
    try {
      const start = performance.now();
      let bytes = 0;
      for (let i = 0; i < times; i++) bytes += await get(url);
      return { ms: performance.now() - start, bytes };
    } catch (error) {
      return { error: String((error && error.message) || error) };
    }
  };
`;

type Timing = { ms: number; bytes: number } | { error: string };

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1] ?? NaN;

async function main(): Promise<void> {
  const large = await startLargeServer();
  const desktop = await startDesktop();
  desktop.env.KORVO_CA_FILE = caFile;
  const figures: Record<string, unknown> = {};
  try {
    const app = await desktop.launch();
    await app.ready();
    const measure = (client: 'viaHost' | 'viaWebview', url: string, times: number) =>
      app.executeAsync<Timing>(
        `const done = arguments[arguments.length - 1];
         ${PAGE}
         timed(${client}, arguments[0], arguments[1]).then(done);`,
        url,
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
      const host = summary.host as { medianMs?: number };
      const webview = summary.webview as { medianMs?: number };
      if (host.medianMs && webview.medianMs) {
        summary.ratioToWebview = +(host.medianMs / webview.medianMs).toFixed(2);
      }
      figures[name] = summary;
      console.log(`host fetch: ${name}: ${JSON.stringify(summary)}`);
    };

    const download: Record<string, Timing[]> = { host: [], webview: [] };
    const health = `${serviceUrl}/api/health`;
    const small: Record<string, Timing[]> = { host: [], webview: [] };
    for (let round = 0; round < ROUNDS; round++) {
      download.host?.push(await measure('viaHost', large.url, 1));
      download.webview?.push(await measure('viaWebview', large.url, 1));
      small.host?.push(await measure('viaHost', health, SMALL));
    }
    summarise('download 50 MB', 1, download);
    // The webview's own fetch of the note service from the host's origin: the service answers
    // no CORS for that origin, so this baseline records the refusal rather than a time.
    small.webview?.push(await measure('viaWebview', health, SMALL));
    summarise(`${SMALL} x GET /api/health`, SMALL, small);
  } finally {
    await desktop.stop();
    large.close();
  }
  mkdirSync('build/bench', { recursive: true });
  writeFileSync('build/bench/host-fetch.json', `${JSON.stringify(figures, null, 2)}\n`);
}

await main();
