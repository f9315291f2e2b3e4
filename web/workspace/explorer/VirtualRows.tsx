// A long list that mounts only the rows on screen (and a few around), measuring each row as
// it is drawn, so ten thousand notes scroll like ten. It owns its scrolling element, so the
// element exists before the virtualizer first looks for it.
import { useVirtualizer } from '@tanstack/react-virtual';
import {
  useCallback,
  useEffect,
  useRef,
  type HTMLAttributes,
  type ReactNode,
  type RefObject,
} from 'react';

export interface VirtualRowsProps<T extends { key: string }> {
  rows: readonly T[];
  estimate: (row: T) => number;
  render: (row: T) => ReactNode;
  /** Shown in place of the rows (an empty state), inside the same scrolling element. */
  empty?: ReactNode;
  className?: string;
  /** Extra attributes of the scrolling element (pull-to-refresh handlers, data attributes). */
  scrollProps?: HTMLAttributes<HTMLDivElement> & Record<`data-${string}`, string>;
  /** Also receives the scrolling element, for callers that read its position. */
  scrollRef?: RefObject<HTMLDivElement | null>;
  paddingStart?: number;
  paddingEnd?: number;
  /** A row key to bring into view when it changes (the row of the name field). */
  revealKey?: string | null;
}

export function VirtualRows<T extends { key: string }>({
  rows,
  estimate,
  render,
  empty,
  className = '',
  scrollProps,
  scrollRef,
  paddingStart = 0,
  paddingEnd = 0,
  revealKey = null,
}: VirtualRowsProps<T>) {
  const element = useRef<HTMLDivElement | null>(null);
  const setElement = useCallback(
    (node: HTMLDivElement | null) => {
      element.current = node;
      if (scrollRef) scrollRef.current = node;
    },
    [scrollRef],
  );
  // The virtualizer hands out fresh measurements on every render; this component is not memoized.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: empty ? 0 : rows.length,
    getScrollElement: () => element.current,
    estimateSize: (index) => {
      const row = rows[index];
      return row ? estimate(row) : 48;
    },
    getItemKey: (index) => rows[index]?.key ?? index,
    overscan: 8,
    paddingStart,
    paddingEnd,
  });
  const revealed = useRef<string | null>(null);
  useEffect(() => {
    if (revealKey === null || revealed.current === revealKey) return;
    const index = rows.findIndex((row) => row.key === revealKey);
    if (index < 0) return;
    revealed.current = revealKey;
    virtualizer.scrollToIndex(index, { align: 'auto' });
  }, [revealKey, rows, virtualizer]);

  return (
    <div ref={setElement} {...scrollProps} className={className}>
      {empty ?? (
        <div style={{ height: virtualizer.getTotalSize() }} className="relative w-full">
          {virtualizer.getVirtualItems().map((item) => {
            const row = rows[item.index];
            if (!row) return null;
            return (
              <div
                key={item.key}
                data-index={item.index}
                ref={virtualizer.measureElement}
                className="absolute top-0 left-0 w-full"
                style={{ transform: `translateY(${item.start}px)` }}
              >
                {render(row)}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
