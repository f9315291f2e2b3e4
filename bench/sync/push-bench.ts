// Pushing 1,000 queued edits through the sync engine's push, beside a plain loop that sends
// the same kind of requests (PUT /notes/{id} with the base commit) to the running note
// service. The client is the web UI's note cache over fake-indexeddb in node.
import { mkdirSync, writeFileSync } from 'node:fs';
import { createAccount, serviceUrl } from '../../e2e/sync/services';
import { createSyncClient } from '../../e2e/sync/syncClient';
import { pushOutbox } from '../../web/store/push';
import { sampleNote } from './records';

const COUNT = Number(process.env.KORVO_BENCH_EDITS ?? 1000);

const client = await createSyncClient(createAccount(), serviceUrl());
for (let i = 0; i < 2 * COUNT; i++) {
  const note = sampleNote(i);
  await client.api.createNote(null, note.title, note.contentMarkdown, 'md', crypto.randomUUID());
}
await client.engine.requestSync();
const notes = await client.store.listNotes();
const [pushed, looped] = [notes.slice(0, COUNT), notes.slice(COUNT, 2 * COUNT)];

for (const note of pushed)
  await client.ops.saveNote({ id: note.id, contentMarkdown: `${note.contentMarkdown}\nedited` });
const pushStart = performance.now();
const result = await pushOutbox({
  store: client.store,
  api: client.api,
  lock: client.lock,
  conflicted: new Set(),
  onConflict: () => {},
});
const pushMs = performance.now() - pushStart;
if (!result.ok || (await client.store.listOutbox()).length > 0)
  throw new Error('the push did not complete');

const loopStart = performance.now();
for (const note of looped) {
  await client.api.updateNote(
    note.id,
    note.title,
    `${note.contentMarkdown}\nedited`,
    note.tagIds,
    note.commitId,
    false,
  );
}
const loopMs = performance.now() - loopStart;

const figures = {
  edits: COUNT,
  pushMs: Math.round(pushMs),
  plainLoopMs: Math.round(loopMs),
  ratio: pushMs / loopMs,
};
console.log(`sync: push of ${COUNT} queued edits to the local note service`);
console.log(
  `  push: ${figures.pushMs} ms  (plain request loop ${figures.plainLoopMs} ms, ${figures.ratio.toFixed(2)}x; goal 1.2x)`,
);
mkdirSync('build/bench', { recursive: true });
writeFileSync('build/bench/sync-push.json', `${JSON.stringify(figures, null, 2)}\n`);
