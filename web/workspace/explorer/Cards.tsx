// The card rows of the narrow explorer: notes, folders and search hits. A press opens the
// item; a long press or the context-menu event opens its action sheet instead.
import type { ReactNode } from 'react';
import { useI18n } from '../../prefs/i18n';
import { Icon, type IconName } from '../kit';
import { NoteSyncMark } from '../sync';
import { useLongPress } from './useLongPress';

export function Card({
  glyph,
  title,
  line,
  trailing,
  onOpen,
  onLongPress,
  onPointerEnter,
  dataKind,
  badge,
}: {
  glyph: IconName;
  title: string;
  line: string;
  trailing?: boolean;
  onOpen: () => void;
  onLongPress: () => void;
  onPointerEnter?: () => void;
  dataKind: 'note' | 'folder';
  badge?: ReactNode;
}) {
  const press = useLongPress(onLongPress);
  return (
    <button
      type="button"
      data-card={dataKind}
      onClick={() => {
        if (!press.swallowClick()) onOpen();
      }}
      onPointerEnter={onPointerEnter}
      {...press.handlers}
      style={{ WebkitTouchCallout: 'none' }}
      className="mx-3 my-1.5 flex min-h-[72px] w-[calc(100%-24px)] items-center gap-4 rounded-[20px] bg-elevated py-2.5 pr-3.5 pl-2 text-left select-none active:bg-selected"
    >
      <span className="flex size-11 shrink-0 items-center justify-center rounded-[13px] bg-canvas text-ink-muted">
        <Icon name={glyph} size={20} />
      </span>
      <span className="min-w-0 flex-1">
        <span className="flex min-w-0 items-center gap-1.5">
          <span className="block truncate text-base font-semibold text-ink">{title}</span>
          {badge}
        </span>
        <span className="block truncate text-xs text-ink-muted">{line}</span>
      </span>
      {trailing ? (
        <Icon name="chevronRight" size={16} className="shrink-0 text-ink-subtle" />
      ) : null}
    </button>
  );
}

export function NoteCard({
  note,
  line,
  onOpen,
  onLongPress,
  onPointerEnter,
}: {
  note: { id: string; title: string; format: string; preview: string };
  /** Replaces the preview (the search mode puts the folder path here). */
  line?: string;
  onOpen: () => void;
  onLongPress: () => void;
  onPointerEnter?: () => void;
}) {
  const { t } = useI18n();
  return (
    <Card
      dataKind="note"
      glyph={note.format === 'md' ? 'markdownFile' : 'textFile'}
      title={note.title !== '' ? note.title : t('common.untitled')}
      line={line ?? (note.preview !== '' ? note.preview : t('notes.noPreview'))}
      onOpen={onOpen}
      onLongPress={onLongPress}
      {...(onPointerEnter ? { onPointerEnter } : {})}
      badge={<NoteSyncMark noteId={note.id} />}
    />
  );
}
