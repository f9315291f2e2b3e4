// Note service throughput on loopback: a first sync of 10,000 notes of about 2 KB, and
// 1,000 note edits pushed by one client and by 8 clients at once. Needs the services up
// (scripts/with-services.sh) and writes build/bench/note-service.json.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { connect as connectTls, type TLSSocket } from 'node:tls';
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

interface Answer {
  status: number;
  body: string;
}

/**
 * One kept-alive TLS connection that speaks just enough HTTP/1.1 for the edits: each request
 * written as one string, each answer read by its Content-Length (the service always sends
 * one). The generator shares the server's two cores, and node:https spent as much CPU per
 * edit as the service itself (fetch three times as much).
 */
class EditConnection {
  private readonly socket: TLSSocket;
  private readonly host: string;
  private received: Buffer = Buffer.alloc(0);
  private waiting: { resolve: (answer: Answer) => void; reject: (error: Error) => void } | null =
    null;

  constructor(url: URL) {
    this.host = url.host;
    this.socket = connectTls({
      host: url.hostname,
      port: Number(url.port),
      servername: url.hostname,
    });
    this.socket.setNoDelay(true);
    this.socket.on('data', (chunk: Buffer) => this.read(chunk));
    const fail = (error: Error) => {
      this.waiting?.reject(error);
      this.waiting = null;
    };
    this.socket.on('error', fail);
    this.socket.on('close', () => fail(new Error('the service closed the connection')));
  }

  send(method: string, path: string, token: string, body: string): Promise<Answer> {
    return new Promise((resolve, reject) => {
      this.waiting = { resolve, reject };
      this.socket.write(
        `${method} ${path} HTTP/1.1\r\nHost: ${this.host}\r\nAuthorization: Bearer ${token}\r\n` +
          `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`,
      );
    });
  }

  close(): void {
    this.socket.destroy();
  }

  private read(chunk: Buffer): void {
    this.received = this.received.length === 0 ? chunk : Buffer.concat([this.received, chunk]);
    const headEnd = this.received.indexOf('\r\n\r\n');
    if (headEnd < 0) return;
    const head = this.received.toString('latin1', 0, headEnd);
    const length = Number(/\r\ncontent-length: *(\d+)/i.exec(head)?.[1] ?? 0);
    const end = headEnd + 4 + length;
    if (this.received.length < end) return;
    const answer = {
      status: Number(head.slice(9, 12)),
      body: this.received.toString('utf8', headEnd + 4, end),
    };
    this.received = this.received.subarray(end);
    const waiting = this.waiting;
    this.waiting = null;
    waiting?.resolve(answer);
  }
}

async function put(
  connection: EditConnection,
  token: string,
  path: string,
  body: unknown,
): Promise<string> {
  const answer = await connection.send(
    'PUT',
    `${new URL(api).pathname}${path}`,
    token,
    JSON.stringify(body),
  );
  if (answer.status !== 200) throw new Error(`PUT ${path}: ${answer.status} ${answer.body}`);
  return answer.body;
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
      return {
        token,
        note: await createNote(token, 0),
        connection: new EditConnection(new URL(api)),
      };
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
        const answer = await put(lane.connection, lane.token, `/notes/${note.id}`, {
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
  for (const lane of lanes) lane.connection.close();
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
mkdirSync('build/bench', { recursive: true });
writeFileSync('build/bench/note-service.json', `${JSON.stringify(results, null, 2)}\n`);
