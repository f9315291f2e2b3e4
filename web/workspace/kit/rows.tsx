// The four list rows of the kit's sheets and panels.
import type { ReactNode } from 'react';
import { Icon, type IconName } from './Icon';

const ROW =
  'press mx-2 flex w-[calc(100%-16px)] items-center gap-3.5 rounded-control px-3 text-left text-base text-ink transition-colors hover:bg-muted';

function IconSlot({ children }: { children: ReactNode }) {
  return <span className="flex h-5 w-5 shrink-0 items-center justify-center">{children}</span>;
}

export function RadioRow({
  label,
  selected,
  onSelect,
}: {
  label: string;
  selected: boolean;
  onSelect: () => void;
}) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={selected}
      onClick={onSelect}
      className={`${ROW} h-12 ${selected ? 'bg-selected font-semibold' : ''}`}
    >
      <IconSlot>
        <span
          className={`flex h-5 w-5 items-center justify-center rounded-full border-[1.5px] ${selected ? 'border-accent' : 'border-line-strong'}`}
        >
          {selected ? <span className="h-2.5 w-2.5 rounded-full bg-accent" /> : null}
        </span>
      </IconSlot>
      <span className="min-w-0 truncate">{label}</span>
    </button>
  );
}

export function ActionRow({
  icon,
  label,
  onClick,
  danger = false,
  disabled = false,
}: {
  icon: IconName;
  label: string;
  onClick: () => void;
  danger?: boolean;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      className={`${ROW} h-12 disabled:opacity-45 ${danger ? 'text-danger' : ''}`}
    >
      <IconSlot>
        <Icon name={icon} size={20} className={danger ? 'text-danger' : 'text-ink-muted'} />
      </IconSlot>
      <span className="min-w-0 truncate">{label}</span>
    </button>
  );
}

export function TrailingActionRow({
  icon,
  title,
  subtitle,
  actionIcon,
  actionLabel,
  onAction,
  actionDisabled = false,
}: {
  icon: IconName;
  title: string;
  subtitle?: string;
  actionIcon: IconName;
  actionLabel: string;
  onAction: () => void;
  actionDisabled?: boolean;
}) {
  return (
    <div className={`${ROW} min-h-16 py-2`}>
      <IconSlot>
        <Icon name={icon} size={20} className="text-ink-muted" />
      </IconSlot>
      <div className="min-w-0 flex-1">
        <div className="truncate text-base">{title}</div>
        {subtitle ? <div className="truncate text-xs text-ink-subtle">{subtitle}</div> : null}
      </div>
      <button
        type="button"
        aria-label={actionLabel}
        title={actionLabel}
        onClick={onAction}
        disabled={actionDisabled}
        className="press flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-canvas text-accent disabled:opacity-45"
      >
        <Icon name={actionIcon} />
      </button>
    </div>
  );
}

export function TreePickRow({
  icon,
  label,
  depth,
  selected,
  onSelect,
}: {
  icon: IconName;
  label: string;
  depth: number;
  selected: boolean;
  onSelect: () => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onSelect}
      style={{ paddingLeft: 12 + 16 * depth }}
      className={`${ROW} h-12 ${selected ? 'bg-selected font-semibold' : ''}`}
    >
      <IconSlot>
        <Icon name={icon} size={20} className="text-ink-muted" />
      </IconSlot>
      <span className="min-w-0 flex-1 truncate">{label}</span>
      {selected ? (
        <Icon name="check" size={18} strokeWidth={2.4} className="shrink-0 text-accent" />
      ) : null}
    </button>
  );
}
