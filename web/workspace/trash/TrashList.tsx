// The trash list of the list pane (desktop layout); the pane's header gives its title.
import { LazyTrashContent } from './LazyTrashContent';

export function TrashList() {
  return (
    <div data-trash-view="" className="flex min-h-0 flex-1 flex-col">
      <LazyTrashContent />
    </div>
  );
}
