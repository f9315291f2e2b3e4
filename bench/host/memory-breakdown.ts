// Where the host's memory goes: for the empty WebKitGTK window, the host signed out with its
// sign-in webview showing the authority's page, and the host signed in listing an account's
// 1,000 seeded notes, the PSS of every process of the tree split into anonymous, file-backed
// and shared memory, and what the page has loaded. Each argument is a variant of the host's
// environment ("name" or "name:KEY=VALUE,KEY=VALUE", BINARY=path for another build of the
// host), measured in the same run; KORVO_BREAKDOWN_MAPPINGS=1 adds each web process's largest
// mappings.
// Run under scripts/with-services.sh on the built-in addresses, after `make host`:
//   npx rolldown bench/host/memory-breakdown.ts --platform node --format esm \
//     -o build/bench/memory-breakdown.mjs && node build/bench/memory-breakdown.mjs plain
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

import { hostBinary, processTree, startDesktop, type HostSession } from '../../e2e/desktop/host';
import { notesListed, seededAccount, signIn } from './signedIn';

const baselineBinary = resolve(process.env.KORVO_BASELINE_BINARY ?? 'build/bench/empty_window');
const notes = 1000;

interface Variant {
  name: string;
  env: Record<string, string>;
  binary: string; // BINARY=path in the argument: another build of the host, such as an older one
}

function variants(): Variant[] {
  const given = process.argv.slice(2);
  return (given.length > 0 ? given : ['plain']).map((arg) => {
    const [name = arg, settings = ''] = arg.split(/:(.*)/s);
    const env = Object.fromEntries(
      settings
        .split(',')
        .filter((pair) => pair.includes('='))
        .map((pair) => pair.split(/=(.*)/s).slice(0, 2) as [string, string]),
    );
    const { BINARY: binary = hostBinary, ...rest } = env;
    return { name, env: rest, binary: resolve(binary) };
  });
}

function rollup(pid: number): Record<string, number> {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name: string) =>
      Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    return {
      pss: field('Pss'),
      anon: field('Pss_Anon'),
      file: field('Pss_File'),
      shmem: field('Pss_Shmem'),
    };
  } catch {
    return { pss: 0, anon: 0, file: 0, shmem: 0 };
  }
}

// The name and, to tell the web processes apart, the start time in clock ticks since boot.
function comm(pid: number): string {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const started = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19];
    return `${readFileSync(`/proc/${pid}/comm`, 'utf8').trim()}@${started}`;
  } catch {
    return '?';
  }
}

// The largest mappings of a process by PSS, to see what its anonymous memory is made of.
function largestMappings(pid: number): string {
  let text = '';
  try {
    text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  } catch {
    return '';
  }
  const mappings: { name: string; size: number; pss: number }[] = [];
  for (const block of text.split(/\n(?=[0-9a-f]+-[0-9a-f]+ )/)) {
    const [head = ''] = block.split('\n');
    const [range = '', perms = '', , , , ...rest] = head.split(/\s+/);
    const [start = '0', end = '0'] = range.split('-');
    const pss = Number(/^Pss:\s+(\d+) kB/m.exec(block)?.[1] ?? 0);
    const size = (parseInt(end, 16) - parseInt(start, 16)) / 1024;
    mappings.push({ name: `${perms} ${rest.join(' ') || '[anon]'}`, size, pss });
  }
  return mappings
    .sort((a, b) => b.pss - a.pss)
    .slice(0, 14)
    .map(
      (m) =>
        `      ${(m.pss / 1024).toFixed(1).padStart(6)} of ${(m.size / 1024).toFixed(1).padStart(7)} MB ${m.name}`,
    )
    .join('\n');
}

async function report(label: string, app: HostSession): Promise<void> {
  await new Promise((done) => setTimeout(done, 3000));
  const mb = (kb: number) => (kb / 1024).toFixed(1);
  let total = 0;
  const lines: string[] = [];
  for (const pid of processTree(app.driverPid ?? -1)) {
    const name = comm(pid);
    if (name.startsWith('WebKitWebDriver')) continue;
    const r = rollup(pid);
    total += r.pss ?? 0;
    lines.push(
      `    ${name.padEnd(26)} pss ${mb(r.pss ?? 0).padStart(6)}  anon ${mb(r.anon ?? 0).padStart(6)}  file ${mb(r.file ?? 0).padStart(6)}  shmem ${mb(r.shmem ?? 0).padStart(6)}`,
    );
  }
  console.log(`  ${label}: ${mb(total)} MB`);
  for (const line of lines) console.log(line);
  if (process.env.KORVO_BREAKDOWN_MAPPINGS) {
    for (const pid of processTree(app.driverPid ?? -1)) {
      if (!comm(pid).startsWith('WebKitWebProces')) continue;
      console.log(`    ${comm(pid)}:\n${largestMappings(pid)}`);
    }
  }
}

async function pageFacts(app: HostSession): Promise<void> {
  const facts = await app.execute<{ scripts: string[]; elements: number; fonts: number }>(`
    return {
      scripts: performance.getEntriesByType('resource')
        .map((entry) => entry.name.replace(/^.*\\//, ''))
        .filter((name) => name.endsWith('.js') || name.endsWith('.css') || name.endsWith('.woff2')),
      elements: document.querySelectorAll('*').length,
      fonts: document.fonts.size,
    };
  `);
  console.log(
    `    page: ${facts.elements} elements, ${facts.fonts} font faces, loaded ${facts.scripts.join(' ')}`,
  );
}

async function withDesktop(
  variant: Variant,
  binary: string,
  body: (app: HostSession) => Promise<void>,
): Promise<void> {
  const desktop = await startDesktop();
  desktop.env.KORVO_CA_FILE = process.env.KORVO_CA_FILE;
  Object.assign(desktop.env, variant.env);
  try {
    const app = await desktop.launch(binary);
    await body(app);
    await app.quit();
  } finally {
    await desktop.stop();
  }
}

async function main(): Promise<void> {
  const account = seededAccount(notes);
  for (const variant of variants()) {
    console.log(`${variant.name} ${variant.binary} ${JSON.stringify(variant.env)}`);
    await withDesktop(variant, baselineBinary, (app) => report('empty window', app));
    await withDesktop(variant, variant.binary, async (app) => {
      await app.waitFor(async () => (await app.windowHandles()).length === 2, 30_000);
      await report('signed out, sign-in webview open', app);
    });
    await withDesktop(variant, variant.binary, async (app) => {
      await signIn(app, account).catch(async (error: unknown) => {
        const text = await app
          .execute<string>('return location.href + " | " + document.body.innerText')
          .catch((reason: unknown) => String(reason));
        console.log(
          `    sign-in failed with ${(await app.windowHandles()).length} windows: ${text}`,
        );
        throw error;
      });
      await notesListed(app, notes);
      await report(`signed in, ${notes} notes listed`, app);
      await pageFacts(app);
    });
  }
}

await main();
