import { describe, expect, it } from 'vitest';
import type { RailView, WorkspaceValues } from '../workspaceStore';
import { railClick } from './railClick';

type Rail = Pick<WorkspaceValues, 'railView' | 'explorerMode' | 'listHidden'>;

const files: Rail = { railView: 'files', explorerMode: 'files', listHidden: false };

describe('the rail click rule', () => {
  it.each<[string, Rail, RailView, Partial<WorkspaceValues>]>([
    ['the active view hides the list and nothing else', files, 'files', { listHidden: true }],
    [
      'the active view again shows the list',
      { ...files, listHidden: true },
      'files',
      { railView: 'files', explorerMode: 'files', listHidden: false },
    ],
    [
      'another view shows its list and moves the explorer',
      files,
      'recent',
      { railView: 'recent', explorerMode: 'recent', listHidden: false },
    ],
    [
      'search leaves the explorer mode as it was',
      files,
      'search',
      { railView: 'search', listHidden: false },
    ],
    [
      'trash over a hidden list shows it and leaves the mode',
      { railView: 'recent', explorerMode: 'recent', listHidden: true },
      'trash',
      { railView: 'trash', listHidden: false },
    ],
    [
      'recent from trash brings the explorer back in recent',
      { railView: 'trash', explorerMode: 'files', listHidden: false },
      'recent',
      { railView: 'recent', explorerMode: 'recent', listHidden: false },
    ],
  ])('%s', (_, current, view, expected) => {
    expect(railClick(current, view)).toEqual(expected);
  });
});
