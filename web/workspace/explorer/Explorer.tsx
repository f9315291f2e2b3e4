// The explorer: recent notes and folders, in the list pane (desktop) or full width (narrow).
// Each variant keeps its own explorer state, started afresh when the layout changes.
import { useState } from 'react';
import { DesktopExplorer } from './DesktopExplorer';
import { createExplorerStore, ExplorerContext } from './explorerState';
import { useFolderFallback } from './folderFallback';
import { NarrowExplorer } from './NarrowExplorer';
import { useExplorerActions } from './useExplorerActions';
import { useExplorerData } from './useExplorerData';

export function Explorer({ variant }: { variant: 'desktop' | 'narrow' }) {
  const [store] = useState(createExplorerStore);
  return (
    <ExplorerContext.Provider value={{ store, variant }}>
      <ExplorerBody variant={variant} />
    </ExplorerContext.Provider>
  );
}

function ExplorerBody({ variant }: { variant: 'desktop' | 'narrow' }) {
  const data = useExplorerData();
  const actions = useExplorerActions(data);
  useFolderFallback(data.notebooksLoaded, data.notebooksById);
  return variant === 'desktop' ? (
    <DesktopExplorer data={data} actions={actions} />
  ) : (
    <NarrowExplorer data={data} actions={actions} />
  );
}
