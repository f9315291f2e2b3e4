// The small selection dialog of one setting; Escape and the back action close it.
import { useEffect, type ReactNode } from 'react';
import { Dialog, useBackLayer } from '../kit';

export function SettingsSheet({
  title,
  onClose,
  children,
}: {
  title: string;
  onClose: () => void;
  children: ReactNode;
}) {
  useBackLayer(true, onClose);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <Dialog title={title} onClose={onClose} zIndex={55} bodyClassName="pb-4">
      <div role="radiogroup" aria-label={title} className="flex flex-col gap-0.5">
        {children}
      </div>
    </Dialog>
  );
}

/** A radio row with a supporting line, for choices that need a word of explanation. */
export function HintRadioRow({
  label,
  hint,
  selected,
  disabled = false,
  onSelect,
}: {
  label: string;
  hint: string;
  selected: boolean;
  disabled?: boolean;
  onSelect: () => void;
}) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={selected}
      disabled={disabled}
      onClick={onSelect}
      className={`press mx-2 flex min-h-16 w-[calc(100%-16px)] items-center gap-3.5 rounded-control px-3 py-2 text-left text-ink transition-colors hover:bg-muted disabled:opacity-45 ${selected ? 'bg-selected' : ''}`}
    >
      <span className="flex h-5 w-5 shrink-0 items-center justify-center">
        <span
          className={`flex h-5 w-5 items-center justify-center rounded-full border-[1.5px] ${selected ? 'border-accent' : 'border-line-strong'}`}
        >
          {selected ? <span className="h-2.5 w-2.5 rounded-full bg-accent" /> : null}
        </span>
      </span>
      <span className="min-w-0 flex-1">
        <span className={`block truncate text-base ${selected ? 'font-semibold' : ''}`}>
          {label}
        </span>
        <span className="block truncate text-xs text-ink-subtle">{hint}</span>
      </span>
    </button>
  );
}
