// The strip between the text area and the preview: dragging sets the split ratio, a
// double-click puts it back in the middle.
import { useState, type PointerEvent } from 'react';
import { DEFAULT_EDITOR_SPLIT } from '../../prefs';
import { useI18n } from '../../prefs/i18n';

export const MIN_SPLIT = 0.3;
export const MAX_SPLIT = 0.7;

export function clampSplit(ratio: number): number {
  return Math.min(MAX_SPLIT, Math.max(MIN_SPLIT, ratio));
}

export function SplitDivider({ onRatio }: { onRatio: (ratio: number) => void }) {
  const { t } = useI18n();
  const [dragging, setDragging] = useState(false);

  const ratioAt = (event: PointerEvent<HTMLDivElement>) => {
    const body = event.currentTarget.parentElement?.getBoundingClientRect();
    if (!body || body.width === 0) return null;
    return clampSplit((event.clientX - body.left) / body.width);
  };
  const end = (event: PointerEvent<HTMLDivElement>) => {
    if (!dragging) return;
    setDragging(false);
    document.body.style.cursor = '';
    document.body.style.userSelect = '';
    event.currentTarget.releasePointerCapture(event.pointerId);
  };

  return (
    <div
      role="separator"
      aria-orientation="vertical"
      title={t('editor.resizeSplit')}
      onPointerDown={(event) => {
        event.preventDefault();
        event.currentTarget.setPointerCapture(event.pointerId);
        setDragging(true);
        document.body.style.cursor = 'col-resize';
        document.body.style.userSelect = 'none';
      }}
      onPointerMove={(event) => {
        if (!dragging) return;
        const ratio = ratioAt(event);
        if (ratio !== null) onRatio(ratio);
      }}
      onPointerUp={end}
      onPointerCancel={end}
      onDoubleClick={() => onRatio(DEFAULT_EDITOR_SPLIT)}
      className="group flex w-1.5 shrink-0 cursor-col-resize justify-center"
    >
      <div className="h-full w-px bg-seam group-hover:bg-brand-400" />
    </div>
  );
}
