// The narrow layout: one pane at a time, the notes section or the note pane, which slides in.
import { Explorer } from '../explorer/Explorer';
import { LazyNotePane } from '../note/LazyNotePane';
import { useWorkspace } from '../workspaceStore';

export function NarrowLayout() {
  const mobilePane = useWorkspace((state) => state.mobilePane);
  const selectedNoteId = useWorkspace((state) => state.selectedNoteId);
  return (
    <div
      data-layout="narrow"
      data-selected-note={selectedNoteId ?? undefined}
      className="flex h-full min-h-0 w-full flex-col"
    >
      <div className="flex min-h-0 flex-1">
        {mobilePane === 'notes' ? (
          <section data-notes-section="" className="flex w-full min-w-0 flex-col bg-canvas">
            <Explorer variant="narrow" />
          </section>
        ) : (
          <section
            data-note-slot=""
            className="flex w-full min-w-0 animate-page-fade flex-col bg-page"
          >
            <LazyNotePane />
          </section>
        )}
      </div>
    </div>
  );
}
