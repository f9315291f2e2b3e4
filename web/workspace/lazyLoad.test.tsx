import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LoadFailed, loadOnce, useLoaded, type Loader } from './lazyLoad';

afterEach(cleanup);

/** A load that the test settles by hand, one promise per attempt. */
function manualLoad() {
  const attempts: { resolve: (value: string) => void; reject: (error: Error) => void }[] = [];
  const load = vi.fn(
    () =>
      new Promise<string>((resolve, reject) => {
        attempts.push({ resolve, reject });
      }),
  );
  return { load, attempts };
}

describe('loadOnce', () => {
  it('shares one load between callers and keeps what it loaded', async () => {
    const { load, attempts } = manualLoad();
    const loader = loadOnce(load);
    const first = loader();
    const second = loader();
    expect(load).toHaveBeenCalledTimes(1);
    attempts[0]?.resolve('screen');
    expect(await first).toBe('screen');
    expect(await second).toBe('screen');
    expect(loader.value()).toBe('screen');
    await loader();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('forgets a failed load, so that the next call fetches again', async () => {
    const { load, attempts } = manualLoad();
    const loader = loadOnce(load);
    const failing = loader();
    attempts[0]?.reject(new Error('service away'));
    await expect(failing).rejects.toThrow('service away');
    expect(loader.value()).toBeUndefined();
    const again = loader();
    expect(load).toHaveBeenCalledTimes(2);
    attempts[1]?.resolve('screen');
    expect(await again).toBe('screen');
  });
});

function Part({ loader, wanted }: { loader: Loader<string>; wanted: boolean }) {
  const [state, retry] = useLoaded(loader, wanted);
  if (state === 'failed') return <LoadFailed message="Could not load." onRetry={retry} />;
  if (typeof state === 'string') return <p>{state}</p>;
  return <p>loaded {state.loaded}</p>;
}

describe('useLoaded', () => {
  it('starts only when wanted, offers another try after a failure, then shows the part', async () => {
    const { load, attempts } = manualLoad();
    const loader = loadOnce(load);
    const { rerender } = render(<Part loader={loader} wanted={false} />);
    screen.getByText('idle');
    expect(load).not.toHaveBeenCalled();

    rerender(<Part loader={loader} wanted />);
    screen.getByText('loading');
    await act(async () => attempts[0]?.reject(new Error('service away')));
    expect(screen.getByRole('alert').textContent).toBe('Could not load.');

    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    screen.getByText('loading');
    expect(load).toHaveBeenCalledTimes(2);
    await act(async () => attempts[1]?.resolve('screen'));
    screen.getByText('loaded screen');
  });

  it('shows a part loaded before at its first render', async () => {
    const loader = loadOnce(async () => 'screen');
    await loader();
    render(<Part loader={loader} wanted={false} />);
    screen.getByText('loaded screen');
  });
});
