import { describe, expect, it } from 'vitest';
import type { Notebook } from '../../store/noteRecords';
import { planBulkDelete, planBulkMove, resolveSelection, type SelectedItem } from './bulk';

const nb = (id: string, parentId: string | null = null): Notebook => ({
  id,
  name: id,
  parentId,
  sortOrder: 0,
  updatedAt: '2026-01-01T00:00:00.000Z',
  isDeleted: false,
});
const notebooks = [nb('work'), nb('plans', 'work'), nb('home')];
const folder = (id: string): SelectedItem => ({
  kind: 'folder',
  notebook: notebooks.find((n) => n.id === id) ?? nb(id),
});
const note = (id: string, notebookId: string | null): SelectedItem => ({
  kind: 'note',
  note: { id, notebookId },
});

const describeSteps = (steps: ReturnType<typeof planBulkMove>) =>
  steps.map((step) => {
    switch (step.kind) {
      case 'moveFolder':
        return `folder ${step.notebook.id} -> ${step.parentId}`;
      case 'moveNote':
        return `note ${step.id} -> ${step.notebookId}`;
      case 'deleteFolder':
        return `delete folder ${step.id}`;
      case 'deleteNote':
        return `delete note ${step.id}`;
    }
  });

describe('planBulkMove', () => {
  it.each([
    [
      'folders first, then notes, in selection order',
      [note('n1', null), folder('plans'), note('n2', 'home')],
      'home',
      ['folder plans -> home', 'note n1 -> home'],
    ],
    [
      'a note inside a moved folder goes with it',
      [folder('work'), note('n1', 'plans')],
      'home',
      ['folder work -> home'],
    ],
    ['a folder is not moved into itself or its subtree', [folder('work')], 'plans', []],
    ['nothing already in place moves', [folder('plans'), note('n1', 'work')], 'work', []],
    [
      'to the root',
      [folder('plans'), note('n1', 'home')],
      null,
      ['folder plans -> null', 'note n1 -> null'],
    ],
  ])('%s', (_label, items, destination, expected) => {
    expect(describeSteps(planBulkMove(items, notebooks, destination))).toEqual(expected);
  });
});

describe('planBulkDelete', () => {
  it.each([
    [
      'a folder and its own note: the folder only; a note elsewhere first',
      [folder('work'), note('inside', 'plans'), note('outside', 'home')],
      ['delete note outside', 'delete folder work'],
    ],
    ['notes at the root', [note('a', null), note('b', null)], ['delete note a', 'delete note b']],
  ])('%s', (_label, items, expected) => {
    expect(describeSteps(planBulkDelete(items, notebooks))).toEqual(expected);
  });
});

describe('resolveSelection', () => {
  it('keeps selection order and drops keys whose item is gone', () => {
    const notes = new Map([['n1', { id: 'n1', notebookId: null }]]);
    const byId = new Map(notebooks.map((n) => [n.id, n]));
    const items = resolveSelection(
      ['folder:home', 'note:gone', 'note:n1', 'folder:gone'],
      notes,
      byId,
    );
    expect(items.map((item) => (item.kind === 'note' ? item.note.id : item.notebook.id))).toEqual([
      'home',
      'n1',
    ]);
  });
});
