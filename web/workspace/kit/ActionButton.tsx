import type { ButtonHTMLAttributes, Ref } from 'react';

export type ActionTone = 'primary' | 'neutral' | 'danger';

// The primary fill is the theme's accent fill for white glyphs (the floating-button colour),
// which stays readable under white text in the dark theme too.
const TONES: Record<ActionTone, string> = {
  primary: 'bg-fab text-white shadow-card',
  neutral: 'bg-canvas text-ink',
  danger: 'bg-danger text-white shadow-card',
};

export interface ActionButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  tone?: ActionTone;
  ref?: Ref<HTMLButtonElement>;
}

export function ActionButton({
  tone = 'primary',
  className = '',
  type = 'button',
  children,
  ...rest
}: ActionButtonProps) {
  return (
    <button
      type={type}
      className={`press h-[50px] min-w-0 flex-1 basis-0 truncate rounded-row px-4 text-[15px] font-semibold transition-opacity disabled:opacity-45 disabled:shadow-none ${TONES[tone]} ${className}`}
      {...rest}
    >
      {children}
    </button>
  );
}
