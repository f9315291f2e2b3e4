// A seeded simulation of three clients, each with two pages on one local database, against
// the in-memory note service under fake time: answers dropped after the service applied them,
// server errors, refusals (a title or a body over the limits), saves on a full disk, and
// deletes, purges and restores while a push is on the wire. Nothing waits for real time, so a
// seed reproduces a run exactly: the same seed gives the same service calls.
import { QueryClient } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../service/apiError';
import { createNoteOperations, type NoteOperations } from './noteOperations';
import type { Note } from './noteRecords';
import { createSerialLock } from './serialLock';
import { createSyncEngine, type SyncEngine } from './syncEngine';
import { createFakeService, type FakeService } from './testing/fakeService';
import { createMemoryStore, type MemoryStore } from './testing/memoryStore';

const CLIENTS = 3;
const STEPS = 400;
const MAX_TITLE = 60;
const MAX_BODY = 400;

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

type Fault = 'pass' | 'fail500' | 'dropAfterApply' | 'down';

/** The fake service behind faults and the limits of the real one; every accepted text is kept. */
function faultyService(service: FakeService, fault: () => Fault) {
  const accepted = new Set<string>();
  const guarded = { ...service } as FakeService;
  const writes = [
    'createNote',
    'updateNote',
    'renameNote',
    'moveNote',
    'updateNoteFormat',
    'deleteNote',
    'restoreNote',
    'purgeNote',
    'sync',
    'getNote',
  ] as const;
  for (const name of writes) {
    const call = service[name].bind(service) as (...args: unknown[]) => Promise<unknown>;
    (guarded as unknown as Record<string, unknown>)[name] = async (...args: unknown[]) => {
      const chosen = fault();
      if (chosen === 'down') throw new TypeError('Failed to fetch');
      if (chosen === 'fail500') throw new ApiError(500, 'Injected failure');
      const title = name === 'renameNote' ? args[1] : undefined;
      if (typeof title === 'string' && title.length > MAX_TITLE)
        throw new ApiError(400, 'The title is too long.');
      const body = name === 'createNote' ? args[2] : name === 'updateNote' ? args[2] : undefined;
      if (typeof body === 'string' && body.length > MAX_BODY)
        throw new ApiError(413, 'Request body too large');
      const answer = await call(...args);
      if (name === 'createNote' || name === 'updateNote') {
        const note = answer as Note;
        accepted.add(`${note.id}\n${note.contentMarkdown}`);
      }
      if (chosen === 'dropAfterApply') throw new TypeError('Failed to fetch');
      return answer;
    };
  }
  return { api: guarded, accepted };
}

interface Page {
  client: number;
  store: MemoryStore;
  engine: SyncEngine;
  ops: NoteOperations;
  conflicts: { id: string; server: Note }[];
}

async function simulate(seed: number) {
  const rng = random(seed);
  const service = createFakeService();
  let faults = true;
  const { api, accepted } = faultyService(service, () => {
    if (!faults) return 'pass';
    const roll = rng.next();
    return roll < 0.05 ? 'fail500' : roll < 0.1 ? 'dropAfterApply' : roll < 0.13 ? 'down' : 'pass';
  });
  const pages: Page[] = [];
  let ids = 0;
  const newId = () => `id${String(++ids).padStart(5, '0')}`;
  for (let client = 0; client < CLIENTS; client++) {
    const store = createMemoryStore();
    for (let page = 0; page < 2; page++) {
      const lock = createSerialLock();
      const engine = createSyncEngine({ store, api, lock });
      const conflicts: Page['conflicts'] = [];
      engine.setSyncCallbacks({
        onChange: () => {},
        onConflict: (id, server) => conflicts.push({ id, server }),
      });
      engine.resumeSync();
      const ops = createNoteOperations({
        store,
        api,
        queryClient: new QueryClient(),
        requestSync: engine.requestSync,
        lock,
        now: () => Date.now(),
        newId,
      });
      pages.push({ client, store, engine, ops, conflicts });
    }
  }

  /** The last text each client saved per note, while the user still stands by it. */
  const standing = new Map<string, string>();
  const key = (noteId: string, client: number) => `${noteId}\n${client}`;

  async function settle(page: Page) {
    for (const conflict of page.conflicts.splice(0)) {
      const mine = standing.get(key(conflict.id, page.client));
      const trashed = (await page.store.getNote(conflict.id))?.isDeleted === true;
      if (mine !== undefined && !trashed) {
        await page.ops.saveNote({ id: conflict.id, contentMarkdown: mine, tagIds: [] });
      } else {
        await page.ops.discardPendingContent(conflict.id, conflict.server);
        standing.delete(key(conflict.id, page.client));
      }
      page.engine.clearConflict(conflict.id);
    }
    for (const entry of await page.store.listOutbox()) {
      if (!entry.refused) continue;
      const textRefused = entry.kind === 'note-create' || entry.kind === 'note-edit';
      const mine = standing.get(key(entry.noteId, page.client));
      try {
        if (textRefused && mine !== undefined && mine.length <= MAX_BODY) {
          const copy = await page.ops.saveRefusedAsNewNote(entry.noteId);
          standing.set(key(copy.id, page.client), copy.contentMarkdown);
        } else {
          await page.ops.discardRefusedChange(entry.noteId);
        }
      } catch {
        // The service could not be reached: the change stays refused, to be settled later.
        continue;
      }
      if (textRefused) standing.delete(key(entry.noteId, page.client));
    }
  }

  for (let step = 0; step < STEPS; step++) {
    const page = rng.pick(pages);
    if (!page) continue;
    await settle(page);
    const live = await page.store.listNotes();
    const trash = await page.store.listTrash();
    const target = rng.pick(live);
    const trashed = rng.pick(trash);
    const text = `c${page.client} s${step} ${Math.floor(rng.next() * 1e6)}`;
    const roll = rng.next();
    const duringPush = async (change: () => Promise<unknown>) => {
      const release = service.holdNext();
      const running = page.engine.requestSync();
      await vi.advanceTimersByTimeAsync(0);
      await change();
      release();
      await running;
    };
    if (roll < 0.1) {
      const note = await page.ops.createNote({ notebookId: null, title: '', contentMarkdown: '' });
      await page.ops.saveNote({ id: note.id, contentMarkdown: text });
      standing.set(key(note.id, page.client), text);
    } else if (roll < 0.38 && target) {
      // Now and then a body over the service's limit.
      const body = rng.chance(0.05) ? text.padEnd(MAX_BODY + 10, '.') : text;
      await page.ops.saveNote({ id: target.id, contentMarkdown: body });
      standing.set(key(target.id, page.client), body);
    } else if (roll < 0.44 && target) {
      await duringPush(async () => {
        await page.ops.saveNote({ id: target.id, contentMarkdown: text });
        standing.set(key(target.id, page.client), text);
      });
    } else if (roll < 0.5 && target) {
      await page.ops.renameNote(target.id, rng.chance(0.3) ? 'T'.repeat(MAX_TITLE + 1) : text);
    } else if (roll < 0.55 && target) {
      await page.ops.moveNote(target.id, rng.chance(0.5) ? 'nb' : null);
    } else if (roll < 0.62 && target) {
      const remove = () => page.ops.deleteNote(target.id);
      await (rng.chance(0.5) ? remove() : duringPush(remove));
      standing.delete(key(target.id, page.client));
    } else if (roll < 0.67 && trashed) {
      const restore = () => page.ops.restoreNote(trashed.id);
      await (rng.chance(0.5) ? restore() : duringPush(restore));
    } else if (roll < 0.7 && trashed) {
      const purge = () => page.ops.purgeNote(trashed.id);
      await (rng.chance(0.5) ? purge() : duringPush(purge));
      for (let client = 0; client < CLIENTS; client++) standing.delete(key(trashed.id, client));
    } else if (roll < 0.73 && target) {
      page.store.failWrites = true;
      await expect(page.ops.saveNote({ id: target.id, contentMarkdown: text })).rejects.toThrow();
      page.store.failWrites = false;
    } else if (roll < 0.9) {
      void page.engine.requestSync();
    } else {
      await vi.advanceTimersByTimeAsync(Math.floor(rng.next() * 5_000));
    }
  }

  // Quiet: no faults; every page settles what waits for the user and syncs until all is sent.
  faults = false;
  for (let round = 0; round < 20; round++) {
    for (const page of pages) {
      await settle(page);
      await page.engine.requestSync();
      await page.engine.requestSync();
    }
    const queued = await Promise.all(pages.map((page) => page.store.listOutbox()));
    if (queued.every((entries) => entries.length === 0) && pages.every((p) => !p.conflicts.length))
      break;
  }
  for (const page of pages) await page.engine.requestSync();
  await vi.advanceTimersByTimeAsync(0);
  for (const page of pages) page.engine.stopSync();
  return { service, pages, standing, accepted };
}

const comparable = (note: Note) =>
  JSON.stringify([note.id, note.title, note.contentMarkdown, note.notebookId, note.isDeleted]);

beforeEach(() => {
  vi.useFakeTimers({ now: 1_700_000_000_000 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('sync simulation under fake time', () => {
  it.each([1, 2, 3, 20261215])(
    'seed %i: every page agrees with the service and no standing text is lost',
    async (seed) => {
      const { service, pages, standing, accepted } = await simulate(seed);
      const truth = [...service.notes.values()].map(comparable).sort();
      for (const page of pages) {
        expect(await page.store.listOutbox()).toEqual([]);
        const local = [...(await page.store.listNotes()), ...(await page.store.listTrash())];
        expect(local.map(comparable).sort()).toEqual(truth);
      }
      const lost = [...standing]
        .filter(([noteKey, text]) => !accepted.has(`${noteKey.split('\n')[0]}\n${text}`))
        .map(([noteKey, text]) => `${noteKey}: ${text}`);
      expect(lost).toEqual([]);
    },
  );

  it('the same seed reproduces the same run', async () => {
    const first = await simulate(7);
    const calls = [...first.service.calls];
    vi.useRealTimers();
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    const second = await simulate(7);
    expect(second.service.calls).toEqual(calls);
  });
});
