// Where to move a folder, a note or the selection: the folder tree without the subtrees of the
// folders being moved, with the current place checked.
import { useEffect, useMemo } from 'react';
import { createPortal } from 'react-dom';
import { useI18n } from '../../prefs/i18n';
import { Dialog, TreePickRow, useBackLayer } from '../kit';
import { pickerRows, subtreeOf } from './folders';
import { useExplorer, useExplorerStore, useExplorerVariant } from './explorerState';
import type { ExplorerActions } from './useExplorerActions';
import type { ExplorerData } from './useExplorerData';

export function FolderPicker({ data, actions }: { data: ExplorerData; actions: ExplorerActions }) {
  const target = useExplorer((state) => state.moveTarget);
  return target ? <Picker data={data} actions={actions} /> : null;
}

function Picker({ data, actions }: { data: ExplorerData; actions: ExplorerActions }) {
  const { t } = useI18n();
  const store = useExplorerStore();
  const variant = useExplorerVariant();
  const target = useExplorer((state) => state.moveTarget);
  const close = () => store.getState().set({ moveTarget: null });
  useBackLayer(variant === 'narrow', close);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') store.getState().set({ moveTarget: null });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [store]);
  const rows = useMemo(() => {
    if (!target) return [];
    const folders =
      target.kind === 'folder'
        ? [target.id]
        : target.kind === 'bulk'
          ? target.items.flatMap((item) => (item.kind === 'folder' ? [item.notebook.id] : []))
          : [];
    return pickerRows(data.notebooks, subtreeOf(data.notebooks, folders));
  }, [target, data.notebooks]);
  if (!target) return null;
  const current =
    target.kind === 'folder' ? target.parentId : target.kind === 'note' ? target.notebookId : null;
  return createPortal(
    <Dialog title={t('explorer.move')} subtitle={target.name} onClose={close} bodyClassName="pb-3">
      <div role="list" data-folder-picker="">
        <TreePickRow
          icon="folder"
          label={t('explorer.root')}
          depth={0}
          selected={current === null}
          onSelect={() => void actions.pickDestination(null)}
        />
        {rows.map((row) => (
          <TreePickRow
            key={row.id}
            icon="folder"
            label={row.name}
            depth={row.depth}
            selected={current === row.id}
            onSelect={() => void actions.pickDestination(row.id)}
          />
        ))}
      </div>
    </Dialog>,
    document.body,
  );
}
