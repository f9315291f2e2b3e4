// Asks a note service whether it is up and speaks our API before the account is bound to it.

import { PUBLIC_SERVICE_URL, normalizeServiceUrl } from './serviceUrl';

type Fetch = (url: string, init?: RequestInit) => Promise<Response>;

const UNAVAILABLE = 'The selected Direct service is unavailable.';

function hasFeatureList(body: unknown): boolean {
  return (
    typeof body === 'object' &&
    body !== null &&
    !Array.isArray(body) &&
    Array.isArray((body as { features?: unknown }).features)
  );
}

/** Resolves when the service answers its health and capabilities checks; fails otherwise. */
export async function probeService(url: string, fetch: Fetch): Promise<void> {
  const target = url === PUBLIC_SERVICE_URL ? url : normalizeServiceUrl(url);
  if (!target) throw new Error('Direct service URLs must use HTTPS.');

  // No Authorization: the probe must not hand a token to a service not yet chosen.
  const get = (path: string) => fetch(`${target}${path}`, { redirect: 'error' });
  let health: Response;
  let capabilities: Response;
  try {
    [health, capabilities] = await Promise.all([get('/api/health'), get('/api/capabilities')]);
  } catch {
    throw new Error(UNAVAILABLE);
  }
  if (!health.ok || !capabilities.ok) throw new Error(UNAVAILABLE);

  let body: unknown;
  try {
    body = JSON.parse(await capabilities.text());
  } catch {
    body = undefined;
  }
  if (!hasFeatureList(body)) {
    throw new Error('The selected service did not return KorvoNote capabilities.');
  }
}
