import { describe, expect, it } from 'vitest';
import type { Notebook } from '../../store/noteRecords';
import { childCounts, folderPath, pathText, pickerRows, subtreeOf } from './folders';

const nb = (id: string, name: string, parentId: string | null = null): Notebook => ({
  id,
  name,
  parentId,
  sortOrder: 0,
  updatedAt: '2026-01-01T00:00:00.000Z',
  isDeleted: false,
});

// Work › (Plans › Q1, archive), Home; Loop points at itself through Loop2.
const notebooks = [
  nb('work', 'Work'),
  nb('plans', 'Plans', 'work'),
  nb('q1', 'Q1', 'plans'),
  nb('archive', 'archive', 'work'),
  nb('home', 'Home'),
];
const byId = new Map(notebooks.map((notebook) => [notebook.id, notebook]));

describe('folderPath', () => {
  it.each([
    ['the root', null, 'My notes'],
    ['two levels deep', 'q1', 'My notes › Work › Plans › Q1'],
    ['a missing notebook ends the walk', 'gone', 'My notes'],
  ])('%s', (_label, id, text) => {
    expect(pathText(folderPath(byId, id, 'My notes'))).toBe(text);
  });

  it('stops on a loop of parents', () => {
    const loop = new Map([
      ['a', nb('a', 'A', 'b')],
      ['b', nb('b', 'B', 'a')],
    ]);
    expect(pathText(folderPath(loop, 'a', 'R'))).toBe('R › B › A');
  });
});

describe('subtreeOf and pickerRows', () => {
  it('a subtree holds the folder and everything below it, for several folders too', () => {
    expect([...subtreeOf(notebooks, ['plans'])].sort()).toEqual(['plans', 'q1']);
    expect([...subtreeOf(notebooks, ['plans', 'home'])].sort()).toEqual(['home', 'plans', 'q1']);
  });

  it.each([
    ['nothing excluded (a note)', [], ['Home:0', 'Work:0', 'archive:1', 'Plans:1', 'Q1:2']],
    ['a folder leaves out its subtree', ['plans'], ['Home:0', 'Work:0', 'archive:1']],
    ['several folders leave out each subtree', ['work', 'home'], []],
  ])('%s', (_label, folders, rows) => {
    const excluded = subtreeOf(notebooks, folders);
    expect(pickerRows(notebooks, excluded).map((row) => `${row.name}:${row.depth}`)).toEqual(rows);
  });
});

describe('childCounts', () => {
  it('counts only direct children', () => {
    const notes = [
      { notebookId: 'q1' },
      { notebookId: 'q1' },
      { notebookId: 'q1' },
      { notebookId: null },
    ];
    const counts = childCounts(notebooks, notes);
    expect(counts.get('plans')).toEqual({ folders: 1, notes: 0 });
    expect(counts.get('q1')).toEqual({ folders: 0, notes: 3 });
  });
});
