// Runs in a page of the app's own origin, beside the real app: the identity modules of
// the web UI, bundled as they are, so a test can call them like another tab would.
import { accountAuth } from '../../web/identity/accountAuth';
import { createDpopProof } from '../../web/identity/dpopProof';
import { getInstallationKey } from '../../web/identity/installationKey';
import { removeStoredProfile } from '../../web/identity/storedProfile';

const identity = { ...accountAuth, removeStoredProfile, getInstallationKey, createDpopProof };

export type IdentityHarness = typeof identity;

declare global {
  interface Window {
    identity: IdentityHarness;
  }
}

window.identity = identity;
