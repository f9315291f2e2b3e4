// The explorer's actions on folders and notes: open, create, rename, move, delete, singly or
// for the selection. Notebook changes go to the service; note changes are local-first.
// Every failure is shown as a toast.
import { useQueryClient } from '@tanstack/react-query';
import { useMemo } from 'react';
import { useI18n } from '../../prefs/i18n';
import { useUiFlags } from '../../prefs/ui-flags';
import { ApiError } from '../../service/apiError';
import type { NoteFormat } from '../../store/noteRecords';
import {
  noteQueries,
  useNotebookOperations,
  useNoteOperations,
} from '../../store/useNoteOperations';
import { confirm, prompt, showToast } from '../kit';
import { useWorkspace } from '../workspaceStore';
import {
  folderKey,
  noteKey,
  planBulkDelete,
  planBulkMove,
  resolveSelection,
  type BulkStep,
} from './bulk';
import { useExplorerStore, useExplorerVariant, type BulkRef, type ItemRef } from './explorerState';
import type { ExplorerData } from './useExplorerData';

export function useExplorerActions(data: ExplorerData) {
  const { t } = useI18n();
  const store = useExplorerStore();
  const variant = useExplorerVariant();
  const queryClient = useQueryClient();
  const notes = useNoteOperations();
  const notebooks = useNotebookOperations();
  const workspace = useWorkspace.getState;

  return useMemo(() => {
    const explorer = store.getState;
    const failure = (error: unknown) =>
      showToast(error instanceof ApiError ? error.message : t('sidebar.createNotebookError'));

    const openNote = (id: string) =>
      workspace().set(
        variant === 'narrow'
          ? { selectedNoteId: id, mobilePane: 'editor' }
          : { selectedNoteId: id },
      );

    const openFolder = (id: string | null) => workspace().set({ currentFolderId: id });

    const prefetch = (id: string) => void noteQueries.prefetchNote(queryClient, id);

    async function createNote(format: NoteFormat) {
      explorer().set({ createMenuOpen: false });
      const title = await prompt({
        title: t('sidebar.newFileTitle'),
        placeholder: t('common.untitled'),
        confirmLabel: t('sidebar.newFileCreate'),
      });
      if (title === null) return;
      const { explorerMode, currentFolderId } = workspace();
      try {
        const note = await notes.createNote({
          notebookId: explorerMode === 'files' ? currentFolderId : null,
          title,
          contentMarkdown: '',
          format,
        });
        workspace().set({ freshNoteId: note.id });
        openNote(note.id);
      } catch (error) {
        failure(error);
      }
    }

    async function newFolder() {
      explorer().set({ createMenuOpen: false });
      workspace().set({ explorerMode: 'files' });
      const name = await prompt({
        title: t('files.newFolderAction'),
        placeholder: t('sidebar.notebookNamePh'),
        confirmLabel: t('sidebar.newFileCreate'),
      });
      if (name === null) return;
      try {
        await notebooks.createNotebook(name, workspace().currentFolderId);
      } catch (error) {
        failure(error);
      }
    }

    /**
     * The name field shows on the item's row in the Files mode, so the explorer opens the folder
     * that holds the item (a note picked in the Recent list lives elsewhere).
     */
    function startRename(item: ItemRef) {
      const holder = item.kind === 'note' ? item.notebookId : item.parentId;
      const { railView } = workspace();
      workspace().set({
        explorerMode: 'files',
        currentFolderId: holder,
        ...(railView === 'recent' ? { railView: 'files' as const } : {}),
      });
      explorer().set({
        editTarget: { kind: item.kind, id: item.id },
        editValue: item.name,
        menuTarget: null,
      });
    }

    async function commitRename() {
      const { editTarget, editValue } = explorer();
      if (!editTarget) return;
      explorer().set({ editTarget: null });
      const name = editValue.trim();
      if (name === '') return;
      try {
        if (editTarget.kind === 'folder') {
          const notebook = data.notebooksById.get(editTarget.id);
          if (!notebook || notebook.name === name) return;
          await notebooks.updateNotebook(
            notebook.id,
            name,
            notebook.sortOrder ?? 0,
            notebook.parentId ?? null,
          );
        } else {
          if (data.notesById.get(editTarget.id)?.title === name) return;
          await notes.renameNote(editTarget.id, name);
        }
      } catch (error) {
        failure(error);
      }
    }

    async function runSteps(steps: readonly BulkStep[]): Promise<boolean> {
      try {
        for (const step of steps) {
          switch (step.kind) {
            case 'moveFolder':
              await notebooks.updateNotebook(
                step.notebook.id,
                step.notebook.name,
                step.notebook.sortOrder ?? 0,
                step.parentId,
              );
              break;
            case 'moveNote':
              await notes.moveNote(step.id, step.notebookId);
              break;
            case 'deleteNote':
              await notes.deleteNote(step.id, step.notebookId);
              break;
            case 'deleteFolder':
              await notebooks.deleteNotebook(step.id);
              break;
          }
        }
        return true;
      } catch (error) {
        failure(error);
        return false;
      }
    }

    const leaveSelection = () => explorer().set({ selectionMode: false, selectedKeys: new Set() });

    function selectedItems() {
      return resolveSelection(explorer().selectedKeys, data.notesById, data.notebooksById);
    }

    function bulkRef(): BulkRef {
      const items = selectedItems();
      return {
        kind: 'bulk',
        id: 'bulk',
        name: t('explorer.selectedCount', { count: items.length }),
        items,
      };
    }

    async function pickDestination(destination: string | null) {
      const target = explorer().moveTarget;
      explorer().set({ moveTarget: null });
      if (!target) return;
      if (target.kind === 'bulk') {
        if (await runSteps(planBulkMove(target.items, data.notebooks, destination)))
          leaveSelection();
        return;
      }
      if (target.kind === 'folder') {
        if (destination === target.id || destination === target.parentId) return;
        const notebook = data.notebooksById.get(target.id);
        await runSteps([
          {
            kind: 'moveFolder',
            notebook: notebook ?? {
              id: target.id,
              name: target.name,
              parentId: target.parentId,
              sortOrder: 0,
              updatedAt: '',
              isDeleted: false,
            },
            parentId: destination,
          },
        ]);
        return;
      }
      if (destination === target.notebookId) return;
      await runSteps([{ kind: 'moveNote', id: target.id, notebookId: destination }]);
    }

    async function deleteItem(item: ItemRef) {
      explorer().set({ menuTarget: null });
      const name = item.name !== '' ? item.name : t('common.untitled');
      const folder = item.kind === 'folder';
      const confirmed = await confirm({
        title: t(folder ? 'dialog.deleteNotebookTitle' : 'dialog.deleteNoteTitle'),
        message: t(folder ? 'dialog.deleteNotebookMsg' : 'dialog.deleteNoteRowMsg', { name }),
        confirmLabel: t('common.delete'),
        tone: 'danger',
      });
      if (!confirmed) return;
      if (!folder && workspace().selectedNoteId === item.id)
        workspace().set({ selectedNoteId: null });
      void runSteps([
        folder
          ? { kind: 'deleteFolder', id: item.id }
          : { kind: 'deleteNote', id: item.id, notebookId: item.notebookId },
      ]);
    }

    async function bulkDelete() {
      const items = selectedItems();
      if (items.length === 0) return;
      const confirmed = await confirm({
        title: t('dialog.deleteSelectionTitle', { count: items.length }),
        message: t('dialog.deleteSelectionMsg', { count: items.length }),
        confirmLabel: t('common.delete'),
        tone: 'danger',
      });
      if (!confirmed) return;
      const steps = planBulkDelete(items, data.notebooks);
      const done = await runSteps(steps);
      const selected = workspace().selectedNoteId;
      if (steps.some((step) => step.kind === 'deleteNote' && step.id === selected))
        workspace().set({ selectedNoteId: null });
      if (done) leaveSelection();
    }

    function bulkMove() {
      const ref = bulkRef();
      if (ref.items.length > 0) explorer().set({ moveTarget: ref });
    }

    function toggleSelection(key: string) {
      const keys = new Set(explorer().selectedKeys);
      if (keys.has(key)) keys.delete(key);
      else keys.add(key);
      explorer().set({ selectionMode: true, selectedKeys: keys });
    }

    const openSettings = () => useUiFlags.getState().setSettingsOpen(true);

    return {
      openNote,
      openFolder,
      prefetch,
      createNote,
      newFolder,
      startRename,
      commitRename,
      cancelRename: () => explorer().set({ editTarget: null }),
      openMenu: (item: ItemRef) => explorer().set({ menuTarget: item }),
      startMove: (item: ItemRef) => explorer().set({ moveTarget: item, menuTarget: null }),
      pickDestination,
      deleteItem,
      bulkDelete,
      bulkMove,
      toggleSelection,
      leaveSelection,
      selectedCount: () => selectedItems().length,
      openSettings,
      noteKey,
      folderKey,
    };
  }, [t, store, variant, queryClient, notes, notebooks, workspace, data]);
}

export type ExplorerActions = ReturnType<typeof useExplorerActions>;
