// A row of the settings panel: icon, label, the current value where there is one, chevron.
import { Icon, type IconName } from '../kit';

export function SettingRow({
  name,
  icon,
  label,
  value,
  onClick,
}: {
  /** Marks the row for tests and screenshots, whatever the language. */
  name: string;
  icon: IconName;
  label: string;
  value?: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      data-setting={name}
      onClick={onClick}
      className="press mx-2 flex h-12 w-[calc(100%-16px)] items-center gap-3.5 rounded-control px-3 text-left text-base text-ink transition-colors hover:bg-muted"
    >
      <Icon name={icon} size={20} className="shrink-0 text-ink-muted" />
      <span className="min-w-0 flex-1 truncate">{label}</span>
      {value ? (
        <span className="max-w-[45%] shrink-0 truncate text-sm text-ink-subtle">{value}</span>
      ) : null}
      <Icon name="chevronRight" size={16} className="shrink-0 text-ink-subtle" />
    </button>
  );
}
