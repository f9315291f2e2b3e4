// The More menu of the desktop Files header: new folder, selection mode, and the sort page.
import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../../prefs/i18n';
import { Icon } from '../kit';
import { useExplorer, useExplorerStore } from './explorerState';
import { SORT_MODES } from './sort';
import type { ExplorerActions } from './useExplorerActions';

export function MoreMenu({ actions }: { actions: ExplorerActions }) {
  const { t } = useI18n();
  const store = useExplorerStore();
  const sortMode = useExplorer((state) => state.sortMode);
  const [open, setOpen] = useState(false);
  const [page, setPage] = useState<'main' | 'sort'>('main');
  const menu = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const close = () => {
    setOpen(false);
    setPage('main');
  };
  useEffect(() => {
    if (!open) return undefined;
    const onPointer = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!menu.current?.contains(target) && !button.current?.contains(target)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    window.addEventListener('pointerdown', onPointer);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('pointerdown', onPointer);
      window.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const item =
    'flex w-full items-center gap-2.5 rounded-lg px-2.5 py-2 text-left text-[13px] text-ink hover:bg-muted';
  return (
    <>
      <button
        ref={button}
        type="button"
        aria-label={t('common.more')}
        title={t('common.more')}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => (open ? close() : setOpen(true))}
        className="flex size-7 items-center justify-center rounded-md text-ink-muted hover:bg-muted hover:text-ink"
      >
        <Icon name="dots" size={17} strokeWidth={1.9} />
      </button>
      {open ? (
        <div
          ref={menu}
          role="menu"
          className="absolute top-9 right-4 z-30 w-[208px] animate-pop-in rounded-xl border border-line bg-elevated p-1 shadow-pop"
        >
          {page === 'main' ? (
            <>
              <button
                type="button"
                role="menuitem"
                className={item}
                onClick={() => {
                  close();
                  void actions.newFolder();
                }}
              >
                <Icon name="folderPlus" size={17} />
                {t('files.newFolderAction')}
              </button>
              <button
                type="button"
                role="menuitem"
                className={item}
                onClick={() => {
                  close();
                  store.getState().set({ menuTarget: null, selectionMode: true });
                }}
              >
                <Icon name="listCheck" size={17} />
                {t('explorer.select')}
              </button>
              <button
                type="button"
                role="menuitem"
                className={item}
                onClick={() => setPage('sort')}
              >
                <Icon name="sortArrows" size={17} />
                <span className="flex-1">{t('explorer.sort')}</span>
                <Icon name="chevronRight" size={14} className="text-ink-subtle" />
              </button>
            </>
          ) : (
            <>
              <button type="button" className={item} onClick={() => setPage('main')}>
                <Icon name="chevronLeft" size={14} />
                {t('common.back')}
              </button>
              <div className="px-2.5 pt-1.5 pb-1 text-[10px] tracking-[0.12em] text-ink-subtle uppercase">
                {t('explorer.sort')}
              </div>
              {SORT_MODES.map((mode) => (
                <button
                  key={mode}
                  type="button"
                  role="menuitemradio"
                  aria-checked={mode === sortMode}
                  className={`${item} ${mode === sortMode ? 'bg-selected text-accent' : ''}`}
                  onClick={() => {
                    store.getState().set({ sortMode: mode });
                    close();
                  }}
                >
                  <span className="flex-1">{t(`sort.${mode}`)}</span>
                  {mode === sortMode ? <span className="size-1.5 rounded-full bg-accent" /> : null}
                </button>
              ))}
            </>
          )}
        </div>
      ) : null}
    </>
  );
}
