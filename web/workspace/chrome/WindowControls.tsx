// The three window controls at the right end of the title bar. Their commands' results and
// failures are of no interest: the window itself shows what happened.
import type { ReactNode } from 'react';
import { hostCommand } from '../../identity/hostBridge';
import { useI18n } from '../../prefs/i18n';
import { useWindowMaximized } from './useWindowMaximized';

const GLYPH = { width: 11, height: 11, viewBox: '0 0 11 11', fill: 'none', 'aria-hidden': true };

const minimizeGlyph = (
  <svg {...GLYPH}>
    <rect x="1" y="5" width="9" height="1" fill="currentColor" />
  </svg>
);

const maximizeGlyph = (
  <svg {...GLYPH}>
    <rect x="1.5" y="1.5" width="8" height="8" rx="0.5" stroke="currentColor" />
  </svg>
);

const restoreGlyph = (
  <svg {...GLYPH}>
    <path
      d="M3.5 2V1.5a.5.5 0 0 1 .5-.5h5.5a.5.5 0 0 1 .5.5V7a.5.5 0 0 1-.5.5H9"
      stroke="currentColor"
    />
    <rect x="1" y="3.5" width="6.5" height="6.5" rx="0.5" stroke="currentColor" />
  </svg>
);

const closeGlyph = (
  <svg {...GLYPH}>
    <path
      d="M1.5 1.5l8 8M9.5 1.5l-8 8"
      stroke="currentColor"
      strokeWidth="1.1"
      strokeLinecap="round"
    />
  </svg>
);

function run(command: string): void {
  hostCommand(command).catch(() => {});
}

function Control({
  label,
  command,
  danger = false,
  children,
}: {
  label: string;
  command: string;
  danger?: boolean;
  children: ReactNode;
}) {
  const hover = danger ? 'hover:bg-[#e81123] hover:text-white' : 'hover:bg-muted';
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      data-window-control={command}
      onClick={() => run(command)}
      className={`flex h-10 w-[46px] items-center justify-center text-ink transition-colors ${hover}`}
    >
      {children}
    </button>
  );
}

export function WindowControls() {
  const { t } = useI18n();
  const maximized = useWindowMaximized();
  return (
    <div className="flex h-full">
      <Control label={t('titlebar.minimize')} command="win_minimize">
        {minimizeGlyph}
      </Control>
      <Control
        label={t(maximized ? 'titlebar.restore' : 'titlebar.maximize')}
        command="win_toggle_maximize"
      >
        {maximized ? restoreGlyph : maximizeGlyph}
      </Control>
      <Control label={t('titlebar.close')} command="win_close" danger>
        {closeGlyph}
      </Control>
    </div>
  );
}
