import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../service/apiError';
import { WORKSPACE_DEFAULTS, type RailView, type WorkspaceValues } from '../workspaceStore';
import { createFromRail, type CreateFromRailDeps } from './createFromRail';

function setup(railView: RailView, overrides: Partial<CreateFromRailDeps> = {}) {
  let values: WorkspaceValues = {
    ...WORKSPACE_DEFAULTS,
    railView,
    explorerMode: 'files',
    currentFolderId: 'folder-1',
    selectedNoteId: 'before',
  };
  const deps: CreateFromRailDeps = {
    askName: async () => 'Plans',
    createNote: vi.fn(async () => ({ id: 'new' })),
    workspace: () => values,
    setWorkspace: (next) => {
      values = { ...values, ...next };
    },
    showError: vi.fn(),
    otherErrorText: 'Could not create',
    ...overrides,
  };
  return { deps, values: () => values };
}

describe('creating a note from the rail', () => {
  it.each<[RailView, string | null, Partial<WorkspaceValues>]>([
    ['files', 'folder-1', { railView: 'files', explorerMode: 'files' }],
    ['recent', null, { railView: 'recent', explorerMode: 'files' }],
    ['search', null, { railView: 'recent', explorerMode: 'recent', listHidden: false }],
    ['trash', null, { railView: 'recent', explorerMode: 'recent', listHidden: false }],
  ])('from %s: created in %s, opened and focused', async (view, folder, after) => {
    const { deps, values } = setup(view);
    await createFromRail('md', deps);
    expect(deps.createNote).toHaveBeenCalledWith({
      notebookId: folder,
      title: 'Plans',
      contentMarkdown: '',
      format: 'md',
    });
    expect(values()).toMatchObject({ ...after, selectedNoteId: 'new', freshNoteId: 'new' });
  });

  it('stops when the name prompt is cancelled', async () => {
    const { deps, values } = setup('recent', { askName: async () => null });
    await createFromRail('txt', deps);
    expect(deps.createNote).not.toHaveBeenCalled();
    expect(values().selectedNoteId).toBe('before');
  });

  it.each([
    ['the service message', new ApiError(507, 'Storage full'), 'Storage full'],
    ['the fixed text for anything else', new Error('IndexedDB closed'), 'Could not create'],
  ])('a failure shows %s and keeps the selection', async (_, error, shown) => {
    const { deps, values } = setup('trash', {
      createNote: async () => {
        throw error;
      },
    });
    await createFromRail('txt', deps);
    expect(deps.showError).toHaveBeenCalledWith(shown);
    expect(values()).toMatchObject({
      railView: 'trash',
      selectedNoteId: 'before',
      freshNoteId: null,
    });
  });
});
