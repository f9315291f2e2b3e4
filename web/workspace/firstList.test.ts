import { afterEach, describe, expect, it, vi } from 'vitest';
import { readFirstList } from './firstList';

afterEach(() => {
  vi.useRealTimers();
});

describe('the first list read before the first render', () => {
  it('settles once both the notes and the notebooks are read', async () => {
    const order: string[] = [];
    let notesRead: () => void = () => {};
    const settled = readFirstList({
      notes: () => new Promise((done) => (notesRead = done)),
      notebooks: async () => {
        order.push('notebooks');
      },
    }).then(() => order.push('settled'));
    await Promise.resolve();
    await Promise.resolve();
    expect(order).toEqual(['notebooks']);
    order.push('notes');
    notesRead();
    await settled;
    expect(order).toEqual(['notebooks', 'notes', 'settled']);
  });

  it.each([
    ['a read that never ends, at the limit', () => new Promise<void>(() => {}), 1500],
    ['a read that fails, at once', () => Promise.reject(new Error('IndexedDB is unavailable.')), 0],
  ])('%s lets the workspace render', async (_, notes, after) => {
    vi.useFakeTimers();
    let settled = false;
    void readFirstList({ notes, notebooks: async () => {} }, 1500).then(() => (settled = true));
    if (after > 0) {
      await vi.advanceTimersByTimeAsync(after - 1);
      expect(settled).toBe(false);
    }
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
  });
});
