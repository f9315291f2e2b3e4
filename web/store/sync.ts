// The page's one sync engine, over this page's local database and request layer.
import { noteApi } from '../service/requests';
import { createSyncEngine } from './syncEngine';
import { vault } from './vault';

const engine = createSyncEngine({
  store: vault,
  api: noteApi,
  events: typeof window === 'undefined' ? undefined : window,
});

export const {
  requestSync,
  resumeSync,
  suspendAndWait,
  allowSync,
  stopSync,
  setSyncCallbacks,
  clearConflict,
} = engine;
