// The explorer as the whole notes section of the narrow layout: floating chips, the list
// (search results, Recent or Files) with pull to refresh, and the bottom bar with the mode
// switch, the search pill and the create button with its menu.
import { useQueryClient } from '@tanstack/react-query';
import { useMemo, useRef } from 'react';
import { useI18n } from '../../prefs/i18n';
import { noteSummaries } from '../../store/summariesPage';
import { queryKeys } from '../../store/queryKeys';
import { useSearchHits } from '../search/useSearchHits';
import { EmptyState, Icon, useBackLayer } from '../kit';
import { useWorkspace } from '../workspaceStore';
import { ActionMenu } from './ActionMenu';
import { Card, NoteCard } from './Cards';
import { folderRef, noteRef, useExplorer } from './explorerState';
import { FolderPicker } from './FolderPicker';
import { childCounts, folderPath } from './folders';
import { filesRows, recentRows, type ListRow } from './listRows';
import { NameField } from './NameField';
import { NarrowBottomBar } from './NarrowBottomBar';
import { NarrowChips } from './NarrowChips';
import { usePullToRefresh } from './usePullToRefresh';
import type { ExplorerActions } from './useExplorerActions';
import type { ExplorerData } from './useExplorerData';
import { VirtualRows } from './VirtualRows';

type NarrowRow =
  ListRow | { type: 'hit'; key: string; hit: ReturnType<typeof useSearchHits>['hits'][number] };

export function NarrowExplorer({
  data,
  actions,
}: {
  data: ExplorerData;
  actions: ExplorerActions;
}) {
  const { t } = useI18n();
  const queryClient = useQueryClient();
  const mode = useWorkspace((state) => state.explorerMode);
  const folderId = useWorkspace((state) => state.currentFolderId);
  const searchOpen = useWorkspace((state) => state.searchOpen);
  const sortMode = useExplorer((state) => state.sortMode);
  const editTarget = useExplorer((state) => state.editTarget);
  const scrollRef = useRef<HTMLDivElement>(null);
  const rootName = t('explorer.root');
  const inSubfolder = !searchOpen && mode === 'files' && folderId !== null;
  const { query, hits } = useSearchHits(data, sortMode);

  const pull = usePullToRefresh(scrollRef, () =>
    Promise.allSettled([
      noteSummaries.reload(),
      queryClient.refetchQueries({ queryKey: queryKeys.notebooks }),
    ]),
  );

  useBackLayer(searchOpen, () => useWorkspace.getState().set({ searchOpen: false }));

  const counts = useMemo(
    () => childCounts(data.notebooks, data.notes),
    [data.notebooks, data.notes],
  );
  const rows = useMemo((): NarrowRow[] => {
    if (searchOpen) return hits.map((hit) => ({ type: 'hit', key: hit.key, hit }));
    if (mode === 'recent') return recentRows(data.notes, data.readAt);
    return filesRows({
      notebooks: data.notebooks,
      notebooksById: data.notebooksById,
      notes: data.notes,
      folderId,
      sortMode,
      query: '',
      rootName,
      sections: true,
    });
  }, [searchOpen, hits, mode, data, folderId, sortMode, rootName]);

  const editKey = editTarget ? `${editTarget.kind}:${editTarget.id}` : null;
  const noteMenu = (note: { id: string; title: string; notebookId: string | null }) =>
    actions.openMenu(noteRef(note));

  const render = (row: NarrowRow) => {
    switch (row.type) {
      case 'heading':
      case 'section':
        return (
          <h3 className="px-5 pt-4 pb-[5px] text-[11px] font-medium tracking-[0.073em] text-ink-subtle">
            {row.type === 'heading'
              ? t(`bucket.${row.bucket}`)
              : t(row.section === 'folders' ? 'files.foldersSection' : 'files.notesSection')}
          </h3>
        );
      case 'hit':
        return (
          <NoteCard
            note={row.hit.note}
            line={row.hit.path}
            onOpen={() => actions.openNote(row.hit.note.id)}
            onLongPress={() => noteMenu(row.hit.note)}
            onPointerEnter={() => actions.prefetch(row.hit.note.id)}
          />
        );
      case 'folder': {
        const { notebook } = row;
        if (editKey === row.key) return <NameField kind="folder" actions={actions} />;
        const count = counts.get(notebook.id) ?? { folders: 0, notes: 0 };
        return (
          <Card
            dataKind="folder"
            glyph="folder"
            title={notebook.name}
            line={t('files.folderSummary', { folders: count.folders, notes: count.notes })}
            trailing
            onOpen={() => actions.openFolder(notebook.id)}
            onLongPress={() => actions.openMenu(folderRef(notebook))}
          />
        );
      }
      case 'note': {
        const { note } = row;
        if (editKey === row.key)
          return <NameField kind="note" format={note.format} actions={actions} />;
        return (
          <NoteCard
            note={note}
            onOpen={() => actions.openNote(note.id)}
            onLongPress={() => noteMenu(note)}
            onPointerEnter={() => actions.prefetch(note.id)}
          />
        );
      }
    }
  };

  const emptyState = () => {
    if (searchOpen) {
      if (query === '')
        return (
          <EmptyState
            icon={<Icon name="search" size={34} />}
            title={t('search.promptTitle')}
            hint={t('search.promptHint')}
          />
        );
      return hits.length === 0 ? (
        <EmptyState
          icon={<Icon name="search" size={34} />}
          title={t('notes.emptySearch')}
          hint={t('search.emptyHint')}
        />
      ) : null;
    }
    if (!data.notesLoaded) return <div className="flex-1" />;
    if (mode === 'recent' && data.notes.length === 0)
      return (
        <EmptyState
          icon={<Icon name="textFile" size={34} />}
          title={t('notes.emptyTitle')}
          hint={t('notes.emptyHint')}
        />
      );
    if (mode === 'files' && rows.length === 0 && editTarget === null)
      return folderId === null ? (
        <EmptyState
          icon={<Icon name="folderPlus" size={34} />}
          title={t('files.rootEmptyTitle')}
          hint={t('files.rootEmptyHint')}
        />
      ) : (
        <EmptyState
          icon={<Icon name="folderPlus" size={34} />}
          title={t('files.emptyTitle')}
          hint={t('files.emptyHint')}
        />
      );
    return null;
  };
  const empty = emptyState();
  const path = folderPath(data.notebooksById, folderId, rootName);
  const parent = path.length >= 2 ? path[path.length - 2] : undefined;

  return (
    <div
      data-explorer="narrow"
      data-mode={searchOpen ? 'search' : mode}
      className="relative flex min-h-0 flex-1 flex-col"
    >
      {inSubfolder ? (
        <header className="flex min-h-14 shrink-0 items-center gap-2 px-3">
          <button
            type="button"
            aria-label={t('files.backTo', { name: parent?.name ?? rootName })}
            onClick={() => actions.openFolder(parent?.id ?? null)}
            className="flex size-10 items-center justify-center rounded-full text-ink hover:bg-muted"
          >
            <Icon name="arrowLeft" size={20} />
          </button>
          <h2 className="min-w-0 flex-1 truncate font-serif text-[17px] font-semibold text-ink">
            {path[path.length - 1]?.name ?? ''}
          </h2>
        </header>
      ) : (
        <NarrowChips actions={actions} />
      )}
      {pull.indicator}
      <VirtualRows
        rows={rows}
        scrollRef={scrollRef}
        className="flex min-h-0 flex-1 flex-col overflow-y-auto"
        scrollProps={{ 'data-explorer-list': '', ...pull.handlers, style: pull.style }}
        empty={empty ?? undefined}
        estimate={(row) => (row.type === 'heading' || row.type === 'section' ? 37 : 84)}
        render={render}
        paddingStart={inSubfolder ? 12 : 68}
        paddingEnd={104}
        revealKey={editKey}
      />
      <NarrowBottomBar actions={actions} inSubfolder={inSubfolder} />
      <ActionMenu actions={actions} />
      <FolderPicker data={data} actions={actions} />
    </div>
  );
}
