import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { NoteTopBar, type NoteTopBarProps } from './NoteTopBar';
import type { SaveStatus } from './noteSession';

afterEach(cleanup);

const bar = (status: SaveStatus) => {
  const props: NoteTopBarProps = {
    wide: true,
    title: 'Note',
    markdown: true,
    viewMode: 'edit',
    fullscreen: false,
    status,
    onBack: () => {},
    onViewMode: () => {},
    onFullscreen: () => {},
    onHistory: () => {},
    onRetry: () => {},
  };
  return <NoteTopBar {...props} />;
};

it('fades the saved status out with its words still on it, instead of blanking it first', () => {
  const { rerender } = render(bar('saving'));
  const status = screen.getByRole('status');
  expect([status.textContent, status.className.includes('opacity-100')]).toEqual(['Saving…', true]);
  rerender(bar('saved'));
  expect([status.textContent, status.className.includes('opacity-100')]).toEqual(['Saved', true]);
  rerender(bar('idle'));
  expect([status.textContent, status.className.includes('opacity-0')]).toEqual(['Saved', true]);
});
