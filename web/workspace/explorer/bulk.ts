// What a bulk move or delete does, step by step, for the items selected in selection mode.
import type { Notebook } from '../../store/noteRecords';
import { subtreeOf } from './folders';

export type SelectedItem =
  | { kind: 'note'; note: { id: string; notebookId: string | null } }
  | { kind: 'folder'; notebook: Notebook };

export type BulkStep =
  | { kind: 'moveFolder'; notebook: Notebook; parentId: string | null }
  | { kind: 'moveNote'; id: string; notebookId: string | null }
  | { kind: 'deleteFolder'; id: string }
  | { kind: 'deleteNote'; id: string; notebookId: string | null };

export function noteKey(id: string): string {
  return `note:${id}`;
}

export function folderKey(id: string): string {
  return `folder:${id}`;
}

/** The selected keys resolved against the current data, in selection order; gone items drop out. */
export function resolveSelection(
  keys: Iterable<string>,
  notes: ReadonlyMap<string, { id: string; notebookId: string | null }>,
  notebooks: ReadonlyMap<string, Notebook>,
): SelectedItem[] {
  const items: SelectedItem[] = [];
  for (const key of keys) {
    if (key.startsWith('note:')) {
      const note = notes.get(key.slice(5));
      if (note) items.push({ kind: 'note', note });
    } else if (key.startsWith('folder:')) {
      const notebook = notebooks.get(key.slice(7));
      if (notebook) items.push({ kind: 'folder', notebook });
    }
  }
  return items;
}

function split(items: readonly SelectedItem[], allNotebooks: readonly Notebook[]) {
  const folders = items.flatMap((item) => (item.kind === 'folder' ? [item.notebook] : []));
  const notes = items.flatMap((item) => (item.kind === 'note' ? [item.note] : []));
  const covered = subtreeOf(
    allNotebooks,
    folders.map((folder) => folder.id),
  );
  return { folders, notes, covered };
}

/** Folders first, then notes not already carried along inside a moved folder. */
export function planBulkMove(
  items: readonly SelectedItem[],
  allNotebooks: readonly Notebook[],
  destination: string | null,
): BulkStep[] {
  const { folders, notes, covered } = split(items, allNotebooks);
  const steps: BulkStep[] = [];
  for (const notebook of folders) {
    if (destination === notebook.id || (destination !== null && covered.has(destination))) continue;
    if ((notebook.parentId ?? null) === destination) continue;
    steps.push({ kind: 'moveFolder', notebook, parentId: destination });
  }
  for (const note of notes) {
    if (note.notebookId !== null && covered.has(note.notebookId)) continue;
    if (note.notebookId === destination) continue;
    steps.push({ kind: 'moveNote', id: note.id, notebookId: destination });
  }
  return steps;
}

/** Notes outside the selected folders first, then the folders (which take their notes along). */
export function planBulkDelete(
  items: readonly SelectedItem[],
  allNotebooks: readonly Notebook[],
): BulkStep[] {
  const { folders, notes, covered } = split(items, allNotebooks);
  return [
    ...notes
      .filter((note) => note.notebookId === null || !covered.has(note.notebookId))
      .map((note): BulkStep => ({ kind: 'deleteNote', id: note.id, notebookId: note.notebookId })),
    ...folders.map((folder): BulkStep => ({ kind: 'deleteFolder', id: folder.id })),
  ];
}
