import { describe, expect, it } from 'vitest';
import type { Note } from '../../store/noteRecords';
import { createNoteSession } from './noteSession';
import { takeTheirs } from './useConflictPrompt';

const note = (commitId: string, contentMarkdown: string): Note => ({
  id: 'a',
  notebookId: null,
  title: 'A',
  titleManual: false,
  format: 'md',
  contentMarkdown,
  contentHtml: null,
  tagIds: [],
  updatedAt: '2026-01-01T00:00:00.000Z',
  isDeleted: false,
  commitId,
});

describe('use their version', () => {
  it.each([
    [
      'shows the copy the database stored when a newer one came meanwhile',
      note('c3', 'newer'),
      'newer',
      'c3',
    ],
    ['falls back to the conflict copy when nothing is stored', null, 'theirs', 'c2'],
  ])('%s, and keeps the screen text as discarded text', async (_, stored, shown, base) => {
    const saves: { baseCommitId: string | undefined }[] = [];
    const session = createNoteSession({
      save: async (input) => void saves.push({ baseCommitId: input.base?.commitId }),
      requestSync: () => undefined,
      isHeld: () => false,
      writePending: () => undefined,
    });
    session.receive(note('c1', 'loaded'));
    session.setText('mine');
    const kept: string[] = [];
    await takeTheirs(
      session,
      { discardPendingContent: async () => stored },
      note('c2', 'theirs'),
      async (entry) => void kept.push(entry.text),
    );
    expect(kept).toEqual(['mine']);
    expect(session.textOf('a')).toBe(shown);
    session.setText(`${shown} and more`);
    await session.flush();
    expect(saves.at(-1)?.baseCommitId).toBe(base);
  });
});
