// The loader against real IndexedDB and real blobs in Chromium; only the network is scripted.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearMediaCache, readMediaRecord } from './mediaCache';
import { loadImageObjectUrl } from './mediaLoader';

const PUBLIC = 'https://localhost:7444/c/api/';
const PRIVATE = 'https://notes.example.org/api/';
const OUTSIDE = 'https://pictures.example/cat.png';

function tokenFor(claims: object): string {
  const payload = btoa(JSON.stringify(claims)).replace(/=+$/, '');
  return `e30.${payload}.sig`;
}

type Fetch = (url: string, init?: RequestInit) => Promise<Response>;
const fetches: { url: string; init: RequestInit | undefined }[] = [];

function serve(
  respond: Fetch = async () => new Response(new Blob(['png'], { type: 'image/png' })),
) {
  window.__KORVO_NOTE_FETCH__ = (url, init) => {
    fetches.push({ url, init });
    return respond(url, init);
  };
}

function signedInAs(sub: string | undefined, base = PRIVATE) {
  const token = tokenFor(sub === undefined ? {} : { sub });
  window.__KORVO_GET_NOTE_REQUEST_CONTEXT__ = async () => ({ base, token });
  return token;
}

async function text(objectUrl: string | undefined): Promise<string> {
  if (objectUrl === undefined) throw new Error('no object URL');
  expect(objectUrl).toMatch(/^blob:/);
  const body = await (await fetch(objectUrl)).text();
  URL.revokeObjectURL(objectUrl);
  return body;
}

const sentHeaders = (index: number) => new Headers(fetches[index]?.init?.headers);

beforeEach(async () => {
  await clearMediaCache();
  fetches.length = 0;
  window.__KORVO_API_ORIGIN__ = PRIVATE;
  serve();
});

afterEach(() => {
  delete window.__KORVO_API_ORIGIN__;
  delete window.__KORVO_GET_NOTE_REQUEST_CONTEXT__;
  delete window.__KORVO_NOTE_FETCH__;
});

describe('loadImageObjectUrl', () => {
  it('fetches an outside image without credentials or token, caches it under its URL', async () => {
    signedInAs('alice');
    expect(await text(await loadImageObjectUrl(OUTSIDE))).toBe('png');
    expect(fetches).toHaveLength(1);
    expect(fetches[0]?.init?.credentials).toBe('omit');
    expect(sentHeaders(0).has('Authorization')).toBe(false);
    expect(await readMediaRecord(OUTSIDE)).toMatchObject({ contentType: 'image/png' });

    expect(await text(await loadImageObjectUrl(OUTSIDE))).toBe('png');
    expect(fetches).toHaveLength(1);
  });

  it('sends the token with an upload and keeps one copy per account', async () => {
    const url = `${PRIVATE}upload/a.png`;
    const aliceToken = signedInAs('alice');
    await text(await loadImageObjectUrl(url));
    expect(sentHeaders(0).get('Authorization')).toBe(`Bearer ${aliceToken}`);
    signedInAs('bob');
    await text(await loadImageObjectUrl(url));
    expect(fetches).toHaveLength(2);
    expect(await readMediaRecord(`alice\u0000${url}`)).toBeDefined();
    expect(await readMediaRecord(`bob\u0000${url}`)).toBeDefined();
    expect(await readMediaRecord(url)).toBeUndefined();
  });

  it('takes the token for an upload of the public service too', async () => {
    signedInAs('alice');
    await text(await loadImageObjectUrl(`${PUBLIC}upload/b.png`));
    expect(sentHeaders(0).has('Authorization')).toBe(true);
  });

  it('does not cache an upload loaded with a token that has no subject', async () => {
    const url = `${PRIVATE}upload/a.png`;
    signedInAs(undefined);
    await text(await loadImageObjectUrl(url));
    await text(await loadImageObjectUrl(url));
    expect(fetches).toHaveLength(2);
  });

  it.each<[string, () => void]>([
    [
      'the context fails',
      () => {
        window.__KORVO_GET_NOTE_REQUEST_CONTEXT__ = () => Promise.reject(new Error('signed out'));
      },
    ],
    ['there is no context', () => {}],
    [
      'the token is empty',
      () => {
        window.__KORVO_GET_NOTE_REQUEST_CONTEXT__ = async () => ({ base: PRIVATE, token: '' });
      },
    ],
  ])('gives nothing for an upload when %s, without fetching', async (_, arrange) => {
    arrange();
    expect(await loadImageObjectUrl(`${PRIVATE}upload/a.png`)).toBeUndefined();
    expect(fetches).toHaveLength(0);
  });

  it.each<[string, Fetch]>([
    ['an empty body', async () => new Response(new Blob([]))],
    ['a 404', async () => new Response('missing', { status: 404 })],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('gives nothing and stores nothing for %s', async (_, respond) => {
    serve(respond);
    expect(await loadImageObjectUrl(OUTSIDE)).toBeUndefined();
    expect(await readMediaRecord(OUTSIDE)).toBeUndefined();
  });

  it.each(['', 'blob:https://x/1', 'data:image/png;base64,AA'])(
    'gives nothing for %j without fetching',
    async (src) => {
      expect(await loadImageObjectUrl(src)).toBeUndefined();
      expect(fetches).toHaveLength(0);
    },
  );

  it('returns a load that finishes after a clear but stores nothing', async () => {
    let answer: (response: Response) => void = () => {};
    serve(() => new Promise((resolve) => (answer = resolve)));
    const loading = loadImageObjectUrl(OUTSIDE);
    await vi.waitFor(() => expect(fetches).toHaveLength(1));
    await clearMediaCache();
    answer(new Response(new Blob(['late'])));
    expect(await text(await loading)).toBe('late');
    expect(await readMediaRecord(OUTSIDE)).toBeUndefined();
  });

  it('clearMediaCache empties the store', async () => {
    await text(await loadImageObjectUrl(OUTSIDE));
    await clearMediaCache();
    expect(await readMediaRecord(OUTSIDE)).toBeUndefined();
  });
});

it('lets the database be deleted while the page holds it, and starts afresh after', async () => {
  await loadImageObjectUrl(OUTSIDE).then((url) => url && URL.revokeObjectURL(url));
  await new Promise<void>((resolve, reject) => {
    const deletion = indexedDB.deleteDatabase('korvo-media');
    deletion.onsuccess = () => resolve();
    deletion.onerror = () => reject(new Error('deletion failed'));
    deletion.onblocked = () => reject(new Error('deletion blocked'));
  });
  expect(await readMediaRecord(OUTSIDE)).toBeUndefined();
  expect(await text(await loadImageObjectUrl(OUTSIDE))).toBe('png');
  expect(await readMediaRecord(OUTSIDE)).toBeDefined();
});
