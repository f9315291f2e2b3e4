// Creating a note from the rail's new-note menu: ask for its name, create it where the rail
// says, then open it with its editor focused. A failure is shown and changes no selection.
import { ApiError } from '../../service/apiError';
import type { NoteFormat } from '../../prefs/preferences';
import type { CreateNoteInput } from '../../store/noteOperations';
import type { WorkspaceValues } from '../workspaceStore';
import { railClick } from './railClick';

export interface CreateFromRailDeps {
  /** Resolves with the entered name, or null when the user cancels. */
  askName: () => Promise<string | null>;
  createNote: (input: CreateNoteInput) => Promise<{ id: string }>;
  workspace: () => WorkspaceValues;
  setWorkspace: (values: Partial<WorkspaceValues>) => void;
  showError: (message: string) => void;
  /** The text shown for a failure that is not the service's. */
  otherErrorText: string;
}

export async function createFromRail(format: NoteFormat, deps: CreateFromRailDeps): Promise<void> {
  const title = await deps.askName();
  if (title === null) return;
  const before = deps.workspace();
  const notebookId = before.railView === 'files' ? before.currentFolderId : null;
  let id: string;
  try {
    ({ id } = await deps.createNote({ notebookId, title, contentMarkdown: '', format }));
  } catch (error) {
    deps.showError(error instanceof ApiError ? error.message : deps.otherErrorText);
    return;
  }
  const now = deps.workspace();
  const leaveView =
    now.railView === 'search' || now.railView === 'trash' ? railClick(now, 'recent') : {};
  deps.setWorkspace({ freshNoteId: id, ...leaveView, selectedNoteId: id });
}
