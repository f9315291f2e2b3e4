import { useEffect, useRef } from 'react';
import { holdBackLayer } from './back-layer';

/** Holds a back layer while `open` is true; the back action then calls the latest `onBack`. */
export function useBackLayer(open: boolean, onBack: () => void): void {
  const latest = useRef(onBack);
  useEffect(() => {
    latest.current = onBack;
  });
  useEffect(() => {
    if (!open) return undefined;
    return holdBackLayer(() => latest.current());
  }, [open]);
}
