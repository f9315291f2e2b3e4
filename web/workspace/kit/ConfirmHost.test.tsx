import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { confirm, prompt } from './confirm';
import { ConfirmHost } from './ConfirmHost';

afterEach(cleanup);

// Wrapped so that awaiting the dialog's appearance does not also await its answer.
async function ask<T>(question: () => Promise<T>): Promise<{ answer: Promise<T> }> {
  let answer!: Promise<T>;
  render(<ConfirmHost />);
  await act(async () => {
    answer = question();
  });
  return { answer };
}

const pressEnter = () => fireEvent.keyDown(window, { key: 'Enter' });

describe('Enter in the confirm dialog', () => {
  it.each([
    ['the confirm button (focused when shown)', () => undefined, true],
    ['the cancel button', () => screen.getByRole('button', { name: 'Cancel' }).focus(), false],
    ['nothing in the dialog', () => (document.activeElement as HTMLElement).blur(), true],
  ])('with the focus on %s answers %s', async (_where, moveFocus, expected) => {
    const { answer } = await ask(() =>
      confirm({ title: 'Delete all data?', confirmLabel: 'Delete', tone: 'danger' }),
    );
    act(moveFocus);
    act(pressEnter);
    expect(await answer).toBe(expected);
  });

  it('confirms a prompt from its field, but not while the text is blank', async () => {
    const { answer } = await ask(() => prompt({ title: 'Rename', initial: '  ' }));
    act(pressEnter);
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.change(screen.getByRole('textbox'), { target: { value: ' Plans ' } });
    act(pressEnter);
    expect(await answer).toBe('Plans');
  });
});
