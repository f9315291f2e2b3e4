// The unit runner has no IndexedDB of its own; the same tests also run in real Chromium.
import 'fake-indexeddb/auto';
