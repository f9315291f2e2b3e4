// Loads an image for display: the note service's uploads with the account's token (through
// the request layer, so a Direct service's go through its channel), anything else without
// credentials, and every copy through the local cache. Never raises: a failure gives nothing
// and the display keeps what it showed first.
import { jwtSubject } from './jwt';
import { mediaCacheGeneration, readMediaRecord, writeMediaRecord } from './mediaCache';
import { isServiceUploadUrl, isUploadUrlOf, publicApiBase } from './mediaSources';

/** Uploads are kept per account, so a second account never reads the first one's copies. */
export function mediaRecordKey(url: string, token: string | undefined): string | undefined {
  if (token === undefined) return url;
  const sub = jwtSubject(token);
  return sub === undefined ? undefined : `${sub}\u0000${url}`;
}

/** The token an upload needs; null when it is an upload that cannot get one. */
async function uploadToken(src: string): Promise<string | undefined | null> {
  if (!isServiceUploadUrl(src)) return undefined;
  const getContext = window.__KORVO_GET_NOTE_REQUEST_CONTEXT__;
  if (!getContext) return null;
  let context;
  try {
    context = await getContext();
  } catch {
    return null;
  }
  const contextBase = `${context.base.replace(/\/+$/, '')}/`;
  if (!isUploadUrlOf(src, contextBase) && !isUploadUrlOf(src, publicApiBase())) return undefined;
  return context.token === '' ? null : context.token;
}

async function fetchImage(src: string, token: string | undefined): Promise<Blob | undefined> {
  const send = window.__KORVO_NOTE_FETCH__ ?? ((url, init) => fetch(url, init));
  const init: RequestInit = { credentials: 'omit', redirect: 'error' };
  if (token !== undefined) init.headers = { Authorization: `Bearer ${token}` };
  const response = await send(src, init);
  if (!response.ok) return undefined;
  const blob = await response.blob();
  return blob.size === 0 ? undefined : blob;
}

/** An object URL the caller owns and revokes, or nothing. `src` is already resolved. */
export async function loadImageObjectUrl(src: string): Promise<string | undefined> {
  if (src === '' || src.startsWith('blob:') || src.startsWith('data:')) return undefined;
  if (typeof fetch !== 'function' && !window.__KORVO_NOTE_FETCH__) return undefined;
  const generation = mediaCacheGeneration();
  try {
    const token = await uploadToken(src);
    if (token === null) return undefined;
    const key = mediaRecordKey(src, token);
    if (key !== undefined) {
      const cached = await readMediaRecord(key);
      if (cached) return URL.createObjectURL(cached.blob);
    }
    const blob = await fetchImage(src, token);
    if (!blob) return undefined;
    if (key !== undefined && mediaCacheGeneration() === generation) {
      await writeMediaRecord(key, blob).catch(() => {});
    }
    return URL.createObjectURL(blob);
  } catch {
    return undefined;
  }
}
