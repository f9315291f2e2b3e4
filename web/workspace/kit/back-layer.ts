// Lets the platform's back action (browser back, mouse back button) close the topmost open
// overlay instead of leaving the page. Each open overlay owns one history entry; entries of
// overlays closed by other means are taken back in one step, and the pops we cause ourselves
// are counted so that they never close another overlay.

interface BackLayer {
  id: number;
  close: () => void;
}

const stack: BackLayer[] = [];
let nextId = 1;
let pushedEntries = 0;
let expectedPops = 0;
let goingBack = false;
let syncScheduled = false;
let listening = false;

function sync(): void {
  syncScheduled = false;
  if (goingBack) return;
  while (pushedEntries < stack.length) {
    history.pushState({ korvoBackLayer: true }, '');
    pushedEntries += 1;
  }
  if (pushedEntries > stack.length) {
    const surplus = pushedEntries - stack.length;
    pushedEntries = stack.length;
    goingBack = true;
    expectedPops += 1;
    history.go(-surplus);
  }
}

// Any number of opens and closes within one task lead to one change of the history.
function scheduleSync(): void {
  if (syncScheduled) return;
  syncScheduled = true;
  queueMicrotask(sync);
}

function onPopState(): void {
  if (expectedPops > 0) {
    expectedPops -= 1;
    goingBack = false;
    scheduleSync();
    return;
  }
  pushedEntries = Math.max(0, pushedEntries - 1);
  stack.pop()?.close();
}

/**
 * Puts an overlay on the back-layer stack: `onBack` runs when the user goes back while it is
 * the topmost one. Returns the release function to call when the overlay closes otherwise.
 */
export function holdBackLayer(onBack: () => void): () => void {
  if (!listening) {
    listening = true;
    window.addEventListener('popstate', onPopState);
  }
  const id = nextId;
  nextId += 1;
  stack.push({ id, close: onBack });
  scheduleSync();
  return () => {
    const index = stack.findIndex((layer) => layer.id === id);
    if (index >= 0) stack.splice(index, 1);
    scheduleSync();
  };
}
