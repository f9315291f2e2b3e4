// The frame of the settings panel and the data-management dialog: full screen with a top bar
// on narrow windows, a centred card over a backdrop from 640 pixels up.
import type { ReactNode } from 'react';
import { useI18n } from '../../prefs/i18n';
import { Icon } from '../kit';

export function PanelFrame({
  title,
  headingId,
  closeLabel,
  onClose,
  zIndex,
  children,
}: {
  title: string;
  headingId: string;
  /** The backdrop's label. */
  closeLabel: string;
  onClose: () => void;
  zIndex: number;
  children: ReactNode;
}) {
  const { t } = useI18n();
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-labelledby={headingId}
      className="fixed inset-0 flex sm:items-center sm:justify-center"
      style={{ zIndex }}
    >
      <button
        type="button"
        aria-label={closeLabel}
        onClick={onClose}
        className="absolute inset-0 hidden animate-scrim-in cursor-default bg-scrim sm:block"
      />
      <section className="relative flex h-full w-full animate-pop-in flex-col overflow-hidden bg-canvas sm:m-4 sm:h-auto sm:max-h-[88vh] sm:max-w-[28rem] sm:rounded-card sm:bg-elevated sm:shadow-pop">
        <header className="flex h-14 shrink-0 items-center gap-1 px-2 pt-[env(safe-area-inset-top)] sm:hidden">
          <button
            type="button"
            onClick={onClose}
            aria-label={t('common.back')}
            className="press flex h-11 w-11 items-center justify-center rounded-full text-ink"
          >
            <Icon name="arrowLeft" size={22} />
          </button>
          <span className="truncate font-serif text-[19px] font-semibold text-ink">{title}</span>
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto pb-[env(safe-area-inset-bottom)]">
          <h2
            id={headingId}
            className="sr-only sm:not-sr-only sm:block sm:px-6 sm:pt-5 sm:pb-1 sm:font-serif sm:text-[21px] sm:leading-[26px] sm:font-semibold sm:text-ink"
          >
            {title}
          </h2>
          {children}
        </div>
      </section>
    </div>
  );
}
