// The row of an item being renamed: a text field that commits on Enter or when it loses the
// focus, and cancels on Escape (or, in the narrow explorer, on the back action).
import { useEffect, useRef } from 'react';
import { useI18n } from '../../prefs/i18n';
import { Icon, useBackLayer } from '../kit';
import { useExplorer, useExplorerStore, useExplorerVariant } from './explorerState';
import type { ExplorerActions } from './useExplorerActions';

export function NameField({
  kind,
  format,
  actions,
}: {
  kind: 'folder' | 'note';
  format?: string;
  actions: Pick<ExplorerActions, 'commitRename' | 'cancelRename'>;
}) {
  const onCommit = () => void actions.commitRename();
  const onCancel = actions.cancelRename;
  const { t } = useI18n();
  const variant = useExplorerVariant();
  const store = useExplorerStore();
  const value = useExplorer((state) => state.editValue);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  useBackLayer(variant === 'narrow', onCancel);
  const glyph = kind === 'folder' ? 'folder' : format === 'md' ? 'markdownFile' : 'textFile';
  const narrow = variant === 'narrow';
  return (
    <div
      className={
        narrow
          ? 'mx-3 my-1.5 flex min-h-[72px] items-center gap-4 rounded-[20px] border border-dashed border-line-strong bg-elevated py-2.5 pr-3.5 pl-2'
          : 'mx-3 my-0.5 flex min-h-[42px] items-center gap-2.5 rounded-lg bg-muted pr-3 pl-2.5 ring-1 ring-accent ring-inset'
      }
    >
      <span
        className={`flex shrink-0 items-center justify-center text-ink-muted ${narrow ? 'size-11 rounded-[13px] bg-canvas' : 'size-8'}`}
      >
        <Icon name={glyph} size={narrow ? 20 : 22} strokeWidth={1.55} />
      </span>
      <input
        ref={input}
        value={value}
        aria-label={t('sidebar.rename')}
        placeholder={t(kind === 'folder' ? 'sidebar.notebookNamePh' : 'common.untitled')}
        spellCheck={false}
        onChange={(event) => store.getState().set({ editValue: event.target.value })}
        onKeyDown={(event) => {
          if (event.nativeEvent.isComposing) return;
          if (event.key === 'Enter') {
            event.preventDefault();
            onCommit();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            event.stopPropagation();
            onCancel();
          }
        }}
        onBlur={onCommit}
        className={`min-w-0 flex-1 bg-transparent font-medium text-ink outline-none placeholder:text-ink-subtle ${narrow ? 'text-base' : 'text-[13.5px]'}`}
      />
    </div>
  );
}
