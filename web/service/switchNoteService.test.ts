import { beforeEach, describe, expect, it } from 'vitest';
import type { DirectInstance } from './directInstances';
import { probeService } from './probeService';
import { SERVICE_URL_STORAGE_KEY, persistServiceUrl, readServiceUrl } from './serviceUrl';
import { createSwitchNoteService, type ServiceSwitch } from './switchNoteService';

type Answer = [status: number, body: string] | 'unreachable';

function serviceAnswering(health: Answer, capabilities: Answer) {
  const requests: [string, RequestInit | undefined][] = [];
  const fetch = async (url: string, init?: RequestInit) => {
    requests.push([url, init]);
    const answer = url.endsWith('/api/health') ? health : capabilities;
    if (answer === 'unreachable') throw new TypeError('Failed to fetch');
    return new Response(answer[1], { status: answer[0] });
  };
  return { fetch, requests };
}

const FEATURES: Answer = [200, '{"features":["sync"]}'];

describe('probeService', () => {
  it('checks health and capabilities without a token and without following redirects', async () => {
    const service = serviceAnswering([200, 'ok'], FEATURES);
    await probeService(' https://Notes.Example/ ', service.fetch);
    expect(service.requests.map(([url]) => url).sort()).toEqual([
      'https://notes.example/api/capabilities',
      'https://notes.example/api/health',
    ]);
    for (const [, init] of service.requests) expect(init).toEqual({ redirect: 'error' });
  });

  it.each([
    [
      'an http URL',
      'http://notes.example',
      [200, ''],
      FEATURES,
      'Direct service URLs must use HTTPS.',
    ],
    ['the empty URL', '', [200, ''], FEATURES, 'Direct service URLs must use HTTPS.'],
    [
      'a failing health check',
      'https://n.example',
      [503, ''],
      FEATURES,
      'The selected Direct service is unavailable.',
    ],
    [
      'failing capabilities',
      'https://n.example',
      [200, ''],
      [404, ''],
      'The selected Direct service is unavailable.',
    ],
    [
      'an unreachable service',
      'https://n.example',
      'unreachable',
      FEATURES,
      'The selected Direct service is unavailable.',
    ],
    [
      'capabilities that are not JSON',
      'https://n.example',
      [200, ''],
      [200, '<html>'],
      'The selected service did not return KorvoNote capabilities.',
    ],
    [
      'capabilities without features',
      'https://n.example',
      [200, ''],
      [200, '{"features":"all"}'],
      'The selected service did not return KorvoNote capabilities.',
    ],
    [
      'capabilities as an array',
      'https://n.example',
      [200, ''],
      [200, '[]'],
      'The selected service did not return KorvoNote capabilities.',
    ],
  ] as [string, string, Answer, Answer, string][])(
    'fails for %s',
    async (_label, url, health, capabilities, message) => {
      await expect(probeService(url, serviceAnswering(health, capabilities).fetch)).rejects.toThrow(
        message,
      );
    },
  );

  it('probes the public service at its own URL', async () => {
    const service = serviceAnswering([200, ''], FEATURES);
    await probeService('https://localhost:7444/c', service.fetch);
    expect(service.requests.map(([url]) => url)).toContain('https://localhost:7444/c/api/health');
  });
});

const HOME = 'https://home.example.net';
const ready = { baseUrl: HOME, status: 'ready' } as DirectInstance;

/** The sheet's side of a switch, recording what happened in order. */
function sheetFor(overrides: Partial<ServiceSwitch> = {}) {
  const steps: string[] = [];
  const sheet: ServiceSwitch = {
    userId: 'alice',
    listedInstances: [ready],
    currentUserId: () => 'alice',
    probeService: async (url) => void steps.push(`probe ${url}`),
    suspendAndWait: async () => void steps.push('suspend'),
    allowSync: () => void steps.push('allow'),
    getNoteRequestContext: async () => ({ token: 'token' }),
    reload: () => void steps.push('reload'),
    closeSheet: () => void steps.push('close'),
    markWorking: (row) => void steps.push(`working ${row}`),
    showFailure: () => void steps.push('failed'),
    ...overrides,
  };
  return { sheet, steps };
}

describe('switchNoteService', () => {
  let switchNoteService = createSwitchNoteService();
  beforeEach(() => {
    localStorage.clear();
    switchNoteService = createSwitchNoteService();
  });

  it('probes, stops sync, binds and reloads', async () => {
    const { sheet, steps } = sheetFor();
    await switchNoteService(`${HOME}/`, sheet);
    expect(steps).toEqual([`working ${HOME}`, `probe ${HOME}`, 'suspend', 'reload']);
    expect(readServiceUrl('alice')).toBe(HOME);
  });

  it('switches back to the public service by probing its URL', async () => {
    persistServiceUrl(HOME, 'alice');
    const { sheet, steps } = sheetFor({ listedInstances: [] });
    await switchNoteService('', sheet);
    expect(steps).toEqual(['working ', 'probe https://localhost:7444/c', 'suspend', 'reload']);
    expect(readServiceUrl('alice')).toBe('');
  });

  it.each([
    ['the row already bound closes the sheet', HOME, ['close']],
    ['an invalid target does nothing', 'http://home.example.net', []],
  ])('%s', async (_label, target, expected) => {
    persistServiceUrl(HOME, 'alice');
    const { sheet, steps } = sheetFor();
    await switchNoteService(target, sheet);
    expect(steps).toEqual(expected);
  });

  it.each([
    [
      'the probe fails',
      { probeService: () => Promise.reject(new Error('down')) },
      [`working ${HOME}`, 'working null', 'failed'],
    ],
    [
      'the user changed',
      { currentUserId: () => 'bob' },
      [`working ${HOME}`, `probe ${HOME}`, 'suspend', 'allow', 'working null', 'failed'],
    ],
    [
      'there is no token',
      { getNoteRequestContext: async () => ({ token: null }) },
      [`working ${HOME}`, `probe ${HOME}`, 'suspend', 'allow', 'working null', 'failed'],
    ],
    [
      'the target was not listed as ready',
      { listedInstances: [{ ...ready, status: 'offline' }] },
      [`working ${HOME}`, `probe ${HOME}`, 'suspend', 'allow', 'working null', 'failed'],
    ],
  ] as [string, Partial<ServiceSwitch>, string[]][])(
    'keeps the binding when %s',
    async (_label, overrides, expected) => {
      const { sheet, steps } = sheetFor(overrides);
      await switchNoteService(HOME, sheet);
      expect(steps).toEqual(expected);
      expect(localStorage.getItem(SERVICE_URL_STORAGE_KEY)).toBeNull();
    },
  );

  it('ignores a second switch while one runs', async () => {
    let finishProbe = () => {};
    const { sheet, steps } = sheetFor({
      probeService: () => new Promise<void>((resolve) => (finishProbe = resolve)),
    });
    const first = switchNoteService(HOME, sheet);
    await switchNoteService('', sheet);
    finishProbe();
    await first;
    expect(steps).toEqual([`working ${HOME}`, 'suspend', 'reload']);
  });
});
