// The display steps with a scripted loader, since their order against the loads is the point.
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useMediaImage } from './mediaImage';

const pending = new Map<string, (url: string | undefined) => void>();
vi.mock('./mediaLoader', () => ({
  loadImageObjectUrl: (src: string) =>
    new Promise<string | undefined>((resolve) => pending.set(src, resolve)),
}));

const PUBLIC = 'https://localhost:7444/c/api/';
const PRIVATE = 'https://notes.example.org/api/';
const revoked: string[] = [];

beforeEach(() => {
  pending.clear();
  revoked.length = 0;
  URL.revokeObjectURL = (url: string) => void revoked.push(url);
});

afterEach(() => {
  delete window.__KORVO_API_ORIGIN__;
});

async function finish(src: string, url: string | undefined) {
  await act(async () => pending.get(src)?.(url));
}

it('shows an upload of the public service at once, then its loaded copy', async () => {
  window.__KORVO_API_ORIGIN__ = PUBLIC;
  const { result } = renderHook(() => useMediaImage('upload/a.png#w=240'));
  expect(result.current).toEqual({ src: `${PUBLIC}upload/a.png`, width: 240 });
  await finish(`${PUBLIC}upload/a.png`, 'blob:one');
  expect(result.current.src).toBe('blob:one');
});

it('shows a private upload only once loaded, and keeps nothing when the load fails', async () => {
  window.__KORVO_API_ORIGIN__ = PRIVATE;
  const { result } = renderHook(() => useMediaImage('upload/a.png'));
  expect(result.current.src).toBeUndefined();
  await finish(`${PRIVATE}upload/a.png`, undefined);
  expect(result.current.src).toBeUndefined();
});

it('revokes on a change of source, on removal, and a result that comes too late', async () => {
  window.__KORVO_API_ORIGIN__ = PUBLIC;
  const { result, rerender, unmount } = renderHook(({ src }) => useMediaImage(src), {
    initialProps: { src: 'upload/a.png' },
  });
  await finish(`${PUBLIC}upload/a.png`, 'blob:a');
  rerender({ src: 'upload/b.png' });
  expect(revoked).toEqual(['blob:a']);
  expect(result.current.src).toBe(`${PUBLIC}upload/b.png`);

  rerender({ src: 'upload/c.png' });
  await finish(`${PUBLIC}upload/b.png`, 'blob:b-late');
  expect(revoked).toEqual(['blob:a', 'blob:b-late']);
  expect(result.current.src).toBe(`${PUBLIC}upload/c.png`);

  await finish(`${PUBLIC}upload/c.png`, 'blob:c');
  unmount();
  expect(revoked).toEqual(['blob:a', 'blob:b-late', 'blob:c']);
});
