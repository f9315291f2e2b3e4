import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';

afterEach(cleanup);

function Broken(): never {
  throw new Error('render failed');
}

it('replaces the whole tree with the reload panel and logs the error', () => {
  const logged: unknown[][] = [];
  const spy = vi.spyOn(console, 'error').mockImplementation((...args) => void logged.push(args));
  render(
    <ErrorBoundary>
      <p>sibling</p>
      <Broken />
    </ErrorBoundary>,
  );
  spy.mockRestore();

  expect(screen.queryByText('sibling')).toBeNull();
  expect(screen.getByRole('heading').textContent).toBe('Something went wrong');
  expect(
    screen.getByText(
      'The app hit an unexpected error. Reloading usually fixes it — your notes are safe on the server.',
    ),
  ).toBeTruthy();
  expect(screen.getByRole('button').textContent).toBe('Reload app');

  const ours = logged.find((args) => args[0] === 'Unhandled UI error:');
  expect(ours?.[1]).toEqual(new Error('render failed'));
  expect(String(ours?.[2])).toContain('Broken');
});
