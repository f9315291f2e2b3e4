import { QueryObserver, focusManager } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppQueryClient } from './queryClient';

afterEach(() => focusManager.setFocused(undefined));

describe('the query cache', () => {
  it('does not retry a failed query', async () => {
    const client = createAppQueryClient();
    let calls = 0;
    const failing = () => {
      calls++;
      return Promise.reject(new Error('offline'));
    };
    await expect(client.fetchQuery({ queryKey: ['notes'], queryFn: failing })).rejects.toThrow();
    expect(calls).toBe(1);
  });

  it('keeps results fresh and does not refetch when the window regains focus', async () => {
    const client = createAppQueryClient();
    client.mount(); // as the provider does: focus changes reach the cache
    let calls = 0;
    const observer = new QueryObserver(client, {
      queryKey: ['notebooks'],
      queryFn: async () => ++calls,
    });
    const unsubscribe = observer.subscribe(() => {});
    await vi.waitFor(() => expect(observer.getCurrentResult().data).toBe(1));
    expect(observer.getCurrentResult().isStale).toBe(false);

    // Even an invalidated entry waits for an explicit refetch rather than a focus change.
    await client.invalidateQueries({ queryKey: ['notebooks'], refetchType: 'none' });
    focusManager.setFocused(false);
    focusManager.setFocused(true);
    await new Promise((resolve) => setTimeout(resolve, 20));
    unsubscribe();
    client.unmount();
    expect(calls).toBe(1);
  });
});
