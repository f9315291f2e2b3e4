import { describe, expect, it } from 'vitest';
import { toListedNote } from '../../store/summaries';
import type { Note } from '../../store/noteRecords';
import { matchNotes, searchQuery } from './match';

const note = (id: string, title: string, content: string): Note => ({
  id,
  notebookId: null,
  title,
  titleManual: title !== '',
  format: 'md',
  contentMarkdown: content,
  contentHtml: null,
  tagIds: [],
  updatedAt: '2026-01-01T00:00:00.000Z',
  isDeleted: false,
  commitId: '',
});

const notes = [
  note('weekly', 'Weekly planning', 'Agenda'),
  note('third', 'Groceries', 'milk\n\nwe plan a party'),
  note('untitled', '', '\n  Plants to water'),
  note('other', 'Travel', 'Tickets'),
].map(toListedNote);

describe('matchNotes', () => {
  it.each([
    ['trimmed and case-blind; the third line is not searched', ' Plan ', ['weekly', 'untitled']],
    ['an empty title is found by its first line', 'plants', ['untitled']],
    ['only spaces: no hits', '   ', []],
    ['no match', 'zebra', []],
    ['the preview is searched', 'TICK', ['other']],
  ])('%s', (_label, text, ids) => {
    expect(matchNotes(notes, searchQuery(text)).map((hit) => hit.id)).toEqual(ids);
  });
});
