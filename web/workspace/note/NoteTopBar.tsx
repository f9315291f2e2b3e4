// The bar above the note: back (narrow), title, save status (desktop), view switches,
// full screen (desktop) and the history button.
import { useState, type ReactNode } from 'react';
import { useI18n } from '../../prefs/i18n';
import { Icon, type IconName } from '../kit';
import type { ViewMode } from '../workspaceStore';
import type { SaveStatus } from './noteSession';

export interface NoteTopBarProps {
  wide: boolean;
  title: string;
  markdown: boolean;
  viewMode: ViewMode;
  fullscreen: boolean;
  status: SaveStatus;
  onBack: () => void;
  onViewMode: (mode: ViewMode) => void;
  onFullscreen: () => void;
  onHistory: () => void;
  onRetry: () => void;
}

function SwitchButton({
  mode,
  icon,
  label,
  pressed,
  wide,
  onClick,
}: {
  mode: ViewMode;
  icon: IconName;
  label: string;
  pressed: boolean;
  wide: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={pressed}
      data-view-mode={mode}
      onClick={onClick}
      className={`press flex shrink-0 items-center justify-center transition-colors ${wide ? 'h-7 w-7 rounded-[5px]' : 'h-9 w-9 rounded-full'} ${pressed ? 'bg-elevated text-accent shadow-card' : 'text-ink-muted hover:bg-muted'}`}
    >
      <Icon name={icon} size={wide ? 16 : 18} />
    </button>
  );
}

function Group({ wide, children }: { wide: boolean; children: ReactNode }) {
  return (
    <div
      role="group"
      className={`flex shrink-0 items-center ${wide ? 'gap-0.5 rounded-[7px] border border-line p-px' : 'gap-1'}`}
    >
      {children}
    </div>
  );
}

export function NoteTopBar(props: NoteTopBarProps) {
  const { t } = useI18n();
  const { wide, title, markdown, viewMode, fullscreen, status } = props;
  const editing = viewMode !== 'preview';
  const iconButton = wide
    ? 'press flex h-7 w-7 shrink-0 items-center justify-center rounded-[5px] text-ink-muted hover:bg-muted'
    : 'press flex h-10 w-10 shrink-0 items-center justify-center rounded-full text-ink-muted hover:bg-muted';
  return (
    <div
      className={`flex shrink-0 items-center gap-1 ${wide ? 'px-6 pt-3.5 pb-1' : 'min-h-14 border-b border-line bg-panel px-1.5'}`}
    >
      {wide ? null : (
        <button
          type="button"
          aria-label={t('editor.back')}
          title={t('editor.back')}
          onClick={props.onBack}
          className="press flex h-10 w-10 shrink-0 items-center justify-center rounded-full text-ink hover:bg-muted"
        >
          <Icon name="arrowLeft" size={20} />
        </button>
      )}
      <h1
        title={title !== '' ? title : t('common.untitled')}
        className={`min-w-0 flex-1 truncate ${wide ? 'text-[13px] font-medium text-ink-muted' : 'text-base font-semibold text-ink'} ${title === '' ? 'text-ink-subtle' : ''}`}
      >
        {title !== '' ? title : t('common.untitled')}
      </h1>
      <SaveState wide={wide} status={status} onRetry={props.onRetry} />
      {!markdown || !wide ? (
        <Group wide={wide}>
          <SwitchButton
            mode="edit"
            icon="pencil"
            label={t('editor.edit')}
            pressed={editing}
            wide={wide}
            onClick={() => props.onViewMode('edit')}
          />
          <SwitchButton
            mode="preview"
            icon="eye"
            label={t('editor.preview')}
            pressed={!editing}
            wide={wide}
            onClick={() => props.onViewMode('preview')}
          />
        </Group>
      ) : (
        <Group wide={wide}>
          {(
            [
              ['edit', 'pencil', 'editor.edit'],
              ['split', 'splitColumns', 'editor.split'],
              ['preview', 'eye', 'editor.preview'],
            ] as const
          ).map(([mode, icon, label]) => (
            <SwitchButton
              key={mode}
              mode={mode}
              icon={icon}
              label={t(label)}
              pressed={viewMode === mode}
              wide={wide}
              onClick={() => props.onViewMode(mode)}
            />
          ))}
        </Group>
      )}
      {wide ? (
        <button
          type="button"
          aria-label={fullscreen ? t('editor.exitFullscreen') : t('editor.fullscreen')}
          title={fullscreen ? t('editor.exitFullscreen') : t('editor.fullscreen')}
          onClick={props.onFullscreen}
          className={iconButton}
        >
          <Icon name={fullscreen ? 'leaveFullscreen' : 'enterFullscreen'} size={16} />
        </button>
      ) : null}
      <button
        type="button"
        aria-label={t('history.title')}
        title={t('history.title')}
        data-note-action="history"
        onClick={props.onHistory}
        className={iconButton}
      >
        <Icon name="history" size={wide ? 16 : 20} />
      </button>
    </div>
  );
}

/**
 * "Saving…" and "Saved" on the desktop; a refused save in either layout, which stays on
 * screen with its retry until the text is stored.
 */
function SaveState({
  wide,
  status,
  onRetry,
}: {
  wide: boolean;
  status: SaveStatus;
  onRetry: () => void;
}) {
  const { t } = useI18n();
  if (status === 'failed') {
    return (
      <div role="alert" className="flex shrink-0 items-center gap-1.5 text-[11.5px] text-danger">
        <span className="truncate">{t('editor.notSaved')}</span>
        <button
          type="button"
          onClick={onRetry}
          className="press rounded-[5px] px-1.5 py-0.5 font-semibold underline"
        >
          {t('editor.retrySave')}
        </button>
      </div>
    );
  }
  if (!wide) return null;
  return (
    <FadingStatus
      label={status === 'saving' ? t('editor.saving') : t('editor.saved')}
      shown={status !== 'idle'}
    />
  );
}

/** The status keeps its last words while it fades out, so the fade is seen rather than a blink. */
function FadingStatus({ label, shown }: { label: string; shown: boolean }) {
  const [lastLabel, setLastLabel] = useState(label);
  if (shown && label !== lastLabel) setLastLabel(label);
  return (
    <span
      role="status"
      aria-live="polite"
      className={`shrink-0 px-1 text-[11.5px] text-ink-subtle transition-opacity duration-500 ${shown ? 'opacity-100' : 'opacity-0'}`}
    >
      <span aria-hidden={!shown}>{shown ? label : lastLabel}</span>
    </span>
  );
}
