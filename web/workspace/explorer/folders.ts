// Walking the folder tree: paths up to the root, subtrees down from a folder, and the rows of
// the folder picker.
import type { Notebook } from '../../store/noteRecords';
import { compareNames } from './sort';

export interface PathStep {
  id: string | null;
  name: string;
}

export const PATH_SEPARATOR = ' › ';

/** The root first, then every ancestor down to the folder; an unknown id (or a loop) ends the walk. */
export function folderPath(
  byId: ReadonlyMap<string, Notebook>,
  folderId: string | null,
  rootName: string,
): PathStep[] {
  const steps: PathStep[] = [];
  const seen = new Set<string>();
  let id = folderId;
  while (id !== null && !seen.has(id)) {
    const notebook = byId.get(id);
    if (!notebook) break;
    seen.add(id);
    steps.unshift({ id, name: notebook.name });
    id = notebook.parentId ?? null;
  }
  return [{ id: null, name: rootName }, ...steps];
}

export function pathText(steps: readonly PathStep[]): string {
  return steps.map((step) => step.name).join(PATH_SEPARATOR);
}

/** The folders and every notebook below any of them. */
export function subtreeOf(
  notebooks: readonly Notebook[],
  folderIds: Iterable<string>,
): Set<string> {
  const set = new Set(folderIds);
  let added = true;
  while (added) {
    added = false;
    for (const notebook of notebooks) {
      const parent = notebook.parentId ?? null;
      if (parent !== null && set.has(parent) && !set.has(notebook.id)) {
        set.add(notebook.id);
        added = true;
      }
    }
  }
  return set;
}

export interface PickerRow {
  id: string;
  name: string;
  depth: number;
}

/** The tree depth-first, siblings by name; an excluded folder is left out with all below it. */
export function pickerRows(
  notebooks: readonly Notebook[],
  excluded: ReadonlySet<string>,
): PickerRow[] {
  const children = new Map<string | null, Notebook[]>();
  for (const notebook of notebooks) {
    const parent = notebook.parentId ?? null;
    const group = children.get(parent) ?? [];
    group.push(notebook);
    children.set(parent, group);
  }
  for (const group of children.values()) group.sort((a, b) => compareNames(a.name, b.name));
  const rows: PickerRow[] = [];
  const visited = new Set<string>();
  const walk = (parent: string | null, depth: number) => {
    for (const notebook of children.get(parent) ?? []) {
      if (excluded.has(notebook.id) || visited.has(notebook.id)) continue;
      visited.add(notebook.id);
      rows.push({ id: notebook.id, name: notebook.name, depth });
      walk(notebook.id, depth + 1);
    }
  };
  walk(null, 0);
  return rows;
}

/** How many folders and notes sit directly in each folder. */
export function childCounts(
  notebooks: readonly Notebook[],
  notes: readonly { notebookId: string | null }[],
): Map<string, { folders: number; notes: number }> {
  const counts = new Map<string, { folders: number; notes: number }>();
  const entry = (id: string) => {
    let found = counts.get(id);
    if (!found) {
      found = { folders: 0, notes: 0 };
      counts.set(id, found);
    }
    return found;
  };
  for (const notebook of notebooks) if (notebook.parentId) entry(notebook.parentId).folders += 1;
  for (const note of notes) if (note.notebookId) entry(note.notebookId).notes += 1;
  return counts;
}
