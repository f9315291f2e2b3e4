// The signed-in workspace: the desktop layout from 768 pixels up, the narrow one below. Both
// read the same workspace store, so crossing the breakpoint keeps the open note.
import { isDesktopHost } from '../identity/hostBridge';
import { DesktopLayout } from './layout/DesktopLayout';
import { NarrowLayout } from './layout/NarrowLayout';
import './chrome/frame.css';

export function Workspace({ wide }: { wide: boolean }) {
  // Inside the desktop frame the title bar takes its share of the window's height.
  return (
    <div className={`${isDesktopHost ? 'h-full' : 'h-dvh'} overflow-hidden text-ink`}>
      {wide ? <DesktopLayout /> : <NarrowLayout />}
    </div>
  );
}
