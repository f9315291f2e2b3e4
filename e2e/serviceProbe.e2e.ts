// Probing note services before an account is bound to one, against the real local note
// service (started by scripts/with-services.sh, which also makes Node trust its certificate).
import { beforeAll, describe, expect, it } from 'vitest';

const SERVICE = process.env.KORVO_SERVICE_URL ?? 'https://localhost:7444/c';

let probeService: (url: string, fetch: typeof globalThis.fetch) => Promise<void>;

beforeAll(async () => {
  // The public service's URL is a build setting that Vite injects into the page.
  Object.assign(globalThis, { __PUBLIC_SERVICE_URL__: SERVICE });
  ({ probeService } = await import('../web/service/probeService'));
});

describe('probeService', () => {
  it('accepts the running note service', async () => {
    await expect(probeService(SERVICE, fetch)).resolves.toBeUndefined();
  });

  it.each([
    [
      'a port where nothing listens',
      'https://localhost:9',
      'The selected Direct service is unavailable.',
    ],
    [
      // The service answers unknown paths with the web UI's page, not with an error.
      'a page that answers but is not a note API',
      `${SERVICE}/nowhere`,
      'The selected service did not return KorvoNote capabilities.',
    ],
  ])('refuses %s', async (_label, url, message) => {
    await expect(probeService(url, fetch)).rejects.toThrow(message);
  });
});
