import { afterEach, describe, expect, it } from 'vitest';
import {
  imageWidthFromSrc,
  isPrivateUploadUrl,
  isServiceUploadUrl,
  isUploadUrlOf,
  resolveImageSrc,
  resolvePublicImageSrc,
} from './mediaSources';

const PUBLIC = 'https://localhost:7444/c/api/';
const PRIVATE = 'https://notes.example.org/api/';

afterEach(() => {
  delete window.__KORVO_API_ORIGIN__;
});

describe('resolveImageSrc', () => {
  it.each([
    ['upload/a.png#w=320', `${PRIVATE}upload/a.png`],
    ['/c/api/upload/x.png', `${PRIVATE}upload/x.png`],
    ['c/api/upload/x.png', `${PRIVATE}upload/x.png`],
    ['/api/upload/x.png', `${PRIVATE}upload/x.png`],
    ['api/upload/x.png', `${PRIVATE}upload/x.png`],
    ['/upload/x.png', 'https://notes.example.org/upload/x.png'],
    ['#w=10', ''],
    ['', ''],
    ['HTTPS://Other.example/a b.png', 'https://other.example/a%20b.png'],
    ['http://other.example/p.png#w=12', 'http://other.example/p.png'],
    ['blob:https://x/1#w=5', 'blob:https://x/1'],
    ['data:image/png;base64,AA', 'data:image/png;base64,AA'],
    ['https://[bad/x.png#w=3', 'https://[bad/x.png'],
    // Only a trailing suffix of digits is a width.
    ['upload/a.png#w=12px', `${PRIVATE}upload/a.png#w=12px`],
  ])('%s resolves to %s', (src, expected) => {
    window.__KORVO_API_ORIGIN__ = PRIVATE;
    expect(resolveImageSrc(src)).toBe(expected);
  });

  it('falls back to the page origin and /c/api/ when no origin is published', () => {
    expect(resolveImageSrc('upload/a.png')).toBe(`${window.location.origin}/c/api/upload/a.png`);
  });

  it('resolves avatars against the public API base whatever the page is bound to', () => {
    window.__KORVO_API_ORIGIN__ = PRIVATE;
    expect(resolvePublicImageSrc('/c/api/upload/me.png')).toBe(`${PUBLIC}upload/me.png`);
  });
});

it.each([
  ['upload/a.png#w=320', 320],
  ['x.png#w=0', 0],
  ['x.png', undefined],
  ['x.png#w=', undefined],
  ['x.png#w=12#w=3', 3],
  ['x.png#w=12 ', undefined],
])('the width of %s is %s', (src, width) => {
  expect(imageWidthFromSrc(src)).toBe(width);
});

it.each([
  ['https://h/c/api/upload/a.png', 'https://h/c/api/', true],
  ['https://h/c/api/upload/a.png', 'https://h/c/api///', true],
  ['https://h/c/api/upload/a.png', 'https://h/c/api', true],
  ['https://h/c/api/uploads/a.png', 'https://h/c/api/', false],
  ['https://h/c/api/upload/../notes', 'https://h/c/api/', false],
  ['https://h/c/api/upload/%2e%2e/notes', 'https://h/c/api/', false],
  ['https://h:8443/c/api/upload/a.png', 'https://h/c/api/', false],
  ['http://h/c/api/upload/a.png', 'https://h/c/api/', false],
  ['https://h/upload/a.png', 'https://h/c/api/', false],
  ['upload/a.png', 'https://h/c/api/', false],
  ['korvo://localhost/c/api/upload/a.png', 'korvo://localhost/c/api/', false],
])('%s is an upload of %s: %s', (url, base, expected) => {
  expect(isUploadUrlOf(url, base)).toBe(expected);
});

describe('which uploads are private', () => {
  it.each([
    [PUBLIC, `${PUBLIC}upload/a.png`, true, false],
    [PRIVATE, `${PRIVATE}upload/a.png`, true, true],
    [PRIVATE, `${PUBLIC}upload/a.png`, true, false],
    [PRIVATE, 'https://elsewhere.example/upload/a.png', false, false],
  ])('page on %s: %s is a service upload %s, private %s', (origin, url, service, priv) => {
    window.__KORVO_API_ORIGIN__ = origin;
    expect(isServiceUploadUrl(url)).toBe(service);
    expect(isPrivateUploadUrl(url)).toBe(priv);
  });
});
