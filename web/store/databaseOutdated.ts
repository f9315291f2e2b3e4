// Whether this page's note database was upgraded past this build by another window. Once it
// is, nothing more can be stored here, and the page asks the user to reload.

type Listener = () => void;

let outdated = false;
const listeners = new Set<Listener>();

export function markDatabaseOutdated(): void {
  if (outdated) return;
  outdated = true;
  for (const listener of [...listeners]) listener();
}

export function isDatabaseOutdated(): boolean {
  return outdated;
}

export function subscribeDatabaseOutdated(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
