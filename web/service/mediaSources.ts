// Where an image source in a note points: the width suffix the editor writes, the API base it
// resolves against, and whether it is one of the note service's own uploads (which need the
// account's token and, for a private service, cannot be loaded by an image element itself).
import { PUBLIC_NOTE_API } from './serviceUrl';

const WIDTH_SUFFIX = /#w=(\d+)$/;
const API_PREFIX = /^\/?(?:c\/)?api\//;
const ABSOLUTE_HTTP = /^https?:\/\//i;

/** This page's note API base with one trailing "/". */
export function currentApiOrigin(): string {
  return window.__KORVO_API_ORIGIN__ ?? `${window.location.origin}/c/api/`;
}

export function publicApiBase(): string {
  return `${PUBLIC_NOTE_API}/`;
}

export function imageWidthFromSrc(src: string): number | undefined {
  const match = WIDTH_SUFFIX.exec(src);
  return match ? Number(match[1]) : undefined;
}

/** An absolute URL, the source unchanged (blob:, data:, unparsable) or "" for an empty one. */
export function resolveImageSrcAgainst(src: string, base: string): string {
  const source = src.replace(WIDTH_SUFFIX, '');
  if (source === '') return '';
  if (source.startsWith('blob:') || source.startsWith('data:')) return source;
  try {
    if (ABSOLUTE_HTTP.test(source)) return new URL(source).href;
    return new URL(source.replace(API_PREFIX, ''), base).href;
  } catch {
    return source;
  }
}

export function resolveImageSrc(src: string): string {
  return resolveImageSrcAgainst(src, currentApiOrigin());
}

/** For account avatars, which are shown directly without the loader. */
export function resolvePublicImageSrc(src: string): string {
  return resolveImageSrcAgainst(src, publicApiBase());
}

export function isUploadUrlOf(url: string, base: string): boolean {
  let target: URL;
  let api: URL;
  try {
    target = new URL(url);
    api = new URL(base);
  } catch {
    return false;
  }
  // Opaque origins ("null") are equal as strings but never the same service.
  if (target.origin === 'null' || target.origin !== api.origin) return false;
  return target.pathname.startsWith(`${api.pathname.replace(/\/+$/, '')}/upload/`);
}

export function isServiceUploadUrl(url: string): boolean {
  return isUploadUrlOf(url, currentApiOrigin()) || isUploadUrlOf(url, publicApiBase());
}

/** An upload of a service other than the public one: an image element cannot load it alone. */
export function isPrivateUploadUrl(url: string): boolean {
  const origin = currentApiOrigin();
  return origin !== publicApiBase() && isUploadUrlOf(url, origin);
}
