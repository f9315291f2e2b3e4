// The explorer: recent notes and folders, in the list pane (desktop) or full width (narrow).
// Each variant keeps its own explorer state, started afresh when the layout changes. The narrow
// one's code loads when first needed; a start in a narrow window loads it before its first render.
import { useState } from 'react';
import { useI18n } from '../../prefs/i18n';
import { LoadFailed, useLoaded } from '../lazyLoad';
import { DesktopExplorer } from './DesktopExplorer';
import { createExplorerStore, ExplorerContext } from './explorerState';
import { useFolderFallback } from './folderFallback';
import { loadNarrowExplorer } from './narrowExplorerCode';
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
  const { t } = useI18n();
  const [narrow, retry] = useLoaded(loadNarrowExplorer, variant === 'narrow');
  if (variant === 'desktop') return <DesktopExplorer data={data} actions={actions} />;
  if (narrow === 'failed') return <LoadFailed message={t('common.loadFailed')} onRetry={retry} />;
  if (typeof narrow !== 'object') return null;
  const { NarrowExplorer } = narrow.loaded;
  return <NarrowExplorer data={data} actions={actions} />;
}
