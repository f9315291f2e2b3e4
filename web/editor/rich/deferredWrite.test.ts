import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferredWrite } from './deferredWrite';

describe('the deferred write', () => {
  beforeEach(() => {
    vi.useFakeTimers({
      toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'],
    });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('writes once after the next frame, however many changes came before it', () => {
    const write = vi.fn();
    const deferred = deferredWrite(write);
    deferred.schedule();
    deferred.schedule();
    deferred.schedule();
    expect(write).not.toHaveBeenCalled();
    vi.advanceTimersToNextFrame();
    // The task queued from the frame runs once the frame has been painted.
    vi.advanceTimersByTime(1);
    expect(write).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1_000);
    expect(write).toHaveBeenCalledTimes(1);
  });

  it('flush writes a waiting change at once, and only a waiting one', () => {
    const write = vi.fn();
    const deferred = deferredWrite(write);
    deferred.flush();
    expect(write).not.toHaveBeenCalled();
    deferred.schedule();
    deferred.flush();
    expect(write).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1_000);
    expect(write).toHaveBeenCalledTimes(1);
    deferred.schedule();
    vi.advanceTimersByTime(1_000);
    expect(write).toHaveBeenCalledTimes(2);
  });

  it('a page that paints no frames still gets its change written', () => {
    const write = vi.fn();
    const frame = vi.spyOn(window, 'requestAnimationFrame').mockReturnValue(1);
    const deferred = deferredWrite(write);
    deferred.schedule();
    vi.advanceTimersByTime(249);
    expect(write).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(write).toHaveBeenCalledTimes(1);
    frame.mockRestore();
  });
});
