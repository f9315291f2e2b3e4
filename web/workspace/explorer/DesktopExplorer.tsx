// The explorer in the desktop list pane: the Recent list by date, or the Files mode with its
// header, each as one virtualized list; the selection bar, menus, picker and search dialog.
import { useMemo } from 'react';
import { useI18n } from '../../prefs/i18n';
import { SearchDialog } from '../search/SearchDialog';
import { searchQuery } from '../search/match';
import { Icon } from '../kit';
import { useWorkspace } from '../workspaceStore';
import { ActionMenu } from './ActionMenu';
import { folderRef, noteRef, useExplorer } from './explorerState';
import { FolderPicker } from './FolderPicker';
import { folderPath } from './folders';
import { NoteSyncMark } from '../sync';
import { DesktopRow } from './DesktopRow';
import { filesRows, recentRows, type ListRow } from './listRows';
import { MoreMenu } from './MoreMenu';
import { NameField } from './NameField';
import { SelectionBar } from './SelectionBar';
import type { ExplorerActions } from './useExplorerActions';
import type { ExplorerData } from './useExplorerData';
import { VirtualRows } from './VirtualRows';

export function DesktopExplorer({
  data,
  actions,
}: {
  data: ExplorerData;
  actions: ExplorerActions;
}) {
  const { t } = useI18n();
  const mode = useWorkspace((state) => state.explorerMode);
  const folderId = useWorkspace((state) => state.currentFolderId);
  const searchText = useWorkspace((state) => state.searchText);
  const searchOpen = useWorkspace((state) => state.searchOpen);
  const selectedNoteId = useWorkspace((state) => state.selectedNoteId);
  const sortMode = useExplorer((state) => state.sortMode);
  const selectionMode = useExplorer((state) => state.selectionMode);
  const selectedKeys = useExplorer((state) => state.selectedKeys);
  const menuTarget = useExplorer((state) => state.menuTarget);
  const editTarget = useExplorer((state) => state.editTarget);
  const query = searchQuery(searchText);
  const rootName = t('explorer.root');

  const rows = useMemo(
    () =>
      mode === 'recent'
        ? recentRows(data.notes, data.readAt)
        : filesRows({
            notebooks: data.notebooks,
            notebooksById: data.notebooksById,
            notes: data.notes,
            folderId,
            sortMode,
            query,
            rootName,
            sections: false,
          }),
    [mode, data, folderId, sortMode, query, rootName],
  );

  const selectedCount = selectionMode ? actions.selectedCount() : 0;
  const editKey = editTarget ? `${editTarget.kind}:${editTarget.id}` : null;

  const render = (row: ListRow) => {
    switch (row.type) {
      case 'heading':
        return (
          <h3 className="px-4 pt-3 pb-1.5 text-[11.5px] font-medium text-ink-subtle">
            {t(`bucket.${row.bucket}`)}
          </h3>
        );
      case 'section':
        return null;
      case 'folder': {
        const { notebook } = row;
        if (editKey === row.key) return <NameField kind="folder" actions={actions} />;
        return (
          <DesktopRow
            kind="folder"
            name={notebook.name}
            {...(row.path !== undefined ? { secondLine: row.path } : {})}
            selectionMode={selectionMode}
            selected={selectedKeys.has(row.key)}
            menuOpen={menuTarget?.kind === 'folder' && menuTarget.id === notebook.id}
            onOpen={() => actions.openFolder(notebook.id)}
            onToggle={() => actions.toggleSelection(row.key)}
            onMenu={(pos) => actions.openMenu(folderRef(notebook, pos))}
          />
        );
      }
      case 'note': {
        const { note } = row;
        if (editKey === row.key)
          return <NameField kind="note" format={note.format} actions={actions} />;
        return (
          <DesktopRow
            kind="note"
            name={note.title}
            format={note.format}
            secondLine={row.path ?? (note.preview !== '' ? note.preview : t('notes.noPreview'))}
            active={note.id === selectedNoteId}
            selectionMode={selectionMode}
            selected={selectedKeys.has(row.key)}
            menuOpen={menuTarget?.kind === 'note' && menuTarget.id === note.id}
            onOpen={() => actions.openNote(note.id)}
            onToggle={() => actions.toggleSelection(row.key)}
            onPointerEnter={() => actions.prefetch(note.id)}
            badge={<NoteSyncMark noteId={note.id} />}
            onMenu={(pos) => actions.openMenu(noteRef(note, pos))}
          />
        );
      }
    }
  };

  let empty: string | null = null;
  if (mode === 'recent' && data.notesLoaded && data.notes.length === 0) empty = t('notes.emptyNew');
  if (mode === 'files' && data.notesLoaded && rows.length === 0 && editTarget === null)
    empty = t(query !== '' ? 'notes.emptySearch' : 'notes.emptyNew');

  return (
    <div data-explorer="desktop" data-mode={mode} className="relative flex min-h-0 flex-1 flex-col">
      {selectionMode ? <SelectionBar count={selectedCount} actions={actions} /> : null}
      {mode === 'files' ? (
        <FilesHeader data={data} actions={actions} showMore={!selectionMode && query === ''} />
      ) : null}
      <VirtualRows
        rows={rows}
        className="min-h-0 flex-1 overflow-y-auto pb-3"
        scrollProps={{ 'data-explorer-list': '' }}
        empty={
          empty !== null ? (
            <p className="px-6 py-10 text-center text-sm text-ink-subtle">{empty}</p>
          ) : undefined
        }
        estimate={(row) =>
          row.type === 'heading' ? 37 : row.type === 'folder' && row.path === undefined ? 46 : 54
        }
        render={render}
        revealKey={editKey}
      />
      <ActionMenu actions={actions} />
      <FolderPicker data={data} actions={actions} />
      {searchOpen ? <SearchDialog /> : null}
    </div>
  );
}

function FilesHeader({
  data,
  actions,
  showMore,
}: {
  data: ExplorerData;
  actions: ExplorerActions;
  showMore: boolean;
}) {
  const { t } = useI18n();
  const folderId = useWorkspace((state) => state.currentFolderId);
  const path = folderPath(data.notebooksById, folderId, t('explorer.root'));
  const parent = path.length >= 2 ? path[path.length - 2] : undefined;
  const current = path[path.length - 1];
  const name = folderId === null || path.length === 1 ? t('files.root') : (current?.name ?? '');
  return (
    <div
      data-files-header=""
      className="relative flex min-h-10 shrink-0 items-center gap-1.5 px-3 py-1"
    >
      {parent ? (
        <button
          type="button"
          aria-label={t('files.backTo', { name: parent.name })}
          title={t('files.backTo', { name: parent.name })}
          onClick={() => actions.openFolder(parent.id)}
          className="flex size-8 shrink-0 items-center justify-center rounded-md text-ink-muted hover:bg-muted hover:text-ink"
        >
          <Icon name="folderUp" size={20} />
        </button>
      ) : (
        <span className="flex size-8 shrink-0 items-center justify-center text-ink-muted">
          <Icon name="home" size={20} />
        </span>
      )}
      <h3 className="min-w-0 flex-1 truncate font-serif text-[15px] font-semibold text-ink">
        {name}
      </h3>
      {showMore ? <MoreMenu actions={actions} /> : null}
    </div>
  );
}
