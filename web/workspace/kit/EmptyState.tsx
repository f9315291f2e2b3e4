import type { ReactNode } from 'react';

export interface EmptyStateProps {
  /** Usually an Icon at 34 pixels; it is drawn in the subtle colour. */
  icon: ReactNode;
  title: string;
  hint?: string;
  /** Replaces the default placement: centred in the container, 96 pixels clear below. */
  className?: string;
}

export function EmptyState({
  icon,
  title,
  hint,
  className = 'flex flex-1 items-center justify-center pb-24',
}: EmptyStateProps) {
  return (
    <div className={className}>
      <div className="flex flex-col items-center px-10 text-center">
        <div className="text-ink-subtle">{icon}</div>
        <h3 className="mt-4 text-[17px] font-semibold text-ink">{title}</h3>
        {hint ? (
          <p className="mt-1.5 max-w-[16rem] text-sm leading-5 text-ink-muted">{hint}</p>
        ) : null}
      </div>
    </div>
  );
}
