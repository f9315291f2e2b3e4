// The actions on one folder or note: a popup at the "…" button in the desktop explorer, a sheet
// in the narrow explorer and after a touch long press. Rename, Move, Delete.
import { useLayoutEffect, useRef, useState, useEffect } from 'react';
import { createPortal } from 'react-dom';
import { useI18n } from '../../prefs/i18n';
import { ActionRow, Dialog, Icon, useBackLayer, type IconName } from '../kit';
import { useExplorer, useExplorerStore, useExplorerVariant, type ItemRef } from './explorerState';
import type { ExplorerActions } from './useExplorerActions';

const MARGIN = 8;
const ASSUMED_HEIGHT = 120;

/** Keeps the popup 8 pixels inside the window. */
export function fitPopup(
  pos: { x: number; y: number },
  size: { width: number; height: number },
  window: { width: number; height: number },
) {
  return {
    left: Math.max(MARGIN, Math.min(pos.x, window.width - size.width - MARGIN)),
    top: Math.max(MARGIN, Math.min(pos.y, window.height - size.height - MARGIN)),
  };
}

export function ActionMenu({ actions }: { actions: ExplorerActions }) {
  const target = useExplorer((state) => state.menuTarget);
  const variant = useExplorerVariant();
  if (!target) return null;
  return variant === 'desktop' && target.pos ? (
    <Popup target={target} actions={actions} pos={target.pos} />
  ) : (
    <Sheet target={target} actions={actions} />
  );
}

function useItems(target: ItemRef, actions: ExplorerActions) {
  const { t } = useI18n();
  return [
    { icon: 'pencil', label: t('sidebar.rename'), run: () => actions.startRename(target) },
    { icon: 'move', label: t('explorer.move'), run: () => actions.startMove(target) },
    {
      icon: 'bin',
      label: t('common.delete'),
      run: () => void actions.deleteItem(target),
      danger: true,
    },
  ] satisfies { icon: IconName; label: string; run: () => void; danger?: boolean }[];
}

function Popup({
  target,
  actions,
  pos,
}: {
  target: ItemRef;
  actions: ExplorerActions;
  pos: { x: number; y: number };
}) {
  const { t } = useI18n();
  const store = useExplorerStore();
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState(() =>
    fitPopup(
      pos,
      { width: 168, height: ASSUMED_HEIGHT },
      { width: window.innerWidth, height: window.innerHeight },
    ),
  );
  const items = useItems(target, actions);
  const close = () => store.getState().set({ menuTarget: null });
  useLayoutEffect(() => {
    const box = menu.current?.getBoundingClientRect();
    if (box)
      setPlace(
        fitPopup(
          pos,
          { width: box.width, height: box.height },
          { width: window.innerWidth, height: window.innerHeight },
        ),
      );
  }, [pos]);
  useEffect(() => {
    menu.current?.querySelector<HTMLButtonElement>('button')?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      store.getState().set({ menuTarget: null });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [store]);
  return createPortal(
    <>
      <div
        className="fixed inset-0 z-[80]"
        onPointerDown={close}
        onContextMenu={(event) => {
          event.preventDefault();
          close();
        }}
      />
      <div
        ref={menu}
        role="menu"
        aria-label={target.name !== '' ? target.name : t('sidebar.rename')}
        style={{ left: place.left, top: place.top }}
        className="fixed z-[90] min-w-[168px] animate-pop-in rounded-xl border border-line bg-elevated p-1 shadow-pop"
      >
        {items.map((item) => (
          <button
            key={item.icon}
            type="button"
            role="menuitem"
            onClick={item.run}
            className={`flex w-full items-center gap-2.5 rounded-lg px-2.5 py-2 text-left text-[13px] ${item.danger ? 'text-danger hover:bg-danger/10' : 'text-ink hover:bg-muted'}`}
          >
            <Icon name={item.icon} size={17} />
            {item.label}
          </button>
        ))}
      </div>
    </>,
    document.body,
  );
}

function Sheet({ target, actions }: { target: ItemRef; actions: ExplorerActions }) {
  const { t } = useI18n();
  const store = useExplorerStore();
  const variant = useExplorerVariant();
  const items = useItems(target, actions);
  const close = () => store.getState().set({ menuTarget: null });
  useBackLayer(variant === 'narrow', close);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });
  return createPortal(
    <Dialog
      title={target.name !== '' ? target.name : t('sidebar.rename')}
      onClose={close}
      bodyClassName="pb-3"
    >
      {items.map((item) => (
        <ActionRow
          key={item.icon}
          icon={item.icon}
          label={item.label}
          onClick={item.run}
          danger={item.danger ?? false}
        />
      ))}
    </Dialog>,
    document.body,
  );
}
