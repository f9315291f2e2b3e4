// The desktop layout: rail, list pane and note pane side by side, each full height.
import { LazyNotePane } from '../note/LazyNotePane';
import { Rail } from '../rail/Rail';
import { useWorkspace } from '../workspaceStore';
import { ListPane } from './ListPane';

export function DesktopLayout() {
  const fullscreen = useWorkspace((state) => state.fullscreen);
  const selectedNoteId = useWorkspace((state) => state.selectedNoteId);
  return (
    <div
      data-layout="wide"
      data-selected-note={selectedNoteId ?? undefined}
      className="flex h-full min-h-0 w-full"
    >
      {fullscreen ? null : <Rail />}
      <ListPane />
      <section
        data-note-slot=""
        className="flex min-w-0 flex-1 flex-col overflow-hidden bg-page shadow-card"
      >
        <LazyNotePane />
      </section>
    </div>
  );
}
