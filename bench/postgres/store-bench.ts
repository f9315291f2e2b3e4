// The note service on its two stores, under scripts/with-services.sh: 10,000 notes of about
// 2 KB created by 16 clients (writes/s), their first sync, and 1,000 edits from 8 clients, each
// a PUT with its base revision. With STORE_BENCH_PROCESSES=2 (PostgreSQL only) a second
// service process shares the database and the clients take turns between the two, as behind a
// load balancer. bench/postgres/run.sh runs it on SQLite and PostgreSQL in one go.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { Agent, request as httpsRequest } from 'node:https';
import { performance } from 'node:perf_hooks';
import { startSecondProcess } from '../../e2e/postgres/secondProcess';
import { servicesEnv } from '../../e2e/servicesEnv';

const NOTES = 10_000;
const NOTE_BYTES = 2_000;
const EDITS = 1_000;
const label = process.env.STORE_BENCH_LABEL ?? 'sqlite';
const processes = Number(process.env.STORE_BENCH_PROCESSES ?? 1);

function account(): string {
  const authority = (args: string[]) =>
    execFileSync(
      servicesEnv('KORVO_AUTHORITY_BIN'),
      [...args.slice(0, 2), '--data', servicesEnv('KORVO_AUTHORITY_DATA'), ...args.slice(2)],
      { encoding: 'utf8' },
    ).trim();
  const email = `bench-${randomUUID()}@example.test`;
  authority(['user', 'create', '--email', email, '--password', 'correct horse battery']);
  const lines = authority(['token', 'issue', '--email', email, '--scope', 'note.read note.write']);
  return lines.split('\n').pop() ?? '';
}

const agent = new Agent({ keepAlive: true, maxSockets: 32 });

function send(base: string, token: string, method: string, path: string, body?: unknown) {
  const data = body === undefined ? '' : JSON.stringify(body);
  const headers = {
    Authorization: `Bearer ${token}`,
    'Content-Type': 'application/json',
    'Content-Length': Buffer.byteLength(data),
  };
  return new Promise<string>((resolve, reject) => {
    const sent = httpsRequest(`${base}/api${path}`, { method, agent, headers }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk: string) => (text += chunk));
      response.on('end', () =>
        response.statusCode === 200
          ? resolve(text)
          : reject(new Error(`${method} ${path}: ${response.statusCode ?? '?'} ${text}`)),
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

async function lanes(
  count: number,
  width: number,
  work: (i: number, lane: number) => Promise<void>,
) {
  let next = 0;
  await Promise.all(
    Array.from({ length: width }, async (_, lane) => {
      while (next < count) await work(next++, lane);
    }),
  );
}

const percentile = (sorted: number[], p: number) =>
  sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] ?? 0;

const second = processes > 1 ? await startSecondProcess() : undefined;
const bases = [servicesEnv('KORVO_SERVICE_URL'), ...(second ? [second.url] : [])];
const baseOf = (lane: number) => bases[lane % bases.length] ?? '';

const token = account();
let start = performance.now();
await lanes(NOTES, 16, async (i, lane) => {
  await send(baseOf(lane), token, 'POST', '/notes', {
    id: randomUUID(),
    notebookId: null,
    title: '',
    contentMarkdown: content(i),
    format: 'md',
  });
});
const createsPerSecond = Math.round(NOTES / ((performance.now() - start) / 1000));

const syncTimes: number[] = [];
for (let run = 0; run < 5; run++) {
  start = performance.now();
  await send(baseOf(run), token, 'GET', '/sync');
  syncTimes.push(performance.now() - start);
}
syncTimes.sort((a, b) => a - b);

const editors = await Promise.all(
  Array.from({ length: 8 }, async (_, lane) => {
    const own = account();
    const note = JSON.parse(
      await send(baseOf(lane), own, 'POST', '/notes', {
        id: randomUUID(),
        notebookId: null,
        title: '',
        contentMarkdown: content(0),
        format: 'md',
      }),
    ) as { id: string; commitId: string };
    return { token: own, note };
  }),
);
const latencies: number[] = [];
start = performance.now();
await Promise.all(
  editors.map(async (editor, lane) => {
    for (let i = 0; i < EDITS / editors.length; i++) {
      const sent = performance.now();
      editor.note = JSON.parse(
        await send(baseOf(lane), editor.token, 'PUT', `/notes/${editor.note.id}`, {
          title: '',
          contentMarkdown: `${content(i)}\nedit ${i}`,
          tagIds: [],
          titleManual: false,
          baseCommitId: editor.note.commitId,
        }),
      ) as typeof editor.note;
      latencies.push(performance.now() - sent);
    }
  }),
);
const editsPerSecond = Math.round(EDITS / ((performance.now() - start) / 1000));
latencies.sort((a, b) => a - b);
second?.stop();
agent.destroy();

const result = {
  store: label,
  processes,
  createsPerSecond,
  firstSyncMedianMs: Math.round(percentile(syncTimes, 50)),
  editsPerSecond,
  editP50Ms: Number(percentile(latencies, 50).toFixed(1)),
  editP99Ms: Number(percentile(latencies, 99).toFixed(1)),
};
console.log(
  `${label}, ${processes} process(es): ${createsPerSecond} creates/s (16 clients), first sync of ` +
    `${NOTES} notes ${result.firstSyncMedianMs} ms, ${editsPerSecond} edits/s (8 clients, ` +
    `p50 ${result.editP50Ms} ms, p99 ${result.editP99Ms} ms)`,
);
mkdirSync('build/bench', { recursive: true });
writeFileSync(
  `build/bench/store-${label}-${processes}.json`,
  `${JSON.stringify(result, null, 2)}\n`,
);
