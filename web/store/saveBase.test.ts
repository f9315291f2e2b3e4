// A save from a screen whose text was loaded before a pull replaced the local record is
// based on the revision the text came from, so the service can report the conflict.
import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import type { Note, OutboxEntry } from './noteRecords';
import { createNoteOperations } from './noteOperations';
import { createSerialLock } from './serialLock';
import { createMemoryStore } from './testing/memoryStore';

const LOADED: Note = {
  id: 'n',
  notebookId: null,
  title: 'Mine',
  titleManual: false,
  format: 'md',
  contentMarkdown: 'loaded text',
  contentHtml: null,
  tagIds: [],
  updatedAt: '2026-01-01T00:00:00.000Z',
  isDeleted: false,
  commitId: 'c1',
};
const SCREEN_BASE = { commitId: 'c1', contentMarkdown: 'loaded text', title: 'Mine' };

function setup(local: Note) {
  const store = createMemoryStore();
  store.notes.set(local.id, local);
  const ops = createNoteOperations({
    store,
    queryClient: new QueryClient(),
    api: { restoreVersion: async () => local, getNote: async () => local },
    requestSync: async () => {},
    lock: createSerialLock(),
  });
  const edit = () =>
    [...store.outbox.values()].find(
      (entry): entry is Extract<OutboxEntry, { kind: 'note-edit' }> => entry.kind === 'note-edit',
    );
  return { store, ops, edit };
}

describe('the base of a screen save', () => {
  it.each<[string, Note, string]>([
    [
      'a pulled revision under the screen keeps the loaded base',
      { ...LOADED, commitId: 'c2', contentMarkdown: 'theirs' },
      'c1',
    ],
    ['the screen text pushed meanwhile moves the base on', { ...LOADED, commitId: 'c2' }, 'c2'],
    ['an unchanged record keeps its commit', LOADED, 'c1'],
  ])('%s', async (_, local, expected) => {
    const { store, ops, edit } = setup(local);
    await ops.saveNote({ id: 'n', contentMarkdown: 'typed', base: SCREEN_BASE });
    expect(edit()?.baseCommitId).toBe(expected);
    // The record says which revision its text is based on, so a later save keeps that base.
    expect(store.notes.get('n')?.commitId).toBe(expected);
    await ops.saveNote({ id: 'n', contentMarkdown: 'typed more' });
    expect(edit()?.baseCommitId).toBe(expected);
  });
});
