// Pushing 1,000 queued edits through the sync engine's push, beside a plain loop that sends
// the same kind of requests (PUT /notes/{id} with the base commit) to the running note
// service. The client is the web UI's note cache over fake-indexeddb in node. Rounds
// alternate which of the two goes first, since the service slows a little as its database
// grows; the figures are medians over the rounds.
import { mkdirSync, writeFileSync } from 'node:fs';
import { createAccount, serviceUrl } from '../../e2e/sync/services';
import { createSyncClient } from '../../e2e/sync/syncClient';
import type { Note } from '../../web/store/noteRecords';
import { pushOutbox } from '../../web/store/push';
import { sampleNote } from './records';
import { median } from '../median';

const COUNT = Number(process.env.KORVO_BENCH_EDITS ?? 1000);
const ROUNDS = Number(process.env.KORVO_BENCH_ROUNDS ?? 5);

const client = await createSyncClient(createAccount(), serviceUrl());
for (let i = 0; i < 2 * COUNT; i++) {
  const note = sampleNote(i);
  await client.api.createNote(null, note.title, note.contentMarkdown, 'md', crypto.randomUUID());
}
await client.engine.requestSync();
const notes = await client.store.listNotes();
const pushed = notes.slice(0, COUNT);
let looped: Note[] = notes.slice(COUNT, 2 * COUNT);

async function timePush(round: number): Promise<number> {
  for (const note of pushed)
    await client.ops.saveNote({
      id: note.id,
      contentMarkdown: `${note.contentMarkdown}\n${round}`,
    });
  const start = performance.now();
  const result = await pushOutbox({
    store: client.store,
    api: client.api,
    lock: client.lock,
    conflicted: new Set(),
    onConflict: () => {},
  });
  const ms = performance.now() - start;
  if (!result.ok || (await client.store.listOutbox()).length > 0)
    throw new Error('the push did not complete');
  return ms;
}

async function timeLoop(round: number): Promise<number> {
  const answers: Note[] = [];
  const start = performance.now();
  for (const note of looped) {
    answers.push(
      await client.api.updateNote(
        note.id,
        note.title,
        `${note.contentMarkdown}\n${round}`,
        note.tagIds,
        note.commitId,
        false,
      ),
    );
  }
  const ms = performance.now() - start;
  looped = answers;
  return ms;
}

const pushRuns: number[] = [];
const loopRuns: number[] = [];
for (let round = 0; round < ROUNDS; round++) {
  if (round % 2 === 0) {
    pushRuns.push(await timePush(round));
    loopRuns.push(await timeLoop(round));
  } else {
    loopRuns.push(await timeLoop(round));
    pushRuns.push(await timePush(round));
  }
}

const figures = {
  edits: COUNT,
  rounds: ROUNDS,
  pushMs: Math.round(median(pushRuns)),
  plainLoopMs: Math.round(median(loopRuns)),
  ratio: median(pushRuns) / median(loopRuns),
  pushRunsMs: pushRuns.map(Math.round),
  plainLoopRunsMs: loopRuns.map(Math.round),
};
console.log(`sync: push of ${COUNT} queued edits to the local note service (median of ${ROUNDS})`);
console.log(
  `  push: ${figures.pushMs} ms  (plain request loop ${figures.plainLoopMs} ms, ${figures.ratio.toFixed(2)}x; goal 1.2x)`,
);
mkdirSync('build/bench', { recursive: true });
writeFileSync('build/bench/sync-push.json', `${JSON.stringify(figures, null, 2)}\n`);
