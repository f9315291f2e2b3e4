import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SaveNoteInput } from '../../store/noteOperations';
import type { Note } from '../../store/noteRecords';
import { createNoteSession, SAVED_SHOWN_MS } from './noteSession';

function note(fields: Partial<Note> = {}): Note {
  return {
    id: 'a',
    notebookId: null,
    title: 'A',
    titleManual: false,
    format: 'md',
    contentMarkdown: 'loaded',
    contentHtml: null,
    tagIds: ['t'],
    updatedAt: '2026-01-01T00:00:00.000Z',
    isDeleted: false,
    commitId: 'c1',
    ...fields,
  };
}

function setup({ held = new Set<string>(), refuse = false } = {}) {
  const saves: (SaveNoteInput & { at: number })[] = [];
  const syncs: number[] = [];
  const start = Date.now();
  const control = { refuse };
  const session = createNoteSession({
    save: async (input) => {
      saves.push({ ...input, at: Date.now() - start });
      if (control.refuse) throw new Error('refused');
    },
    requestSync: () => void syncs.push(Date.now() - start),
    isHeld: (id) => held.has(id),
    writePending: () => undefined,
  });
  return { session, saves, syncs, held, control };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** Types one character every `every` ms until `until` ms have passed. */
async function typeFor(
  session: ReturnType<typeof setup>['session'],
  base: string,
  every: number,
  until: number,
) {
  for (let t = 0; t < until; t += every) {
    session.setText(`${base}${t}`);
    await vi.advanceTimersByTimeAsync(every);
  }
}

describe('timed save', () => {
  it.each([
    ['a small note typed without pause saves every 10 s', 'x', [10_000, 20_000]],
    [
      'a note over 256,000 characters typed without pause saves every 20 s',
      'x'.repeat(256_001),
      [20_000],
    ],
  ])('%s', async (_, content, expected) => {
    const { session, saves, syncs } = setup();
    session.receive(note({ contentMarkdown: content }));
    await typeFor(session, content, 250, 24_000);
    expect(saves.map((save) => save.at)).toEqual(expected);
    // The timed save leaves the sync to the next run started by anything else.
    expect(syncs).toEqual([]);
  });

  it.each([
    ['a small note', 'x', 1_000],
    ['a large note', 'x'.repeat(256_001), 2_000],
  ])(
    'a pause in %s saves after the quiet time, with the newest text',
    async (_, content, quiet) => {
      const { session, saves } = setup();
      session.receive(note({ contentMarkdown: content }));
      session.setText(`${content}1`);
      await vi.advanceTimersByTimeAsync(quiet - 1);
      session.setText(`${content}12`);
      await vi.advanceTimersByTimeAsync(quiet - 1);
      expect(saves).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(saves.map((save) => [save.contentMarkdown.slice(-2), save.tagIds, save.at])).toEqual([
        ['12', ['t'], 2 * quiet - 1],
      ]);
    },
  );

  it('typing back to the saved text cancels the save', async () => {
    const { session, saves } = setup();
    session.receive(note());
    session.setText('loaded!');
    session.setText('loaded');
    await vi.advanceTimersByTimeAsync(30_000);
    expect(saves).toEqual([]);
  });

  it('shows saving, then saved for 2.2 s', async () => {
    const { session } = setup();
    session.receive(note());
    session.setText('changed');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(session.getSnapshot().status).toBe('saved');
    await vi.advanceTimersByTimeAsync(SAVED_SHOWN_MS);
    expect(session.getSnapshot().status).toBe('idle');
  });

  it('typing keeps the screen state the same object; a save, a replacement and another note do not', async () => {
    const { session } = setup();
    session.receive(note());
    const loaded = session.getScreen();
    session.setText('typed');
    session.setText('typed more');
    expect(session.getScreen()).toBe(loaded);
    expect(session.getSnapshot().text).toBe('typed more');
    await vi.advanceTimersByTimeAsync(1_000);
    const saved = session.getScreen();
    expect(saved).toMatchObject({ noteId: 'a', status: 'saved', replaced: 0 });
    session.receive(note({ contentMarkdown: 'pulled', commitId: 'c2' }));
    expect(session.getScreen()).toMatchObject({ status: 'saved', replaced: 1 });
    session.receive(note({ id: 'b' }));
    expect(session.getScreen().noteId).toBe('b');
  });
});

describe('leaving and hiding', () => {
  it('switching notes within the quiet time saves the first note at once and syncs', async () => {
    const { session, saves, syncs } = setup();
    session.receive(note());
    session.setText('typed');
    await vi.advanceTimersByTimeAsync(300);
    session.receive(note({ id: 'b', contentMarkdown: 'other' }));
    await vi.advanceTimersByTimeAsync(0);
    expect(saves.map((save) => [save.id, save.contentMarkdown, save.at])).toEqual([
      ['a', 'typed', 300],
    ]);
    expect(syncs).toEqual([300]);
    expect(session.getSnapshot()).toMatchObject({ noteId: 'b', text: 'other' });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(saves).toHaveLength(1);
  });

  it('hiding syncs even when nothing changed, and saves what did before it syncs', async () => {
    const { session, saves, syncs } = setup();
    session.hide();
    session.receive(note());
    session.hide();
    session.setText('typed');
    session.hide();
    expect([saves.length, syncs.length]).toEqual([1, 2]);
    await vi.advanceTimersByTimeAsync(0);
    expect(syncs).toHaveLength(3);
    expect(saves.map((save) => save.contentMarkdown)).toEqual(['typed']);
  });

  it('a pending conflict holds back the timed save and the save on hiding, not leaving', async () => {
    const { session, saves, syncs } = setup({ held: new Set(['a']) });
    session.receive(note());
    session.setText('mine');
    await vi.advanceTimersByTimeAsync(30_000);
    session.hide();
    expect(saves).toEqual([]);
    session.receive(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(saves.map((save) => save.contentMarkdown)).toEqual(['mine']);
    expect(syncs).toHaveLength(2);
  });
});

describe('changes that arrive from elsewhere', () => {
  it('a pulled version replaces the text of an unmodified note', () => {
    const { session, saves } = setup();
    session.receive(note());
    session.receive(note({ contentMarkdown: 'pulled', commitId: 'c2' }));
    expect(session.getSnapshot()).toMatchObject({ text: 'pulled', replaced: 1 });
    session.setText('pulled!');
    session.hide();
    expect(saves[0]?.base?.commitId).toBe('c2');
  });

  it('with unsaved text the pulled version is not taken and the save keeps the loaded revision', () => {
    const { session, saves } = setup();
    session.receive(note());
    session.setText('mine');
    session.receive(note({ contentMarkdown: 'pulled', commitId: 'c2' }));
    expect(session.getSnapshot().text).toBe('mine');
    session.hide();
    expect(saves.map((save) => [save.contentMarkdown, save.base?.commitId])).toEqual([
      ['mine', 'c1'],
    ]);
  });

  it('our own text on a newer revision moves the base on; a stale read changes nothing', () => {
    const { session, saves } = setup();
    session.receive(note());
    session.setText('mine');
    session.hide();
    session.receive(note({ contentMarkdown: 'loaded' })); // read before the save landed
    expect(session.getSnapshot().text).toBe('mine');
    session.receive(note({ contentMarkdown: 'mine', commitId: 'c2' })); // pushed
    session.setText('mine again');
    session.hide();
    expect(saves.map((save) => save.base?.commitId)).toEqual(['c1', 'c2']);
  });

  it('keep mine saves the text on screen over the service version, based on it', async () => {
    const { session, saves } = setup();
    session.receive(note());
    session.setText('mine');
    await session.keepMine(note({ contentMarkdown: 'theirs', commitId: 'c9', tagIds: ['s'] }));
    expect(saves.map((save) => [save.contentMarkdown, save.base?.commitId, save.tagIds])).toEqual([
      ['mine', 'c9', ['s']],
    ]);
  });
});

describe('a save the database refuses', () => {
  it('stays shown as not saved, follows the note and goes through on retry', async () => {
    const { session, saves, control } = setup({ refuse: true });
    session.receive(note());
    session.setText('precious');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(session.getSnapshot().status).toBe('failed');
    session.receive(note({ id: 'b' }));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(session.getSnapshot().status).toBe('failed');
    session.receive(note());
    expect(session.getSnapshot().text).toBe('precious');
    control.refuse = false;
    session.retry();
    await vi.advanceTimersByTimeAsync(0);
    expect(session.getSnapshot().status).toBe('saved');
    expect(saves.at(-1)?.contentMarkdown).toBe('precious');
  });
});
