// Host benchmarks, each figure beside an empty-page WebKitGTK window measured in the same run:
//   - cold start: from asking WebKitWebDriver for a session (which starts the program on a fresh
//     display with empty user folders) to the page's first contentful paint;
//   - memory: the proportional set size (PSS) of the program and every process under it (the
//     WebKit web and network processes included), so pages shared between them count once;
//   - memory again for the host signed in through its sign-in webview on a fresh desktop, once
//     the workspace lists an account's 1,000 seeded notes;
//   - the signed-in start: the same desktop started again, from asking for the session to the
//     frame in which the workspace's list has its rows (the last start's copy, drawn before the
//     app has read its notes), and to the frame with the app's own rows (the list shows once all
//     notes are read), beside the empty window's cold start, and the memory once the notes are
//     listed;
// and, for the host alone, the executable's size and the gzip size of the JavaScript the page
// needs for its first render (its entry script and the modules it preloads).
// Run through bench/run.sh, which builds what it needs first.
import { readFileSync, statSync, existsSync, writeFileSync, mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

import {
  hostBinary,
  processTree,
  startDesktop,
  webBuild,
  type Desktop,
  type HostSession,
} from '../../e2e/desktop/host';
import { median } from '../median';
import type { Account } from '../../e2e/note-service/noteClient';
import { notesListed, seededAccount, signIn } from './signedIn';

const runs = Number(process.env.KORVO_BENCH_RUNS ?? 5);
const baselineBinary = resolve(process.env.KORVO_BASELINE_BINARY ?? 'build/bench/empty_window');
const releaseBinary = resolve(process.env.KORVO_RELEASE_BINARY ?? 'build/host-release/korvonote');
const signedInNotes = 1000;

interface Sample {
  startMs: number; // asking for the session → first contentful paint
  pageMs: number; // the page's share: navigation start → first contentful paint
  pssKb: number;
}

function pssKb(pid: number): number {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0; // the process ended meanwhile
  }
}

/** The page's first contentful paint, as a time on the benchmark's clock. */
async function firstPaint(app: HostSession): Promise<[number, number]> {
  const [navigationStart, paintAfter] = await app.waitFor(
    () =>
      app.execute<[number, number] | null>(
        `const paint = performance.getEntriesByName('first-contentful-paint')[0];
         return paint ? [performance.timeOrigin, paint.startTime] : null;`,
      ),
    30_000,
  );
  return [navigationStart + paintAfter, paintAfter];
}

async function treePssKb(app: HostSession): Promise<number> {
  // Let the page settle before reading memory.
  await new Promise((done) => setTimeout(done, 3000));
  return processTree(app.driverPid ?? -1).reduce((sum, pid) => sum + pssKb(pid), 0);
}

/** A desktop whose host trusts the local services' certificate authority. */
async function desktopForServices(): Promise<Desktop> {
  const desktop = await startDesktop();
  desktop.env.KORVO_CA_FILE = process.env.KORVO_CA_FILE;
  return desktop;
}

/** A cold start on a fresh desktop: signed out, the sign-in webview open on the authority. */
async function measure(binary: string): Promise<Sample> {
  const desktop = await desktopForServices();
  try {
    const asked = Date.now();
    const app = await desktop.launch(binary);
    const [painted, pageMs] = await firstPaint(app);
    const sample = { startMs: painted - asked, pageMs, pssKb: await treePssKb(app) };
    await app.quit();
    return sample;
  } finally {
    await desktop.stop();
  }
}

/** When the workspace's list first has rows, and when they are the app's own rather than the
 *  last start's copy, on the page's clock (times on the benchmark's clock, to the frame). */
function rowsShown(app: HostSession): Promise<[number, number]> {
  return app.waitFor(
    () =>
      app.executeAsync<[number, number] | null>(`
        const done = arguments[arguments.length - 1];
        const started = performance.now();
        let first = 0;
        const tick = () => {
          const now = performance.timeOrigin + performance.now();
          if (document.querySelector('[data-index]')) {
            first ||= now;
            if (!document.querySelector('[data-start-snapshot]')) return done([first, now]);
          }
          if (performance.now() - started > 5000) done(null);
          else requestAnimationFrame(tick);
        };
        tick();`),
    120_000,
  );
}

interface SignedInSample {
  pssKb: number; // signed in through the webview, the seeded notes listed
  startMs: number; // a second launch, already signed in: asking for the session → rows listed
  appStartMs: number; // the same, to the app's own rows
  restartedPssKb: number; // that second launch, once the notes are listed
}

/** The host signed in on a fresh desktop, once the workspace lists the seeded notes; then the
 *  same desktop started again, signed in, to the listed notes. */
async function measureSignedIn(account: Account): Promise<SignedInSample> {
  const desktop = await desktopForServices();
  try {
    const app = await desktop.launch(hostBinary);
    await signIn(app, account);
    await notesListed(app, signedInNotes);
    const pssKb = await treePssKb(app);
    await app.quit();
    const asked = Date.now();
    const again = await desktop.launch(hostBinary);
    const [rows, appRows] = await rowsShown(again);
    await notesListed(again, signedInNotes);
    const restartedPssKb = await treePssKb(again);
    await again.quit();
    return { pssKb, startMs: rows - asked, appStartMs: appRows - asked, restartedPssKb };
  } finally {
    await desktop.stop();
  }
}

function firstRenderScripts(): string[] {
  const page = readFileSync(join(webBuild, 'index.html'), 'utf8');
  const entries = [...page.matchAll(/<script[^>]*type="module"[^>]*src="([^"]+)"/g)].map(
    (m) => m[1] ?? '',
  );
  const preloaded = [...page.matchAll(/<link[^>]*rel="modulepreload"[^>]*href="([^"]+)"/g)].map(
    (m) => m[1] ?? '',
  );
  return [...entries, ...preloaded].filter((path) => path.startsWith('/'));
}

async function main(): Promise<void> {
  const host: Sample[] = [];
  const baseline: Sample[] = [];
  for (let run = 0; run < runs; run += 1) {
    host.push(await measure(hostBinary));
    baseline.push(await measure(baselineBinary));
  }
  const account = seededAccount(signedInNotes);
  const signedIn: SignedInSample[] = [];
  for (let run = 0; run < runs; run += 1) signedIn.push(await measureSignedIn(account));
  const scripts = firstRenderScripts();
  const jsGzip = scripts.reduce(
    (sum, path) => sum + gzipSync(readFileSync(join(webBuild, path)), { level: 9 }).length,
    0,
  );
  const result = {
    runs,
    coldStartMs: {
      host: median(host.map((s) => s.startMs)),
      baseline: median(baseline.map((s) => s.startMs)),
    },
    pageShareMs: {
      host: median(host.map((s) => s.pageMs)),
      baseline: median(baseline.map((s) => s.pageMs)),
    },
    pssMb: {
      host: median(host.map((s) => s.pssKb)) / 1024,
      baseline: median(baseline.map((s) => s.pssKb)) / 1024,
    },
    signedIn: {
      notes: signedInNotes,
      pssMb: median(signedIn.map((s) => s.pssKb)) / 1024,
      startMs: median(signedIn.map((s) => s.startMs)),
      appStartMs: median(signedIn.map((s) => s.appStartMs)),
      runsMs: signedIn.map((s) => [s.startMs, s.appStartMs]),
      baselineRunsMs: baseline.map((s) => s.startMs),
      restartedPssMb: median(signedIn.map((s) => s.restartedPssKb)) / 1024,
    },
    executableMb: {
      test: statSync(hostBinary).size / 2 ** 20,
      release: existsSync(releaseBinary) ? statSync(releaseBinary).size / 2 ** 20 : NaN,
    },
    firstRenderJsGzipKb: jsGzip / 1024,
    firstRenderScripts: scripts,
  };
  const ratio = (a: number, b: number) => (a / b).toFixed(2);
  console.log(`host benchmarks (median of ${runs} cold starts each)`);
  console.log(
    `  cold start to first paint  host ${Math.round(result.coldStartMs.host)} ms   empty WebKitGTK window ${Math.round(result.coldStartMs.baseline)} ms   ratio ${ratio(result.coldStartMs.host, result.coldStartMs.baseline)} (goal <= 1.25)`,
  );
  console.log(
    `    of which the page        host ${Math.round(result.pageShareMs.host)} ms   empty WebKitGTK window ${Math.round(result.pageShareMs.baseline)} ms (navigation start to first paint)`,
  );
  console.log(
    `  PSS of the process tree    host ${result.pssMb.host.toFixed(1)} MB   empty WebKitGTK window ${result.pssMb.baseline.toFixed(1)} MB   ratio ${ratio(result.pssMb.host, result.pssMb.baseline)} (goal <= 1.25)`,
  );
  console.log(
    `  PSS signed in, ${signedInNotes} notes  host ${result.signedIn.pssMb.toFixed(1)} MB   ratio ${ratio(result.signedIn.pssMb, result.pssMb.baseline)} (goal <= 1.25)`,
  );
  console.log(
    `  PSS signed in, restarted   host ${result.signedIn.restartedPssMb.toFixed(1)} MB   ratio ${ratio(result.signedIn.restartedPssMb, result.pssMb.baseline)} (goal <= 1.25)`,
  );
  console.log(
    `  signed-in start to the listed notes  host ${Math.round(result.signedIn.startMs)} ms   ratio ${ratio(result.signedIn.startMs, result.coldStartMs.baseline)} to the empty window's first paint (goal <= 1.15)`,
  );
  console.log(
    `    to the app's own rows     host ${Math.round(result.signedIn.appStartMs)} ms   ratio ${ratio(result.signedIn.appStartMs, result.coldStartMs.baseline)}`,
  );
  console.log(
    `  executable with assets     release ${result.executableMb.release.toFixed(2)} MB   test build ${result.executableMb.test.toFixed(2)} MB (goal < 15 MB)`,
  );
  console.log(
    `  first-render JavaScript    ${result.firstRenderJsGzipKb.toFixed(1)} KB gzip in ${scripts.length} file(s) (goal < 150 KB)`,
  );
  mkdirSync('build/bench', { recursive: true });
  writeFileSync('build/bench/host.json', `${JSON.stringify(result, null, 2)}\n`);
}

await main();
