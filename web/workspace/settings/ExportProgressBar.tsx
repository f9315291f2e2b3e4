// How much of the archive the desktop host has written while it exports.
import { useI18n } from '../../prefs/i18n';
import type { ExportProgress } from '../../service/dataExportHost';

const UNITS = ['B', 'KB', 'MB', 'GB'];

export function formatBytes(bytes: number): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${unit === 0 ? value : value.toFixed(1)} ${UNITS[unit]}`;
}

export function ExportProgressBar({ progress }: { progress: ExportProgress }) {
  const { t } = useI18n();
  const { received, total } = progress;
  const fraction = total ? Math.min(1, received / total) : null;
  return (
    <div className="mt-3">
      <div
        role="progressbar"
        aria-label={t('dataManagement.exporting')}
        aria-valuemin={0}
        aria-valuemax={total ?? undefined}
        aria-valuenow={received}
        className="h-1.5 overflow-hidden rounded-full bg-line"
      >
        <div
          className={`h-full rounded-full bg-accent ${fraction === null ? 'w-1/3 animate-pulse' : ''}`}
          style={fraction === null ? undefined : { width: `${fraction * 100}%` }}
        />
      </div>
      <p className="mt-1.5 text-xs text-ink-subtle">
        {t('dataManagement.exportProgress', { received: formatBytes(received) })}
      </p>
    </div>
  );
}
