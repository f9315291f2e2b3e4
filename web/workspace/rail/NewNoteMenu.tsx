// The new-note menu: a popover above every pane, closed by any press outside it or by Escape.
import { useLayoutEffect, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import type { NoteFormat } from '../../prefs/preferences';
import { useI18n } from '../../prefs/i18n';
import { Icon, type IconName } from '../kit';
import { fittedPlacement, initialPlacement, type Anchor } from './menuPlacement';

export const NEW_NOTE_MENU_WIDTH = 248;

interface Item {
  format: NoteFormat;
  icon: IconName;
  label: 'notes.newMarkdown' | 'notes.newText';
  hint: 'notes.newMarkdownHint' | 'notes.newTextHint';
}

const ITEMS: Item[] = [
  { format: 'md', icon: 'markdownFile', label: 'notes.newMarkdown', hint: 'notes.newMarkdownHint' },
  { format: 'txt', icon: 'textFile', label: 'notes.newText', hint: 'notes.newTextHint' },
];

export function NewNoteMenu({
  anchor,
  onChoose,
  onClose,
}: {
  anchor: Anchor;
  onChoose: (format: NoteFormat) => void;
  onClose: () => void;
}) {
  const { t } = useI18n();
  const menuRef = useRef<HTMLDivElement>(null);
  const [placement, setPlacement] = useState(() => initialPlacement(anchor));

  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (!menu) return;
    setPlacement(
      fittedPlacement(
        anchor,
        { width: menu.offsetWidth, height: menu.offsetHeight },
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
    menu.querySelector<HTMLButtonElement>('[role="menuitem"]')?.focus();
  }, [anchor]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return createPortal(
    <>
      <div className="fixed inset-0 z-[80]" onPointerDown={onClose} />
      <div
        ref={menuRef}
        role="menu"
        aria-label={t('notes.newNote')}
        style={{ left: placement.left, top: placement.top, width: NEW_NOTE_MENU_WIDTH }}
        className="fixed z-[90] flex animate-pop-in flex-col gap-0.5 rounded-card border border-line bg-elevated p-1.5 text-ink shadow-pop"
      >
        {ITEMS.map((item) => (
          <button
            key={item.format}
            type="button"
            role="menuitem"
            onClick={() => onChoose(item.format)}
            className="press flex items-start gap-3 rounded-[14px] px-2 py-2 text-left outline-none hover:bg-muted focus-visible:bg-muted"
          >
            <span className="flex size-9 shrink-0 items-center justify-center rounded-control bg-selected text-accent">
              <Icon name={item.icon} size={20} />
            </span>
            <span className="flex min-w-0 flex-col">
              <span className="truncate text-[14px] font-semibold">{t(item.label)}</span>
              <span className="text-[12px] leading-snug text-ink-muted">{t(item.hint)}</span>
            </span>
          </button>
        ))}
      </div>
    </>,
    document.body,
  );
}
