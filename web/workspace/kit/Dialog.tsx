// The workspace's one modal container: a bottom sheet on narrow windows, a centred card (or a
// panel along the right edge) from 640 pixels up. Escape and the back action are left to the
// screens that open it.
import type { ReactNode } from 'react';

export type DialogLayer = 40 | 50 | 55 | 60 | 70;
const LAYERS: readonly number[] = [40, 50, 55, 60, 70];

export interface DialogProps {
  title: string;
  subtitle?: string;
  onClose: () => void;
  children?: ReactNode;
  footer?: ReactNode;
  labelledBy?: string;
  bodyClassName?: string;
  desktopAlign?: 'center' | 'right';
  zIndex?: number;
}

const SHEET =
  'relative flex max-h-[82vh] w-full min-w-0 animate-pop-in flex-col bg-elevated pb-[env(safe-area-inset-bottom)] shadow-pop rounded-t-sheet';
const CARD = 'sm:m-4 sm:max-h-[80vh] sm:max-w-[24rem] sm:rounded-card';
const PANEL = 'sm:h-full sm:max-h-none sm:max-w-[24rem] sm:rounded-none';

export function Dialog({
  title,
  subtitle,
  onClose,
  children,
  footer,
  labelledBy,
  bodyClassName = '',
  desktopAlign = 'center',
  zIndex = 60,
}: DialogProps) {
  const right = desktopAlign === 'right';
  return (
    <div
      role="dialog"
      aria-modal="true"
      {...(labelledBy ? { 'aria-labelledby': labelledBy } : { 'aria-label': title })}
      className={`fixed inset-0 flex items-end justify-center ${right ? 'sm:items-stretch sm:justify-end' : 'sm:items-center'}`}
      style={{ zIndex: LAYERS.includes(zIndex) ? zIndex : 60 }}
    >
      <button
        type="button"
        aria-label="Dismiss"
        onClick={onClose}
        className="absolute inset-0 animate-scrim-in cursor-default bg-scrim"
      />
      <section className={`${SHEET} ${right ? PANEL : CARD}`}>
        <div className="absolute top-2.5 left-1/2 h-1 w-10 -translate-x-1/2 rounded-full bg-line-strong sm:hidden" />
        <header className="shrink-0 px-5 py-4">
          <h2
            id={labelledBy}
            className="font-serif text-[21px] leading-[26px] font-semibold text-ink"
          >
            {title}
          </h2>
          {subtitle ? <p className="truncate text-[13px] text-ink-subtle">{subtitle}</p> : null}
        </header>
        <div className={`min-h-0 flex-1 overflow-y-auto ${bodyClassName}`}>{children}</div>
        {footer}
      </section>
    </div>
  );
}

export function DialogFooter({ children }: { children: ReactNode }) {
  return <div className="flex shrink-0 gap-2.5 p-5">{children}</div>;
}
