// The desktop host's frame around every screen: one full-height column that never scrolls as
// a whole, the title bar on top (Windows and Linux hosts draw their own), the screen below.
import type { ReactNode } from 'react';
import { isWindowsDesktop } from '../../identity/hostBridge';
import { useAuthState } from '../../identity/authState';
import { TitleBar } from './TitleBar';
import './frame.css';

export function DesktopFrame({ children }: { children: ReactNode }) {
  const { isAuthenticated } = useAuthState();
  return (
    <div
      className={`is-desktop-app${isAuthenticated ? ' is-authenticated' : ''} flex h-dvh flex-col overflow-hidden`}
    >
      {isWindowsDesktop ? <TitleBar /> : null}
      <div className="desktop-frame-content relative min-h-0 flex-1 overflow-auto">{children}</div>
    </div>
  );
}
