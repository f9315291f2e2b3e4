// A seeded random walk of three clients of one account through creates, edits, moves,
// renames, deletes, restores, purges and syncs against the running note service, with
// faults injected on the way: 500s, answers dropped after the service applied the write,
// and restarts of the service. Deletes, purges and restores also land while a push is on
// the wire, renames the service refuses are parked and then saved as new notes or discarded,
// saves fail now and then on a full disk, and each client has a second page on the same
// database. At the end every client must agree with the service, and every text a client
// saved must have reached the service unless the user gave it up.
// KORVO_FUZZ_SEED and KORVO_FUZZ_STEPS choose the run (`make soak` runs a long one).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LocalWriteError } from '../../web/store/localWriteError';
import type { Note } from '../../web/store/noteRecords';
import { onPostgres, startSecondProcess, type SecondProcess } from '../postgres/secondProcess';
import { startFaultProxy, type FaultProxy } from './faultProxy';
import { createAccount, serviceUrl, servicesRunning, stopNoteService } from './services';
import { createSyncClient, type SyncClient } from './syncClient';

const SEED = Number(process.env.KORVO_FUZZ_SEED ?? 20261215);
const STEPS = Number(process.env.KORVO_FUZZ_STEPS ?? 240);
const CLIENTS = 3;
const RESTART_EVERY = 80;
const TOO_LONG_TITLE = 'L'.repeat(1001);

/** mulberry32: small, seedable, good enough to pick actions. */
function random(seed: number) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = <T>(items: readonly T[]): T | undefined => items[Math.floor(next() * items.length)];
  return { next, pick, chance: (p: number) => next() < p };
}

type Action =
  | 'create'
  | 'edit'
  | 'editDuringPush'
  | 'move'
  | 'rename'
  | 'renameRefused'
  | 'delete'
  | 'deleteDuringPush'
  | 'restore'
  | 'restoreDuringPush'
  | 'purge'
  | 'purgeDuringPush'
  | 'saveOnFullDisk'
  | 'settleRefused'
  | 'sync'
  | 'wait';
const WEIGHTS: [Action, number][] = [
  ['create', 10],
  ['edit', 26],
  ['editDuringPush', 10],
  ['move', 7],
  ['rename', 5],
  ['renameRefused', 2],
  ['delete', 5],
  ['deleteDuringPush', 3],
  ['restore', 4],
  ['restoreDuringPush', 2],
  ['purge', 2],
  ['purgeDuringPush', 1],
  ['saveOnFullDisk', 2],
  ['settleRefused', 4],
  ['sync', 20],
  ['wait', 7],
];

const comparable = (note: Note) => ({
  id: note.id,
  title: note.title,
  contentMarkdown: note.contentMarkdown,
  notebookId: note.notebookId,
  format: note.format,
  isDeleted: note.isDeleted,
});

describe.skipIf(!servicesRunning)('randomized sync', () => {
  // One proxy per client, so the log tells which client's request the service answered.
  const proxies: FaultProxy[] = [];
  // On PostgreSQL a second service process shares the database, and the clients take turns
  // between the two, as behind a load balancer.
  let second: SecondProcess | undefined;
  beforeAll(async () => {
    if (onPostgres) second = await startSecondProcess();
    for (let i = 0; i < CLIENTS; i++) {
      proxies.push(await startFaultProxy(second && i % 2 === 1 ? second.url : serviceUrl()));
    }
  });
  afterAll(async () => {
    await Promise.all(proxies.map((proxy) => proxy.close()));
    second?.stop();
  });

  it(
    `seed ${SEED}: ${CLIENTS} clients converge and lose no saved text`,
    { timeout: Math.max(240_000, STEPS * 200) },
    async () => {
      const rng = random(SEED);
      const account = createAccount();
      const clients: SyncClient[] = [];
      /** Each client's second page, on the same database as its first. */
      const secondPages: SyncClient[] = [];
      for (let i = 0; i < CLIENTS; i++) {
        const url = proxies[i]?.url ?? '';
        const client = await createSyncClient(account, url, { autoSync: true });
        clients.push(client);
        secondPages.push(
          await createSyncClient(account, url, { autoSync: true, indexedDB: client.indexedDB }),
        );
      }
      const pages = [...clients, ...secondPages];
      const counts = new Map<string, number>();
      const count = (what: string) => counts.set(what, (counts.get(what) ?? 0) + 1);
      const [first] = clients;
      if (!first) throw new Error('no clients');
      const notebooks = [
        (await first.api.createNotebook('Work')).id,
        (await first.api.createNotebook('Home')).id,
        null,
      ];

      /** The last text each client saved per note, while the user still stands by it. */
      const saved = new Map<string, Map<number, string>>();
      const purged = new Set<string>();
      const stand = (noteId: string, client: number, text: string) => {
        const byClient = saved.get(noteId) ?? new Map<number, string>();
        byClient.set(client, text);
        saved.set(noteId, byClient);
      };
      const giveUp = (noteId: string, client: number) => saved.get(noteId)?.delete(client);

      /**
       * The user settles a change the service refused: text of theirs is saved as a new note
       * (and stood by there), anything else is discarded.
       */
      async function settleRefused(client: SyncClient, index: number, noteId: string) {
        const queued = (await client.store.listOutbox()).filter((e) => e.noteId === noteId);
        const mine = saved.get(noteId)?.get(index);
        const textRefused = queued.some(
          (entry) => entry.refused && (entry.kind === 'note-edit' || entry.kind === 'note-create'),
        );
        try {
          if (textRefused && mine !== undefined) {
            const copy = await client.ops.saveRefusedAsNewNote(noteId);
            stand(copy.id, index, copy.contentMarkdown);
            count('refused: saved as a new note');
          } else {
            await client.ops.discardRefusedChange(noteId);
            count('refused: discarded');
          }
        } catch {
          // The service could not be reached: the change stays refused, for a later try.
          count('refused: settling failed, kept');
          return;
        }
        if (textRefused) giveUp(noteId, index);
      }

      const faulty: FaultProxy['plan'] = (method) => {
        const roll = rng.next();
        if (method === 'GET') return roll < 0.04 ? 'fail500' : 'pass';
        if (roll < 0.06) return 'fail500';
        if (roll < 0.12) return 'dropAfterApply';
        return 'pass';
      };
      for (const proxy of proxies) proxy.plan = faulty;

      async function settleConflicts(client: SyncClient, index: number, keepMine: () => boolean) {
        while (client.conflicts.length > 0) {
          const conflict = client.conflicts.shift();
          if (!conflict) break;
          const mine = saved.get(conflict.id)?.get(index);
          // A note this client has put in the trash since is no longer open for editing (the
          // trash only restores or purges), so its conflict can only be let go.
          const trashed = (await client.store.getNote(conflict.id))?.isDeleted === true;
          if (mine !== undefined && !trashed && keepMine()) {
            await client.ops.saveNote({
              id: conflict.id,
              contentMarkdown: mine,
              tagIds: conflict.server.tagIds,
            });
          } else {
            await client.ops.discardPendingContent(conflict.id, conflict.server);
            giveUp(conflict.id, index);
          }
          client.engine.clearConflict(conflict.id);
          void client.engine.requestSync();
        }
      }

      let restart: (() => Promise<void>) | null = null;
      const totalWeight = WEIGHTS.reduce((sum, [, weight]) => sum + weight, 0);
      for (let step = 0; step < STEPS; step++) {
        if (step % RESTART_EVERY === RESTART_EVERY / 2) restart = await stopNoteService();
        if (restart && step % RESTART_EVERY === RESTART_EVERY / 2 + 6) {
          await restart();
          restart = null;
        }
        const index = Math.floor(rng.next() * CLIENTS);
        const client = rng.chance(0.25) ? secondPages[index] : clients[index];
        if (!client) continue;
        await settleConflicts(client, index, () => rng.chance(0.8));
        let roll = rng.next() * totalWeight;
        const action = WEIGHTS.find(([, weight]) => (roll -= weight) < 0)?.[0] ?? 'sync';
        count(action);
        /** Runs `change` while a push of this page is on its way. */
        const duringPush = async (change: () => Promise<unknown>) => {
          const running = client.engine.requestSync();
          await new Promise((resolve) => setTimeout(resolve, Math.floor(rng.next() * 8)));
          await change();
          await running;
        };
        const live = await client.store.listNotes();
        const trash = await client.store.listTrash();
        const target = rng.pick(live);
        const text = `c${index} step ${step}\n${rng.chance(0.3) ? '# ' : ''}words ${Math.floor(rng.next() * 1e6)}`;
        switch (action) {
          case 'create': {
            const note = await client.ops.createNote({
              notebookId: rng.pick(notebooks) ?? null,
              title: '',
              contentMarkdown: '',
            });
            await client.ops.saveNote({ id: note.id, contentMarkdown: text });
            stand(note.id, index, text);
            break;
          }
          case 'edit':
            if (!target) break;
            await client.ops.saveNote({ id: target.id, contentMarkdown: text });
            stand(target.id, index, text);
            break;
          case 'editDuringPush': {
            // Typing on while the previous save of the same note is on its way.
            if (!target) break;
            const running = client.engine.requestSync();
            await new Promise((resolve) => setTimeout(resolve, Math.floor(rng.next() * 8)));
            await client.ops.saveNote({ id: target.id, contentMarkdown: text });
            stand(target.id, index, text);
            await running;
            break;
          }
          case 'move':
            if (target) await client.ops.moveNote(target.id, rng.pick(notebooks) ?? null);
            break;
          case 'rename':
            if (target)
              await client.ops.renameNote(target.id, rng.chance(0.3) ? '' : `Title ${step}`);
            break;
          case 'renameRefused':
            // Over the service's title limit: refused with 400 and parked.
            if (target) await client.ops.renameNote(target.id, TOO_LONG_TITLE);
            break;
          case 'delete':
          case 'deleteDuringPush': {
            if (!target) break;
            const remove = () => client.ops.deleteNote(target.id, target.notebookId);
            await (action === 'delete' ? remove() : duringPush(remove));
            giveUp(target.id, index); // a delete drops the note's unsent edits by design
            break;
          }
          case 'restore':
          case 'restoreDuringPush': {
            const trashed = rng.pick(trash);
            if (!trashed) break;
            const restore = () => client.ops.restoreNote(trashed.id);
            await (action === 'restore' ? restore() : duringPush(restore));
            break;
          }
          case 'purge':
          case 'purgeDuringPush': {
            const trashed = rng.pick(trash);
            if (!trashed) break;
            const purge = () => client.ops.purgeNote(trashed.id);
            await (action === 'purge' ? purge() : duringPush(purge));
            purged.add(trashed.id);
            break;
          }
          case 'saveOnFullDisk': {
            if (!target) break;
            // Within the database's turn no sync run stores an answer meanwhile, so the record
            // after the save is compared with the one the save met.
            await client.turn(async () => {
              const before = await client.store.getNote(target.id);
              client.disk.full = true;
              const failed = await client.ops
                .saveNote({ id: target.id, contentMarkdown: text })
                .then(() => false)
                .catch((error: unknown) => error instanceof LocalWriteError);
              client.disk.full = false;
              // Refused, and nothing of it kept: the screen keeps the text and says so.
              expect(failed).toBe(true);
              expect(await client.store.getNote(target.id)).toEqual(before);
            });
            break;
          }
          case 'settleRefused': {
            const refused = (await client.store.listOutbox()).find((entry) => entry.refused);
            if (refused) await settleRefused(client, index, refused.noteId);
            break;
          }
          case 'sync':
            if (rng.chance(0.5)) await client.engine.requestSync();
            else void client.engine.requestSync();
            break;
          case 'wait':
            await new Promise((resolve) => setTimeout(resolve, Math.floor(rng.next() * 40)));
            break;
        }
      }
      if (restart) await restart();

      // Quiet period: no faults; every client resolves its conflicts (keeping its text) and
      // its refused changes, and syncs until nothing is queued.
      for (const proxy of proxies) proxy.plan = () => 'pass';
      for (let round = 0; round < 30; round++) {
        for (const [page, client] of pages.entries()) {
          const index = page % CLIENTS;
          await settleConflicts(client, index, () => true);
          for (const entry of await client.store.listOutbox()) {
            if (entry.refused) await settleRefused(client, index, entry.noteId);
          }
          await client.engine.requestSync();
          await client.engine.requestSync();
        }
        const queued = await Promise.all(clients.map((client) => client.store.listOutbox()));
        if (
          queued.every((entries) => entries.length === 0) &&
          pages.every((client) => client.conflicts.length === 0)
        )
          break;
      }
      for (const client of pages) {
        await client.engine.requestSync();
        client.engine.stopSync();
      }

      const answered = proxies
        .flatMap((proxy, client) => proxy.answered.map((call) => ({ ...call, client })))
        .sort((a, b) => a.order - b.order);
      const noteOf = (call: (typeof answered)[number]) =>
        (JSON.parse(call.body || '{}') as { id?: string }).id ??
        /\/notes\/([^/?]+)/.exec(call.path)?.[1];
      const commitOf = (text: string) =>
        (JSON.parse(text || '{}') as { commitId?: string }).commitId;
      const baseOf = (text: string) =>
        (JSON.parse(text || '{}') as { baseCommitId?: string }).baseCommitId;
      /** A note's calls up to `order`, so that a failure can be read without a rerun. */
      const historyOf = (noteId: string | undefined, order = Infinity) =>
        answered
          .filter((call) => call.order <= order && noteOf(call) === noteId)
          .map(
            (call) =>
              `#${call.order} c${call.client} ${call.method} ${call.path} ${call.status}` +
              `${call.delivered ? '' : ' (answer dropped)'} base=${baseOf(call.body) ?? '-'}` +
              ` → ${commitOf(call.answer) ?? '-'}`,
          )
          .join('\n');

      const truthClient = await createSyncClient(account, serviceUrl());
      await truthClient.engine.requestSync();
      truthClient.engine.stopSync();
      const truth = [
        ...(await truthClient.store.listNotes()),
        ...(await truthClient.store.listTrash()),
      ];
      const truthById = new Map(truth.map((note) => [note.id, note]));
      expect(truth.length).toBeGreaterThan(0);

      for (const client of clients) {
        expect(await client.store.listOutbox()).toEqual([]);
        const local = [...(await client.store.listNotes()), ...(await client.store.listTrash())];
        // A purge that met text still queued on another client parked that text, which the
        // user then saved as a new note or discarded: nothing of the purged note stays.
        const unknown = local.filter((note) => !truthById.has(note.id));
        expect(
          unknown,
          unknown.map((note) => `note ${note.id}:\n${historyOf(note.id)}`).join('\n'),
        ).toEqual([]);
        const present = local.filter((note) => truthById.has(note.id)).map(comparable);
        const differing = present.filter((note) => {
          const truthNote = truthById.get(note.id);
          return truthNote && JSON.stringify(note) !== JSON.stringify(comparable(truthNote));
        });
        expect(
          present.sort((a, b) => a.id.localeCompare(b.id)),
          differing.map((note) => `note ${note.id}:\n${historyOf(note.id)}`).join('\n'),
        ).toEqual(truth.map(comparable).sort((a, b) => a.id.localeCompare(b.id)));
      }

      // A 409 whose note already holds the edit's text is the same edit sent twice (by both pages
      // of a client, or again after the service applied it unanswered), not a conflict.
      const sameText = (call: (typeof answered)[number]) =>
        (JSON.parse(call.body || '{}') as { contentMarkdown?: string }).contentMarkdown ===
        (JSON.parse(call.answer || '{}') as { contentMarkdown?: string }).contentMarkdown;

      // Every text a client still stands by reached the service (or was refused for good, which the rules allow).
      const reached = new Set<string>();
      for (const call of answered) {
        if (!['POST', 'PUT'].includes(call.method)) continue;
        const noteId = noteOf(call);
        // A write the service applied as it was stopped has no answer here; a later 409 that
        // carries the same text shows that it landed.
        const text =
          call.status < 300
            ? (JSON.parse(call.body || '{}') as { contentMarkdown?: string }).contentMarkdown
            : call.status === 409 && sameText(call)
              ? (JSON.parse(call.answer || '{}') as { contentMarkdown?: string }).contentMarkdown
              : undefined;
        if (noteId && text !== undefined) reached.add(`${noteId}\n${text}`);
      }
      const lost: string[] = [];
      const lostNotes: string[] = [];
      for (const [noteId, byClient] of saved) {
        if (purged.has(noteId)) continue;
        for (const [index, text] of byClient) {
          if (reached.has(`${noteId}\n${text}`)) continue;
          lost.push(`client ${index}, note ${noteId}: ${JSON.stringify(text)}`);
          lostNotes.push(noteId);
        }
      }
      expect(
        lost,
        [...new Set(lostNotes)].map((id) => `note ${id}:\n${historyOf(id)}`).join('\n'),
      ).toEqual([]);

      // A 409 must come from someone else's change: when every revision made since the one
      // the edit was based on came from this same client, with its answer delivered, the
      // client refused its own edit.
      const selfConflicts: string[] = [];
      for (const refused of answered.filter(
        (call) => call.method === 'PUT' && call.status === 409 && !sameText(call),
      )) {
        const noteId = noteOf(refused);
        const writes = answered.filter(
          (call) =>
            call.order < refused.order &&
            call.method !== 'GET' &&
            call.status < 300 &&
            noteOf(call) === noteId,
        );
        const base = baseOf(refused.body);
        const since = writes.slice(writes.findIndex((call) => commitOf(call.answer) === base) + 1);
        if (
          since.length > 0 &&
          since.every((call) => call.client === refused.client && call.delivered)
        ) {
          selfConflicts.push(
            `client ${refused.client}: ${since.map((call) => `${call.method} ${call.path}`).join(', ')} then PUT refused\n${historyOf(noteId, refused.order)}`,
          );
        }
      }
      expect(selfConflicts).toEqual([]);

      const parked = answered.filter((call) => call.status === 400 || call.status === 404).length;
      console.info(
        `seed ${SEED}: ${STEPS} steps, ${answered.length} service answers, ${parked} refused; ` +
          [...counts].map(([what, n]) => `${what} ${n}`).join(', '),
      );
    },
  );
});
