// When the open folder disappears (deleted on another device and removed by a sync), the
// explorer goes up to the nearest folder of its old path that still exists, else the root.
import { useEffect } from 'react';
import type { Notebook } from '../../store/noteRecords';
import { useWorkspace } from '../workspaceStore';
import { folderPath } from './folders';

/** `path`: the ids from the top-level folder down to the one that was open. */
export function nearestExisting(
  path: readonly string[],
  byId: ReadonlyMap<string, Notebook>,
): string | null {
  for (let index = path.length - 1; index >= 0; index -= 1) {
    const id = path[index];
    if (id !== undefined && byId.has(id)) return id;
  }
  return null;
}

// Shared by both explorers, since the open folder is shared too.
let lastPath: string[] = [];

export function useFolderFallback(loaded: boolean, byId: ReadonlyMap<string, Notebook>): void {
  const folderId = useWorkspace((state) => state.currentFolderId);
  useEffect(() => {
    if (!loaded || folderId === null) return;
    if (byId.has(folderId)) {
      lastPath = folderPath(byId, folderId, '').flatMap((step) =>
        step.id === null ? [] : [step.id],
      );
      return;
    }
    const path = lastPath[lastPath.length - 1] === folderId ? lastPath : [folderId];
    useWorkspace.getState().set({ currentFolderId: nearestExisting(path, byId) });
  }, [loaded, folderId, byId]);
}
