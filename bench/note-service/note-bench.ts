// Note service throughput on loopback: a first sync of 10,000 notes of about 2 KB, and
// 1,000 note edits pushed by one client and by 8 clients at once. Needs the services up
// (scripts/with-services.sh) and writes build/bench/note-service.json.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { Agent, request as httpsRequest } from 'node:https';
import { performance } from 'node:perf_hooks';
import { servicesEnv } from '../../e2e/servicesEnv';

const NOTES = 10_000;
const NOTE_BYTES = 2048;
const EDITS = 1_000;
const SYNC_RUNS = 5;

const api = `${servicesEnv('KORVO_SERVICE_URL')}/api`;

function account(): string {
  const email = `bench-${randomUUID()}@example.test`;
  const admin = (args: string[]): string =>
    execFileSync(
      servicesEnv('KORVO_AUTHORITY_BIN'),
      [...args.slice(0, 2), '--data', servicesEnv('KORVO_AUTHORITY_DATA'), ...args.slice(2)],
      { encoding: 'utf8' },
    ).trim();
  admin(['user', 'create', '--email', email, '--password', 'bench password 123']);
  return admin([
    'token',
    'issue',
    '--email',
    email,
    '--scope',
    'note.read note.write',
    '--ttl',
    '3600',
  ])
    .split('\n')
    .pop() as string;
}

interface Note {
  id: string;
  commitId: string;
}

const clockTicksPerSecond = 100;

/** User + system CPU time of the note service in milliseconds, when it can be read. */
function serverCpuMs(): number | null {
  try {
    const pid = readFileSync(`${process.env.KORVO_RUN_DIR ?? ''}/note.pid`, 'utf8').trim();
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return ((Number(fields[11]) + Number(fields[12])) * 1000) / clockTicksPerSecond;
  } catch {
    return null;
  }
}

async function request(
  token: string,
  method: string,
  path: string,
  body?: unknown,
): Promise<Response> {
  const response = await fetch(`${api}${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
  if (!response.ok)
    throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
  return response;
}

// The edits go out through node:https on kept-alive connections: it spends about 0.55 ms of
// CPU per request where fetch spends 1.3 ms, and the generator shares the server's two cores.
const agent = new Agent({ keepAlive: true });

function put(token: string, path: string, body: unknown): Promise<string> {
  const data = JSON.stringify(body);
  const headers = {
    Authorization: `Bearer ${token}`,
    'Content-Type': 'application/json',
    'Content-Length': Buffer.byteLength(data),
  };
  return new Promise((resolve, reject) => {
    const sent = httpsRequest(`${api}${path}`, { method: 'PUT', agent, headers }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk: string) => (text += chunk));
      response.on('end', () =>
        response.statusCode === 200
          ? resolve(text)
          : reject(new Error(`PUT ${path}: ${response.statusCode ?? '?'} ${text}`)),
      );
    });
    sent.on('error', reject);
    sent.end(data);
  });
}

function content(i: number): string {
  const line = `Line of note ${i} with some words to make it look like prose. `;
  return `# Note ${i}\n\n${line.repeat(Math.ceil(NOTE_BYTES / line.length))}`.slice(0, NOTE_BYTES);
}

async function createNote(token: string, i: number): Promise<Note> {
  const response = await request(token, 'POST', '/notes', {
    id: randomUUID(),
    notebookId: null,
    title: '',
    contentMarkdown: content(i),
    format: 'md',
  });
  return (await response.json()) as Note;
}

async function inParallel<T>(
  count: number,
  lanes: number,
  work: (i: number) => Promise<T>,
): Promise<T[]> {
  const results: T[] = new Array<T>(count);
  let next = 0;
  await Promise.all(
    Array.from({ length: lanes }, async () => {
      while (next < count) {
        const i = next++;
        results[i] = await work(i);
      }
    }),
  );
  return results;
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] ?? 0;
}

interface SyncResult {
  notes: number;
  medianMs: number;
  bestMs: number;
  responseBytes: number;
}

interface PushResult {
  clients: number;
  edits: number;
  writesPerSecond: number;
  serverCpuMsPerWrite: number | null;
  /** The load generator's own CPU per write: on a shared machine it competes with the server. */
  clientCpuMsPerWrite: number;
  p50Ms: number;
  p99Ms: number;
}

async function firstSync(): Promise<SyncResult> {
  const token = account();
  await inParallel(NOTES, 16, (i) => createNote(token, i));
  const times: number[] = [];
  let bytes = 0;
  for (let run = 0; run < SYNC_RUNS; run++) {
    const start = performance.now();
    const body = await (await request(token, 'GET', '/sync')).arrayBuffer();
    times.push(performance.now() - start);
    bytes = body.byteLength;
  }
  times.sort((a, b) => a - b);
  return {
    notes: NOTES,
    medianMs: percentile(times, 50),
    bestMs: times[0] ?? 0,
    responseBytes: bytes,
  };
}

async function pushEdits(clients: number): Promise<PushResult> {
  const perClient = EDITS / clients;
  const lanes = await Promise.all(
    Array.from({ length: clients }, async () => {
      const token = account();
      return { token, note: await createNote(token, 0) };
    }),
  );
  const latencies: number[] = [];
  const cpuBefore = serverCpuMs();
  const clientBefore = process.cpuUsage();
  const start = performance.now();
  await Promise.all(
    lanes.map(async (lane) => {
      let note = lane.note;
      for (let i = 0; i < perClient; i++) {
        const sent = performance.now();
        const answer = await put(lane.token, `/notes/${note.id}`, {
          title: '',
          contentMarkdown: `${content(i)}\nedit ${i}`,
          tagIds: [],
          titleManual: false,
          baseCommitId: note.commitId,
        });
        note = JSON.parse(answer) as Note;
        latencies.push(performance.now() - sent);
      }
    }),
  );
  const seconds = (performance.now() - start) / 1000;
  const cpuAfter = serverCpuMs();
  const client = process.cpuUsage(clientBefore);
  latencies.sort((a, b) => a - b);
  return {
    clients,
    edits: EDITS,
    writesPerSecond: Math.round(EDITS / seconds),
    serverCpuMsPerWrite:
      cpuBefore === null || cpuAfter === null
        ? null
        : Number(((cpuAfter - cpuBefore) / EDITS).toFixed(3)),
    clientCpuMsPerWrite: Number(((client.user + client.system) / 1000 / EDITS).toFixed(3)),
    p50Ms: percentile(latencies, 50),
    p99Ms: percentile(latencies, 99),
  };
}

const results = {
  firstSync: await firstSync(),
  pushOneClient: await pushEdits(1),
  pushEightClients: await pushEdits(8),
};
console.log('note service');
console.log(
  `  first sync of ${results.firstSync.notes} notes: median ${results.firstSync.medianMs.toFixed(0)} ms, ` +
    `${(results.firstSync.responseBytes / 1024 / 1024).toFixed(1)} MiB`,
);
for (const push of [results.pushOneClient, results.pushEightClients]) {
  console.log(
    `  ${push.edits} edits from ${push.clients} client(s): ${push.writesPerSecond} writes/s, ` +
      `p50 ${push.p50Ms.toFixed(1)} ms, p99 ${push.p99Ms.toFixed(1)} ms, ` +
      `server CPU ${push.serverCpuMsPerWrite ?? '?'} ms/write, ` +
      `load generator CPU ${push.clientCpuMsPerWrite} ms/write`,
  );
}
agent.destroy();
mkdirSync('build/bench', { recursive: true });
writeFileSync('build/bench/note-service.json', `${JSON.stringify(results, null, 2)}\n`);
