import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { toListedNote } from '../../store/summaries';
import type { Note } from '../../store/noteRecords';
import { matchNotes, searchNotes, searchQuery } from './match';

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

describe('searchNotes', () => {
  it('finds what a search of the whole list finds, keystroke after keystroke', () => {
    const words = ['plan', 'plant', 'plants', 'tick', 'a', 'an', 'we', 'p', 'pl', 'x', ''];
    fc.assert(
      fc.property(
        fc.array(fc.oneof(fc.constantFrom(...words), fc.constant('new list')), { maxLength: 20 }),
        (steps) => {
          let list = [...notes];
          for (const step of steps) {
            // A list changed by a write is another array; its last search is not used for it.
            if (step === 'new list') list = list.slice(1).concat(list.slice(0, 1));
            else expect(searchNotes(list, step)).toEqual(matchNotes(list, step));
          }
        },
      ),
      { seed: 20261216, numRuns: 300 },
    );
  });

  it('a longer query looks only among the hits of the shorter one', () => {
    const list = [...notes];
    expect(searchNotes(list, 'pl').map((hit) => hit.id)).toEqual(['weekly', 'untitled']);
    const seen: string[] = [];
    const watched = list.map((note) => ({
      ...note,
      get titleLower() {
        seen.push(note.id);
        return note.titleLower;
      },
    }));
    searchNotes(watched, 'pl');
    seen.length = 0;
    searchNotes(watched, 'pla');
    expect(seen.sort()).toEqual(['untitled', 'weekly']);
  });
});
