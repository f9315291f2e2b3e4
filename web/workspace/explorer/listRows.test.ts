import { describe, expect, it } from 'vitest';
import type { Note, Notebook } from '../../store/noteRecords';
import { toListedNote } from '../../store/summaries';
import { nearestExisting } from './folderFallback';
import { filesRows } from './listRows';

const nb = (id: string, name: string, parentId: string | null = null): Notebook => ({
  id,
  name,
  parentId,
  sortOrder: 0,
  updatedAt: '2026-01-01T00:00:00.000Z',
  isDeleted: false,
});
const note = (id: string, title: string, notebookId: string | null): Note => ({
  id,
  notebookId,
  title,
  titleManual: true,
  format: 'txt',
  contentMarkdown: 'body',
  contentHtml: null,
  tagIds: [],
  updatedAt: '2026-01-01T00:00:00.000Z',
  isDeleted: false,
  commitId: '',
});

const notebooks = [nb('work', 'Work'), nb('plans', 'Plans', 'work'), nb('home', 'Home')];
const notebooksById = new Map(notebooks.map((n) => [n.id, n]));
const notes = [
  note('a', 'Plan the week', 'plans'),
  note('b', 'Shopping', null),
  note('c', 'Garden plan', 'home'),
].map(toListedNote);

const rowsFor = (folderId: string | null, query: string, sections = false) =>
  filesRows({
    notebooks,
    notebooksById,
    notes,
    folderId,
    sortMode: 'nameAsc',
    query,
    rootName: 'My notes',
    sections,
  }).map((row) =>
    row.type === 'folder'
      ? `folder ${row.notebook.name}${row.path ? ` (${row.path})` : ''}`
      : row.type === 'note'
        ? `note ${row.note.title}${row.path ? ` (${row.path})` : ''}`
        : row.type === 'section'
          ? `[${row.section}]`
          : row.bucket,
  );

describe('filesRows', () => {
  it.each([
    [
      'the root: its folders, then its notes',
      null,
      '',
      ['folder Home', 'folder Work', 'note Shopping'],
    ],
    ['a folder below the root', 'work', '', ['folder Plans']],
    [
      'a search text lists matches from every folder with their paths',
      'home',
      'plan',
      [
        'folder Plans (My notes › Work)',
        'note Garden plan (My notes › Home)',
        'note Plan the week (My notes › Work › Plans)',
      ],
    ],
  ])('%s', (_label, folderId, query, expected) => {
    expect(rowsFor(folderId, query)).toEqual(expected);
  });

  it('labels the sections in the narrow explorer', () => {
    expect(rowsFor(null, '', true)).toEqual([
      '[folders]',
      'folder Home',
      'folder Work',
      '[notes]',
      'note Shopping',
    ]);
  });
});

describe('nearestExisting', () => {
  it.each([
    ['the folder itself when it is still there', ['work', 'plans'], 'plans'],
    ['its parent when the folder went away', ['work', 'gone'], 'work'],
    ['the root when the whole path went away', ['gone', 'gone2'], null],
  ])('%s', (_label, path, expected) => {
    expect(nearestExisting(path, notebooksById)).toBe(expected);
  });
});
