// The desktop host's export of a large account: the archive streams from the note service
// through the host's HTTP client into the chosen file, so the host's memory should not grow
// with the archive. Measures the host process's peak resident memory (VmHWM) while it exports
// a 300 MB account, beside the same host exporting a small account in the same run. Needs the
// test build of the host (make host) and the local services (scripts/with-services.sh).
import { randomBytes } from 'node:crypto';
import {
  mkdirSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { startDesktop, hostBinary, type Desktop } from '../../e2e/desktop/host';
import { runPageScript } from '../../e2e/desktop/pageScript';
import {
  apiBase,
  createAccount,
  createNote,
  serviceUrl,
  type Account,
} from '../../e2e/note-service/noteClient';

const TARGET_MB = Number(process.env.KORVO_BENCH_EXPORT_MB ?? 300);
// Images do not compress, so the archive is about as large as what was uploaded; the service
// takes at most 20 MiB per image.
const IMAGE_BYTES = 20 << 20;
const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

async function upload(account: Account, bytes: number): Promise<string> {
  const body = new FormData();
  const image = Buffer.concat([PNG, randomBytes(bytes - PNG.length)]);
  body.append('file', new Blob([image], { type: 'image/png' }), 'filler.png');
  const response = await fetch(`${apiBase()}/upload`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${account.token}` },
    body,
  });
  if (!response.ok) throw new Error(`upload: ${response.status} ${await response.text()}`);
  return ((await response.json()) as { url: string }).url;
}

async function largeAccount(megabytes: number): Promise<Account> {
  const account = createAccount();
  const images: string[] = [];
  for (let sent = 0; sent < megabytes << 20; sent += IMAGE_BYTES)
    images.push(await upload(account, IMAGE_BYTES));
  await createNote(account, {
    title: 'Scans',
    contentMarkdown: images.map((url, i) => `![scan ${i}](${url})`).join('\n\n'),
    format: 'md',
  });
  return account;
}

async function smallAccount(): Promise<Account> {
  const account = createAccount();
  for (let i = 0; i < 3; i += 1)
    await createNote(account, { title: `Note ${i}`, contentMarkdown: `Text ${i}`, format: 'md' });
  return account;
}

/** The host processes running now (the test build started by the page-script runner). */
function hostPids(): number[] {
  const pids: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === hostBinary) pids.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

function kibibytes(pid: number, field: 'VmHWM' | 'VmRSS'): number {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const match = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(status);
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

interface Run {
  archiveMB: number;
  seconds: number;
  hostPeakMB: number;
}

async function exportOnce(desktop: Desktop, account: Account, label: string): Promise<Run> {
  const folder = join(desktop.folders.root, `export-${label}`);
  mkdirSync(folder, { recursive: true });
  const target = join(folder, 'korvonote.zip');
  desktop.env.KORVO_TEST_EXPORT_PATH = target;
  let peak = 0;
  const sampler = setInterval(() => {
    for (const pid of hostPids()) peak = Math.max(peak, kibibytes(pid, 'VmHWM'));
  }, 50);
  const started = performance.now();
  try {
    const outcome = await runPageScript<{ result?: unknown; error?: string }>(
      desktop,
      `
const host = window.__KORVO_HOST__;
try {
  const result = await host.invoke('export_save', {
    url: ${JSON.stringify(`${serviceUrl()}/api/export`)},
    headers: [['Authorization', ${JSON.stringify(`Bearer ${account.token}`)}]],
    suggestedName: 'korvonote.zip',
  });
  return { result };
} catch (error) {
  return { error: String(error && error.message ? error.message : error) };
}
`,
      900_000,
    );
    if (outcome.error) throw new Error(`export (${label}): ${outcome.error}`);
  } finally {
    clearInterval(sampler);
  }
  return {
    archiveMB: statSync(target).size / 2 ** 20,
    seconds: (performance.now() - started) / 1000,
    hostPeakMB: peak / 1024,
  };
}

const desktop = await startDesktop();
desktop.env.KORVO_CA_FILE = process.env.KORVO_CA_FILE;
try {
  const small = await exportOnce(desktop, await smallAccount(), 'small');
  const large = await exportOnce(desktop, await largeAccount(TARGET_MB), 'large');
  const figures = { small, large, growthMB: large.hostPeakMB - small.hostPeakMB };
  const mb = (value: number) => value.toFixed(1);
  console.log('export: the desktop host streams an account export into a file');
  console.log(
    `  ${mb(large.archiveMB)} MB archive in ${large.seconds.toFixed(1)} s: host peak RSS ${mb(large.hostPeakMB)} MB` +
      `  (a ${mb(small.archiveMB)} MB archive: ${mb(small.hostPeakMB)} MB; growth ${mb(figures.growthMB)} MB)`,
  );
  mkdirSync('build/bench', { recursive: true });
  writeFileSync('build/bench/export-memory.json', `${JSON.stringify(figures, null, 2)}\n`);
} finally {
  await desktop.stop();
}
