// What a press on a rail view button does to the workspace. A press on the view already shown
// collapses the list pane; any other press shows that view's list. Search and Trash leave the
// explorer's mode alone, so the explorer comes back in the mode it had.
import type { RailView, WorkspaceValues } from '../workspaceStore';

type RailValues = Pick<WorkspaceValues, 'railView' | 'explorerMode' | 'listHidden'>;

export function railClick(current: RailValues, view: RailView): Partial<WorkspaceValues> {
  if (view === current.railView && !current.listHidden) return { listHidden: true };
  if (view === 'recent' || view === 'files')
    return { railView: view, explorerMode: view, listHidden: false };
  return { railView: view, listHidden: false };
}
