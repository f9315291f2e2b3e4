// Whether the host's window is maximized, read when the title bar first shows and after every
// resize (a window manager may maximize the window without the page asking). A failed read
// keeps the last known state.
import { useEffect, useState } from 'react';
import { hostCommand } from '../../identity/hostBridge';

export function useWindowMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let active = true;
    const read = () => {
      hostCommand('win_is_maximized').then(
        (value) => {
          if (active && typeof value === 'boolean') setMaximized(value);
        },
        () => {},
      );
    };
    read();
    window.addEventListener('resize', read);
    return () => {
      active = false;
      window.removeEventListener('resize', read);
    };
  }, []);
  return maximized;
}
