// One hit of the desktop search view and the search dialog: glyph tile, title, folder path.
import { useI18n } from '../../prefs/i18n';
import { Icon } from '../kit';
import type { SearchHit } from './useSearchHits';

export function SearchHitRow({
  hit,
  onOpen,
  onPointerEnter,
  glyphSize = 18,
  strokeWidth = 2,
}: {
  hit: SearchHit;
  onOpen: () => void;
  onPointerEnter: () => void;
  glyphSize?: number;
  strokeWidth?: number;
}) {
  const { t } = useI18n();
  const { note } = hit;
  return (
    <button
      type="button"
      data-search-hit=""
      onClick={onOpen}
      onPointerEnter={onPointerEnter}
      className="flex min-h-[52px] w-full items-center gap-2.5 rounded-xl px-3 text-left hover:bg-muted focus-visible:bg-muted focus-visible:outline-none"
    >
      <span className="flex size-8 shrink-0 items-center justify-center text-ink-muted">
        <Icon
          name={note.format === 'md' ? 'markdownFile' : 'textFile'}
          size={glyphSize}
          strokeWidth={strokeWidth}
        />
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-[13.5px] font-medium text-ink">
          {note.title !== '' ? note.title : t('common.untitled')}
        </span>
        <span className="block truncate text-[11.5px] text-ink-subtle">{hit.path}</span>
      </span>
    </button>
  );
}
