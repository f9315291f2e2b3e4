import { describe, expect, it } from 'vitest';
import { confirm, prompt } from './confirm';
import { useKitStore } from './kit-store';

const onScreen = () => {
  const request = useKitStore.getState().confirmRequest;
  if (!request) throw new Error('no request on screen');
  return request;
};

describe('confirm and prompt requests', () => {
  it('settles a confirmation true or false and clears it', async () => {
    const yes = confirm({ title: 'Delete?', tone: 'danger' });
    onScreen().settle('');
    const no = confirm({ title: 'Delete?' });
    onScreen().settle(null);
    expect([await yes, await no]).toEqual([true, false]);
    expect(useKitStore.getState().confirmRequest).toBeNull();
  });

  it('carries the prompt part with an empty initial text when none is given', async () => {
    const name = prompt({ title: 'New note', placeholder: 'Untitled' });
    expect(onScreen().prompt).toEqual({ initial: '', placeholder: 'Untitled' });
    onScreen().settle('Groceries');
    expect(await name).toBe('Groceries');
  });

  it('replaces the request on screen; the replaced one never settles', async () => {
    const settled: string[] = [];
    void confirm({ title: 'first' }).then(() => settled.push('first'));
    const firstId = onScreen().id;
    const second = confirm({ title: 'second' });
    expect(onScreen().id).toBe(firstId + 1);
    onScreen().settle('');
    await second;
    await Promise.resolve();
    expect(settled).toEqual([]);
  });
});
