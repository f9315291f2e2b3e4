// Runs in a page of the app's origin: the page's own service start, account state and
// viewer, bundled as they are, so a test can show Markdown through the real media store and
// sign out the way the workspace does.
import { createRoot } from 'react-dom/client';
import { authState, connectAuthState } from '../../web/identity/authState';
import { readStoredProfile } from '../../web/identity/storedProfile';
import MarkdownRenderer from '../../web/editor/viewer/MarkdownRenderer';
import { clearMediaCache } from '../../web/service/media';
import { startServiceSelection } from '../../web/service/pageStart';
import { getNoteRequestContext, noteApi, noteApiBase, noteFetch } from '../../web/service/requests';
import { readAuthenticatedServiceUrl } from '../../web/service/serviceUrl';
import { getLocalVault } from '../../web/store/localVault';

const container = document.createElement('div');
document.body.append(container);
const root = createRoot(container);

function mediaKeys(): Promise<string[]> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('korvo-media');
    request.onerror = () => reject(new Error('korvo-media did not open'));
    request.onsuccess = () => {
      const db = request.result;
      const keys = db.transaction('images').objectStore('images').getAllKeys();
      keys.onsuccess = () => {
        db.close();
        resolve(keys.result.map(String));
      };
    };
  });
}

const media = {
  ready: startServiceSelection(window, {
    noteApiBase,
    boundServiceUrl: () => readAuthenticatedServiceUrl(readStoredProfile()?.id ?? null),
    localVault: getLocalVault(),
    getNoteRequestContext,
    noteFetch,
    suspendAndWait: async () => {},
  }),
  show(markdown: string) {
    root.render(<MarkdownRenderer content={markdown} />);
  },
  mediaKeys,
  signOut: () => authState.getState().logout(),
};

connectAuthState({
  fetchProfile: () => noteApi.me(),
  suspendSync: async () => {},
  clearQueryCache: () => {},
  clearMediaCache,
});

export type MediaHarness = typeof media;

declare global {
  interface Window {
    media: MediaHarness;
  }
}

window.media = media;
