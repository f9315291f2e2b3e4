// A folder or note row of the desktop explorer: icon tile, name and second line, the active bar,
// the selection circle in selection mode, and the "…" button that opens the action menu.
import { useState, type ReactNode } from 'react';
import { useI18n } from '../../prefs/i18n';
import { Icon } from '../kit';
import { useTouchLongPress } from './useLongPress';

export interface DesktopRowProps {
  kind: 'folder' | 'note';
  name: string;
  format?: string;
  secondLine?: string;
  active?: boolean;
  selectionMode: boolean;
  selected: boolean;
  menuOpen: boolean;
  onOpen: () => void;
  onToggle: () => void;
  /** With a position: the popup menu there; without: the sheet (after a touch long press). */
  onMenu: (pos?: { x: number; y: number }) => void;
  onPointerEnter?: () => void;
  /** Drawn after the name, e.g. the not-synced mark. */
  badge?: ReactNode;
}

function SelectionCircle({ selected }: { selected: boolean }) {
  return (
    <span
      aria-hidden="true"
      className={`flex size-[18px] shrink-0 items-center justify-center rounded-full border ${selected ? 'border-accent bg-accent text-white' : 'border-line-strong text-transparent'}`}
    >
      <Icon name="check" size={11} strokeWidth={3.5} />
    </span>
  );
}

export function DesktopRow(props: DesktopRowProps) {
  const { t } = useI18n();
  const [hovered, setHovered] = useState(false);
  const longPress = useTouchLongPress(() => props.onMenu());
  const { kind, selectionMode, selected, active = false, menuOpen } = props;
  const name = props.name !== '' ? props.name : t('common.untitled');
  const tinted = active || (selectionMode && selected);
  const background = tinted
    ? 'bg-accent/[0.09] dark:bg-accent/[0.16]'
    : hovered || menuOpen
      ? 'bg-black/[0.045] dark:bg-white/[0.06]'
      : 'hover:bg-black/[0.045] dark:hover:bg-white/[0.06]';
  const glyph = kind === 'folder' ? 'folder' : props.format === 'md' ? 'markdownFile' : 'textFile';
  const showActions = !selectionMode && (hovered || menuOpen);
  let trailing: ReactNode = null;
  if (kind === 'folder' && !selectionMode)
    trailing = (
      <span
        className={`pointer-events-none absolute top-1/2 right-4 -translate-y-1/2 text-ink-subtle transition-opacity ${hovered || menuOpen ? 'opacity-0' : 'opacity-100'}`}
      >
        <Icon name="chevronRight" size={14} />
      </span>
    );

  return (
    <div
      className="relative px-3 py-0.5"
      data-row={kind}
      onPointerEnter={() => {
        setHovered(true);
        props.onPointerEnter?.();
      }}
      onPointerLeave={() => setHovered(false)}
      onFocus={() => setHovered(true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setHovered(false);
      }}
    >
      <button
        type="button"
        aria-pressed={selectionMode ? selected : undefined}
        aria-current={active ? 'true' : undefined}
        onClick={() => {
          if (longPress.swallowClick()) return;
          if (selectionMode) props.onToggle();
          else props.onOpen();
        }}
        {...longPress.handlers}
        style={{ WebkitTouchCallout: 'none' }}
        className={`relative flex w-full items-center gap-2.5 rounded-lg pr-10 pl-2.5 text-left select-none ${props.secondLine !== undefined ? 'min-h-[50px] py-1.5' : 'min-h-[42px]'} ${background}`}
      >
        {active ? (
          <span className="absolute top-2 bottom-2 left-0 w-0.5 rounded-full bg-accent" />
        ) : null}
        {selectionMode ? <SelectionCircle selected={selected} /> : null}
        <span className="flex size-8 shrink-0 items-center justify-center text-ink-muted">
          <Icon name={glyph} size={22} strokeWidth={1.55} />
        </span>
        <span className="min-w-0 flex-1">
          <span className="flex min-w-0 items-center gap-1.5">
            <span
              className={`block truncate text-[13.5px] text-ink ${active ? 'font-semibold' : 'font-medium'}`}
            >
              {name}
            </span>
            {props.badge}
          </span>
          {props.secondLine !== undefined ? (
            <span className="block truncate text-[11.5px] text-ink-subtle">{props.secondLine}</span>
          ) : null}
        </span>
      </button>
      {trailing}
      {selectionMode ? null : (
        <button
          type="button"
          aria-label={`${props.name !== '' ? props.name : 'Untitled'} actions`}
          title="Actions"
          tabIndex={hovered && !menuOpen ? 0 : -1}
          onClick={(event) => {
            const box = event.currentTarget.getBoundingClientRect();
            props.onMenu({ x: box.right - 168, y: box.bottom + 4 });
          }}
          className={`absolute top-1/2 right-4 flex size-7 -translate-y-1/2 items-center justify-center rounded-md text-ink-muted hover:bg-muted hover:text-ink ${showActions ? 'opacity-100' : 'pointer-events-none opacity-0'}`}
        >
          <Icon name="dots" size={17} />
        </button>
      )}
    </div>
  );
}
