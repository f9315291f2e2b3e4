// The Direct channel: bearer requests for a Direct-bound account travel only through an
// end-to-end encrypted session to the instance. Until that session is built, such a
// request fails instead of going out as plain HTTPS.

import type { DirectFetch } from './requestEnv';

export const directFetch: DirectFetch = async () => {
  throw new Error('The Direct channel is not available in this build.');
};
