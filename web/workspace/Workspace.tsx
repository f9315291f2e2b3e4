// The signed-in workspace: the desktop layout from 768 pixels up, the narrow one below. Both
// read the same workspace store, so crossing the breakpoint keeps the open note.
import { useEffect, useRef } from 'react';
import { isDesktopHost } from '../identity/hostBridge';
import { DesktopLayout } from './layout/DesktopLayout';
import { NarrowLayout } from './layout/NarrowLayout';
import { useWorkspace } from './workspaceStore';
import './chrome/frame.css';

export function Workspace({ wide }: { wide: boolean }) {
  useNoteStaysInViewWhenNarrowed(wide);
  // Inside the desktop frame the title bar takes its share of the window's height.
  return (
    <div className={`${isDesktopHost ? 'h-full' : 'h-dvh'} overflow-hidden text-ink`}>
      {wide ? <DesktopLayout /> : <NarrowLayout />}
    </div>
  );
}

// Narrowing the window while a note is open keeps the writer in that note instead of
// dropping them back to the list.
function useNoteStaysInViewWhenNarrowed(wide: boolean): void {
  const wasWide = useRef(wide);
  useEffect(() => {
    const { selectedNoteId, set } = useWorkspace.getState();
    if (wasWide.current && !wide && selectedNoteId !== null) set({ mobilePane: 'editor' });
    wasWide.current = wide;
  }, [wide]);
}
