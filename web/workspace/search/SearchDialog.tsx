// The search dialog of the desktop explorer, shown while the narrow search mode is open when
// the window grows past the breakpoint. Choosing a hit keeps the text; Escape or the scrim
// empties it.
import { useEffect } from 'react';
import { createPortal } from 'react-dom';
import { useI18n } from '../../prefs/i18n';
import { useExplorer } from '../explorer/explorerState';
import { useExplorerData } from '../explorer/useExplorerData';
import { Icon } from '../kit';
import { useWorkspace } from '../workspaceStore';
import { SearchField } from './SearchField';
import { SearchHits } from './SearchView';
import { useSearchHits } from './useSearchHits';

const dismiss = () => useWorkspace.getState().set({ searchOpen: false, searchText: '' });

export function SearchDialog() {
  const { t } = useI18n();
  const data = useExplorerData();
  const sortMode = useExplorer((state) => state.sortMode);
  const { query, hits } = useSearchHits(data, sortMode);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') dismiss();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return createPortal(
    <div
      role="dialog"
      aria-modal="true"
      aria-labelledby="search-title"
      className="fixed inset-0 z-[70] flex items-center justify-center"
    >
      <button
        type="button"
        aria-label={t('explorer.search')}
        onClick={dismiss}
        className="absolute inset-0 animate-scrim-in cursor-default bg-black/40"
      />
      <section className="relative flex max-h-[80vh] w-[min(448px,calc(100vw-32px))] animate-pop-in flex-col rounded-2xl bg-elevated shadow-pop">
        <header className="px-5 pt-4 pb-3">
          <h2 id="search-title" className="font-serif text-lg font-semibold text-ink">
            {t('explorer.search')}
          </h2>
          <label className="mt-3 flex min-h-10 items-center gap-2 rounded-xl bg-muted/55 px-3 focus-within:bg-muted/75">
            <Icon name="search" size={16} className="shrink-0 text-ink-subtle" />
            <SearchField className="text-sm" />
          </label>
        </header>
        <div className="flex min-h-[220px] flex-col overflow-hidden">
          <SearchHits
            hits={hits}
            query={query}
            large
            onOpen={(id) => useWorkspace.getState().set({ searchOpen: false, selectedNoteId: id })}
          />
        </div>
      </section>
    </div>,
    document.body,
  );
}
