// The narrow explorer's bottom bar: the Recent/Files switch, the search pill that opens into
// the search field, and the create button with its menu (folder, Markdown, text).
import { useLayoutEffect, useRef, useState } from 'react';
import { useI18n } from '../../prefs/i18n';
import { SearchField } from '../search/SearchField';
import { Icon, useBackLayer, type IconName } from '../kit';
import { useWorkspace, type ExplorerMode } from '../workspaceStore';
import { useExplorer, useExplorerStore } from './explorerState';
import type { ExplorerActions } from './useExplorerActions';

const EASE = 'cubic-bezier(0.2, 0, 0, 1)';

export function NarrowBottomBar({
  actions,
  inSubfolder,
}: {
  actions: ExplorerActions;
  inSubfolder: boolean;
}) {
  const { t } = useI18n();
  const store = useExplorerStore();
  const mode = useWorkspace((state) => state.explorerMode);
  const searchOpen = useWorkspace((state) => state.searchOpen);
  const menuOpen = useExplorer((state) => state.createMenuOpen);
  const row = useRef<HTMLDivElement>(null);
  const [rowWidth, setRowWidth] = useState(0);
  const closeMenu = () => store.getState().set({ createMenuOpen: false });
  useBackLayer(menuOpen, closeMenu);

  useLayoutEffect(() => {
    const element = row.current;
    if (!element) return undefined;
    const observer = new ResizeObserver(() => setRowWidth(element.clientWidth));
    observer.observe(element);
    setRowWidth(element.clientWidth);
    return () => observer.disconnect();
  }, []);

  const switchHidden = searchOpen || inSubfolder;
  const chooseMode = (next: ExplorerMode) => {
    closeMenu();
    useWorkspace.getState().set({ explorerMode: next });
  };
  const pillWidth = inSubfolder ? 0 : searchOpen ? Math.max(56, rowWidth - 80) : 56;
  const turned = searchOpen || menuOpen;

  return (
    <>
      {menuOpen ? (
        <>
          <button
            type="button"
            aria-label={t('common.cancel')}
            tabIndex={-1}
            onClick={closeMenu}
            className="fixed inset-0 z-30 animate-[scrim-in_180ms_ease-out_both] bg-scrim"
          />
          <div className="absolute right-5 bottom-[calc(env(safe-area-inset-bottom)+1rem+56px+14px)] z-40 flex flex-col items-end gap-3.5">
            {(
              [
                ['create.folder', 'folderPlus', 90, () => void actions.newFolder()],
                ['create.markdown', 'markdownFile', 45, () => void actions.createNote('md')],
                ['create.text', 'textFile', 0, () => void actions.createNote('txt')],
              ] as [string, IconName, number, () => void][]
            ).map(([label, glyph, delay, run]) => (
              <button
                key={label}
                type="button"
                onClick={run}
                style={{ animationDelay: `${delay}ms` }}
                className="flex animate-pop-in items-center gap-2.5 rounded-full bg-elevated py-3.5 pr-[22px] pl-[18px] text-[15px] font-semibold text-ink shadow-card"
              >
                <Icon name={glyph} size={22} className="text-accent" />
                {t(label)}
              </button>
            ))}
          </div>
        </>
      ) : null}
      <div className="pointer-events-none absolute inset-x-0 bottom-0 z-40 px-5 pb-[calc(env(safe-area-inset-bottom)+1rem)]">
        <div ref={row} className="flex items-center gap-3">
          <div
            role="group"
            aria-hidden={switchHidden || undefined}
            style={{
              width: switchHidden ? 0 : undefined,
              padding: switchHidden ? 0 : 6,
              opacity: switchHidden || menuOpen ? 0 : 1,
              transition: 'width 300ms, padding 300ms, opacity 220ms',
            }}
            className={`relative flex h-14 max-w-[15rem] flex-1 overflow-hidden rounded-full bg-elevated shadow-card ${switchHidden || menuOpen ? '' : 'pointer-events-auto'}`}
          >
            <span
              className="absolute top-1.5 bottom-1.5 left-1.5 w-[calc(50%-6px)] rounded-full bg-selected"
              style={{
                transform: mode === 'files' ? 'translateX(100%)' : 'none',
                transition: `transform 280ms ${EASE}`,
              }}
            />
            {(['recent', 'files'] as const).map((item) => (
              <button
                key={item}
                type="button"
                aria-pressed={mode === item}
                tabIndex={switchHidden ? -1 : 0}
                onClick={() => chooseMode(item)}
                className={`relative z-10 flex-1 text-[15px] ${mode === item ? 'font-semibold text-accent' : 'font-medium text-ink-muted'}`}
              >
                {t(`explorer.${item}`)}
              </button>
            ))}
          </div>
          <div
            style={{
              width: pillWidth,
              opacity: menuOpen || inSubfolder ? 0 : 1,
              transition: 'width 300ms ease-out, opacity 300ms ease-out',
            }}
            className={`ml-auto flex h-14 shrink-0 items-center overflow-hidden rounded-full bg-elevated shadow-card ${menuOpen || inSubfolder ? '' : 'pointer-events-auto'}`}
          >
            {searchOpen ? (
              <div className="flex w-full items-center gap-2 px-4">
                <Icon name="search" size={20} className="shrink-0 text-ink-subtle" />
                <SearchField className="text-base" />
              </div>
            ) : (
              <button
                type="button"
                aria-label={t('explorer.search')}
                tabIndex={inSubfolder ? -1 : 0}
                onClick={() => {
                  closeMenu();
                  useWorkspace.getState().set({ searchOpen: true });
                }}
                className="flex size-14 shrink-0 items-center justify-center text-ink"
              >
                <Icon name="search" size={22} />
              </button>
            )}
          </div>
          <button
            type="button"
            aria-label={t(searchOpen ? 'common.cancel' : 'notes.newNote')}
            {...(searchOpen ? {} : { 'aria-expanded': menuOpen })}
            onClick={() => {
              if (searchOpen) useWorkspace.getState().set({ searchText: '', searchOpen: false });
              else store.getState().set({ createMenuOpen: !menuOpen });
            }}
            className={`pointer-events-auto flex size-14 shrink-0 items-center justify-center rounded-full shadow-card ${menuOpen ? 'bg-elevated text-ink-muted' : 'bg-fab text-white'}`}
          >
            <Icon
              name="plus"
              size={24}
              className={`transition-transform duration-[280ms] ease-out ${turned ? 'rotate-45' : ''}`}
            />
          </button>
        </div>
      </div>
    </>
  );
}
