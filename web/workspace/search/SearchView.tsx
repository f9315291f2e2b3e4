// The desktop search view of the list pane: the field, then the hits in the notes list's order.
import { useQueryClient } from '@tanstack/react-query';
import { useI18n } from '../../prefs/i18n';
import { noteQueries } from '../../store/useNoteOperations';
import { useExplorerData } from '../explorer/useExplorerData';
import { VirtualRows } from '../explorer/VirtualRows';
import { Icon } from '../kit';
import { useWorkspace } from '../workspaceStore';
import { SearchField } from './SearchField';
import { SearchHitRow } from './SearchHitRow';
import { useSearchHits, type SearchHit } from './useSearchHits';

export function SearchHits({
  hits,
  query,
  onOpen,
  large = false,
}: {
  hits: SearchHit[];
  query: string;
  onOpen: (id: string) => void;
  large?: boolean;
}) {
  const { t } = useI18n();
  const queryClient = useQueryClient();
  if (query === '' || hits.length === 0)
    return (
      <p
        className={`flex min-h-40 items-center justify-center text-[13px] ${query === '' ? 'text-ink-subtle' : 'text-ink-muted'}`}
      >
        {t(query === '' ? 'notes.searchPh' : 'notes.emptySearch')}
      </p>
    );
  return (
    <VirtualRows
      rows={hits}
      className="min-h-0 flex-1 overflow-y-auto px-2 pb-3"
      scrollProps={{ 'data-search-results': '' }}
      estimate={() => 52}
      render={(hit) => (
        <SearchHitRow
          hit={hit}
          onOpen={() => onOpen(hit.note.id)}
          onPointerEnter={() => void noteQueries.prefetchNote(queryClient, hit.note.id)}
          {...(large ? { glyphSize: 22, strokeWidth: 1.55 } : {})}
        />
      )}
    />
  );
}

export function SearchView() {
  const data = useExplorerData();
  const { query, hits } = useSearchHits(data);
  return (
    <div data-search-view="" className="flex min-h-0 flex-1 flex-col">
      <div className="px-3 pt-1.5 pb-2">
        <label className="flex min-h-10 items-center gap-2 rounded-xl bg-muted/55 px-3 focus-within:bg-muted/75">
          <Icon name="search" size={16} className="shrink-0 text-ink-subtle" />
          <SearchField className="text-[13.5px]" />
        </label>
      </div>
      <SearchHits
        hits={hits}
        query={query}
        onOpen={(id) => useWorkspace.getState().set({ selectedNoteId: id })}
      />
    </div>
  );
}
