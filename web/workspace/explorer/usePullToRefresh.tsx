// Pulling the narrow list down from its very top with a finger or pen reads the lists again
// from the local database (no request, no sync).
import { useRef, useState, type CSSProperties, type PointerEvent, type RefObject } from 'react';
import { Icon } from '../kit';
import { pullOffset, pullTriggers } from './pull';

export function usePullToRefresh(
  scrollRef: RefObject<HTMLDivElement | null>,
  refresh: () => Promise<unknown>,
) {
  const start = useRef<number | null>(null);
  const [offset, setOffset] = useState(0);
  const [pulling, setPulling] = useState(false);
  const [refreshing, setRefreshing] = useState(false);

  const release = () => {
    if (start.current === null) return;
    const triggered = pullTriggers(offset);
    start.current = null;
    setPulling(false);
    setOffset(0);
    if (!triggered || refreshing) return;
    setRefreshing(true);
    void refresh().finally(() => setRefreshing(false));
  };

  const handlers = {
    onPointerDown(event: PointerEvent) {
      if (refreshing || event.pointerType === 'mouse') return;
      if ((scrollRef.current?.scrollTop ?? 0) !== 0) return;
      start.current = event.clientY;
    },
    onPointerMove(event: PointerEvent) {
      if (start.current === null) return;
      const next = pullOffset(event.clientY - start.current);
      setPulling(next > 0);
      setOffset(next);
    },
    onPointerUp: release,
    onPointerCancel: release,
  };

  const style: CSSProperties = {
    transform: offset > 0 ? `translateY(${offset}px)` : undefined,
    transition: pulling ? 'none' : 'transform 220ms cubic-bezier(0.2, 0, 0, 1)',
  };

  const indicator = (
    <div
      aria-hidden="true"
      className="pointer-events-none absolute left-1/2 z-20 flex size-9 -translate-x-1/2 items-center justify-center rounded-full bg-elevated text-accent shadow-card"
      style={{
        top: refreshing ? 20 : offset - 44,
        opacity: refreshing || offset > 8 ? 1 : 0,
        transition: pulling ? 'opacity 120ms' : 'top 220ms, opacity 220ms',
      }}
    >
      <span
        className={refreshing ? 'animate-spin [animation-duration:0.9s]' : undefined}
        style={refreshing ? undefined : { transform: `rotate(${offset * 3}deg)` }}
      >
        <Icon name="restore" size={18} />
      </span>
    </div>
  );

  return { handlers, style, indicator };
}
