import { describe, expect, it } from 'vitest';
import { apiOrigin, startServiceSelection } from './pageStart';

describe('apiOrigin', () => {
  it.each([
    ['https://localhost:7444/c/api', 'https://localhost:7444/c/api/'],
    ['https://notes.example/api///', 'https://notes.example/api/'],
    ['/c/api', 'http://page.example:8080/c/api/'],
    ['/c/api/', 'http://page.example:8080/c/api/'],
  ])('%s → %s', (base, expected) => {
    expect(apiOrigin(base, 'http://page.example:8080')).toBe(expected);
  });
});

describe('startServiceSelection', () => {
  it.each([
    ['the public service', '', 'https://localhost:7444/c/api/'],
    ['a bound service', 'https://home.example', 'https://home.example/api/'],
  ])('publishes the initial base, then the vault’s for %s', async (_label, vaultUrl, expected) => {
    let settleVault: (vault: { serviceUrl: string }) => void = () => {};
    const localVault = new Promise<{ serviceUrl: string }>((resolve) => (settleVault = resolve));
    const noteFetch = async () => new Response();
    const getNoteRequestContext = async () => ({ base: '', token: '' });

    const started = startServiceSelection(window, {
      noteApiBase: (url) => (url === '' ? 'https://localhost:7444/c/api' : `${url}/api`),
      boundServiceUrl: () => '',
      localVault,
      getNoteRequestContext,
      noteFetch,
      suspendAndWait: async () => {},
    });
    expect(window.__KORVO_API_ORIGIN__).toBe('https://localhost:7444/c/api/');
    expect(window.__KORVO_NOTE_FETCH__).toBe(noteFetch);
    expect(window.__KORVO_GET_NOTE_REQUEST_CONTEXT__).toBe(getNoteRequestContext);

    settleVault({ serviceUrl: vaultUrl });
    await started;
    expect(window.__KORVO_API_ORIGIN__).toBe(expected);
  });
});
