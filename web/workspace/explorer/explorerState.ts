// The state one explorer instance keeps for itself: sort order, open menus, the name field and
// the selection. The desktop and the narrow explorer each have their own, started afresh.
import { createContext, useContext } from 'react';
import { createStore, useStore, type StoreApi } from 'zustand';
import type { SelectedItem } from './bulk';
import type { SortMode } from './sort';

export type ItemRef =
  | {
      kind: 'note';
      id: string;
      name: string;
      notebookId: string | null;
      pos?: { x: number; y: number };
    }
  | {
      kind: 'folder';
      id: string;
      name: string;
      parentId: string | null;
      pos?: { x: number; y: number };
    };

type MenuPos = { x: number; y: number };

/** A folder row's item, as the menus and the name field take it. */
export function folderRef(
  notebook: { id: string; name: string; parentId?: string | null },
  pos?: MenuPos,
): ItemRef {
  return {
    kind: 'folder',
    id: notebook.id,
    name: notebook.name,
    parentId: notebook.parentId ?? null,
    ...(pos ? { pos } : {}),
  };
}

/** A note row's item, as the menus and the name field take it. */
export function noteRef(
  note: { id: string; title: string; notebookId?: string | null },
  pos?: MenuPos,
): ItemRef {
  return {
    kind: 'note',
    id: note.id,
    name: note.title,
    notebookId: note.notebookId ?? null,
    ...(pos ? { pos } : {}),
  };
}

export interface BulkRef {
  kind: 'bulk';
  id: 'bulk';
  name: string;
  items: SelectedItem[];
}

export interface EditTarget {
  kind: 'folder' | 'note';
  id: string;
}

export interface ExplorerValues {
  sortMode: SortMode;
  menuTarget: ItemRef | null;
  moveTarget: ItemRef | BulkRef | null;
  editTarget: EditTarget | null;
  editValue: string;
  selectionMode: boolean;
  /** Insertion order is selection order. */
  selectedKeys: ReadonlySet<string>;
  createMenuOpen: boolean;
}

export interface ExplorerState extends ExplorerValues {
  set(values: Partial<ExplorerValues>): void;
}

export function createExplorerStore(): StoreApi<ExplorerState> {
  return createStore<ExplorerState>()((set) => ({
    sortMode: 'updatedDesc',
    menuTarget: null,
    moveTarget: null,
    editTarget: null,
    editValue: '',
    selectionMode: false,
    selectedKeys: new Set(),
    createMenuOpen: false,
    set: (values) => set(values),
  }));
}

export const ExplorerContext = createContext<{
  store: StoreApi<ExplorerState>;
  variant: 'desktop' | 'narrow';
} | null>(null);

function useExplorerContext() {
  const context = useContext(ExplorerContext);
  if (!context) throw new Error('The explorer state is used outside an explorer.');
  return context;
}

export function useExplorer<T>(selector: (state: ExplorerState) => T): T {
  return useStore(useExplorerContext().store, selector);
}

export function useExplorerStore(): StoreApi<ExplorerState> {
  return useExplorerContext().store;
}

export function useExplorerVariant(): 'desktop' | 'narrow' {
  return useExplorerContext().variant;
}
