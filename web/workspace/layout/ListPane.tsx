// The desktop list pane: a resizable column with the current view's title and its list.
// Collapsing animates the width to zero; the content keeps its width meanwhile, so it slides
// out of sight instead of squeezing.
import type { ReactNode } from 'react';
import { useI18n } from '../../prefs/i18n';
import { Explorer } from '../explorer/Explorer';
import { Icon } from '../kit';
import { SearchView } from '../search/SearchView';
import { TrashList } from '../trash/TrashList';
import { useWorkspace, type RailView } from '../workspaceStore';
import { useSidebarResize } from './useSidebarResize';

const TITLES: Record<RailView, string> = {
  recent: 'explorer.recent',
  files: 'explorer.files',
  search: 'explorer.search',
  trash: 'trash.title',
};

function body(view: RailView): ReactNode {
  switch (view) {
    case 'search':
      return <SearchView />;
    case 'trash':
      return <TrashList />;
    case 'recent':
    case 'files':
      return <Explorer variant="desktop" />;
  }
}

export function ListPane() {
  const { t } = useI18n();
  const railView = useWorkspace((state) => state.railView);
  const collapsed = useWorkspace((state) => state.fullscreen || state.listHidden);
  const { width, dragging, handleProps } = useSidebarResize();

  return (
    <aside
      data-list-pane={collapsed ? 'hidden' : 'shown'}
      aria-hidden={collapsed || undefined}
      inert={collapsed}
      style={{ width: collapsed ? 0 : width, opacity: collapsed ? 0 : 1 }}
      className={`korvo-desk-surface relative h-full shrink-0 overflow-hidden ${
        dragging ? '' : 'transition-[width,opacity] duration-300 ease-out'
      }`}
    >
      <div style={{ width }} className="flex h-full flex-col">
        <header className="flex min-h-[52px] shrink-0 items-center gap-2 pr-3 pl-5">
          <h2 className="min-w-0 flex-1 truncate font-serif text-[17px] font-semibold text-ink">
            {t(TITLES[railView])}
          </h2>
          <button
            type="button"
            aria-label={t('sidebar.hideList')}
            data-hide-list=""
            title={t('sidebar.hideList')}
            onClick={() => useWorkspace.getState().set({ listHidden: true })}
            className="press flex size-7 shrink-0 items-center justify-center rounded-full text-ink-muted hover:bg-muted hover:text-ink"
          >
            <Icon name="close" size={16} />
          </button>
        </header>
        <div className="flex min-h-0 flex-1 flex-col">{body(railView)}</div>
      </div>
      {collapsed ? null : (
        <div
          role="separator"
          aria-orientation="vertical"
          data-resize-handle=""
          {...handleProps}
          className="group absolute inset-y-0 right-0 z-10 w-2 cursor-col-resize touch-none"
        >
          <div className="ml-auto h-full w-px bg-transparent transition-colors group-hover:bg-accent" />
        </div>
      )}
    </aside>
  );
}
