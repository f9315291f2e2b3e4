import { describe, expect, it } from 'vitest';
import { appName, fillPlaceholders, translateIn } from './translate';

describe('translateIn', () => {
  it.each([
    [
      'a parameter in English',
      'en',
      'trash.retention',
      { days: 7 },
      'Notes are kept for 7 days, then deleted for good.',
    ],
    [
      'a parameter in Chinese',
      'zh',
      'trash.retention',
      { days: 7 },
      '笔记保留 7 天后将被永久删除。',
    ],
    ['a quoted name', 'zh', 'dialog.deleteNoteRowMsg', { name: '周报' }, '“周报” 将被移到回收站。'],
    [
      'two parameters',
      'en',
      'files.folderSummary',
      { folders: 2, notes: 5 },
      '2 folders · 5 notes',
    ],
    [
      'a missing parameter stays',
      'en',
      'files.folderSummary',
      { folders: 2 },
      '2 folders · {notes} notes',
    ],
    ['an unused parameter changes nothing', 'en', 'common.cancel', { name: 'x' }, 'Cancel'],
    [
      'a value is not read as markup',
      'en',
      'files.backTo',
      { name: '<b>&</b>' },
      'Back to <b>&</b>',
    ],
    ['an unknown language reads English', 'fr', 'common.confirm', undefined, 'Confirm'],
    ['an unknown key comes back as itself', 'zh', 'nothing.here', { name: 'x' }, 'nothing.here'],
    ['a computed bucket key', 'zh', 'bucket.' + 'lastWeek', undefined, '上周'],
  ])('%s', (_label, locale, key, params, expected) => {
    expect(translateIn(locale, key, params)).toBe(expected);
  });

  it('does not read inherited object members as texts', () => {
    expect(translateIn('en', 'toString')).toBe('toString');
  });
});

describe('fillPlaceholders', () => {
  it('replaces a placeholder every time it occurs, parameters in the order given', () => {
    expect(fillPlaceholders('{n} of {n}', { n: 3 })).toBe('3 of 3');
    expect(fillPlaceholders('{a}{b}', { a: '{b}', b: 'x' })).toBe('xx');
  });
});

describe('appName', () => {
  it.each([
    ['zh', '柯沃笔记'],
    ['en', 'KorvoNote'],
    ['de', 'KorvoNote'],
  ])('%s', (locale, expected) => expect(appName(locale)).toBe(expected));
});
