// The rows a list shows, worked out apart from drawing them: the Recent list with its bucket
// headings, and the Files listing of one folder (or, with a search text, of every match).
import type { Notebook } from '../../store/noteRecords';
import type { ListedNote } from '../../store/summaries';
import { matchFolders, matchNotes } from '../search/match';
import { groupByBucket, type Bucket } from './buckets';
import { folderPath, pathText } from './folders';
import { sortItems, type SortMode } from './sort';

export type ListRow =
  | { type: 'heading'; key: string; bucket: Bucket }
  | { type: 'section'; key: string; section: 'folders' | 'notes' }
  | { type: 'folder'; key: string; notebook: Notebook; path?: string }
  | { type: 'note'; key: string; note: ListedNote; path?: string };

export function recentRows(notes: readonly ListedNote[], now: number): ListRow[] {
  return groupByBucket(notes, now).flatMap(({ bucket, items }): ListRow[] => [
    { type: 'heading', key: `bucket:${bucket}`, bucket },
    ...items.map((note): ListRow => ({ type: 'note', key: `note:${note.id}`, note })),
  ]);
}

export interface FilesInput {
  notebooks: readonly Notebook[];
  notebooksById: ReadonlyMap<string, Notebook>;
  notes: readonly ListedNote[];
  folderId: string | null;
  sortMode: SortMode;
  /** Lower-cased and trimmed; empty lists the folder itself. */
  query: string;
  rootName: string;
  /** Section labels above the folders and the notes (narrow explorer). */
  sections: boolean;
}

const byName = (notebook: Notebook) => notebook.name;
const byNoteTitle = (note: ListedNote) => note.title;
const updated = (item: { updatedAt?: string }) => item.updatedAt;

export function filesRows(input: FilesInput): ListRow[] {
  const { notebooksById, rootName, sortMode, query } = input;
  const searching = query !== '';
  const folders = sortItems(
    searching
      ? matchFolders(input.notebooks, query)
      : input.notebooks.filter((notebook) => (notebook.parentId ?? null) === input.folderId),
    sortMode,
    byName,
    updated,
  );
  const notes = sortItems(
    searching
      ? matchNotes(input.notes, query)
      : input.notes.filter((note) => (note.notebookId ?? null) === input.folderId),
    sortMode,
    byNoteTitle,
    updated,
  );
  const path = (id: string | null) => pathText(folderPath(notebooksById, id, rootName));
  const rows: ListRow[] = [];
  if (input.sections && folders.length > 0)
    rows.push({ type: 'section', key: 'section:folders', section: 'folders' });
  for (const notebook of folders)
    rows.push({
      type: 'folder',
      key: `folder:${notebook.id}`,
      notebook,
      ...(searching ? { path: path(notebook.parentId ?? null) } : {}),
    });
  if (input.sections && notes.length > 0)
    rows.push({ type: 'section', key: 'section:notes', section: 'notes' });
  for (const note of notes)
    rows.push({
      type: 'note',
      key: `note:${note.id}`,
      note,
      ...(searching ? { path: path(note.notebookId ?? null) } : {}),
    });
  return rows;
}
