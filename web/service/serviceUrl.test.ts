import { beforeEach, describe, expect, it } from 'vitest';
import {
  SERVICE_URL_STORAGE_KEY,
  affectsVaultBindingStorageKey,
  normalizeServiceUrl,
  persistServiceUrl,
  readServiceUrl,
  resetServiceUrlToPublic,
} from './serviceUrl';
import {
  accountServiceCacheDatabaseName,
  fnv1aHex,
  isNoteCacheDatabaseName,
  serviceCacheDatabaseName,
} from './cacheDatabaseName';

const stored = () => localStorage.getItem(SERVICE_URL_STORAGE_KEY);
const store = (value: unknown) =>
  localStorage.setItem(
    SERVICE_URL_STORAGE_KEY,
    typeof value === 'string' ? value : JSON.stringify(value),
  );

beforeEach(() => localStorage.clear());

describe('normalizeServiceUrl', () => {
  it.each([
    [
      'spaces, upper-case host, port 443, trailing slash',
      '  https://Notes.Example.COM:443/notes/ ',
      'https://notes.example.com/notes',
    ],
    ['a plain host', 'https://notes.example.com', 'https://notes.example.com'],
    [
      'a non-default port is kept',
      'https://notes.example.com:8443/',
      'https://notes.example.com:8443',
    ],
    ['several trailing slashes', 'https://notes.example.com/c///', 'https://notes.example.com/c'],
    ['the empty string is the public service', '', ''],
    ['slashes alone are the public service', '///', ''],
    ['white space alone is the public service', '   ', ''],
    ['http is refused', 'http://notes.example.com', undefined],
    ['a user name is refused', 'https://me@notes.example.com', undefined],
    ['a password is refused', 'https://me:secret@notes.example.com', undefined],
    ['a query is refused', 'https://notes.example.com/?a=1', undefined],
    ['an empty query is refused', 'https://notes.example.com/c?', undefined],
    ['a fragment is refused', 'https://notes.example.com/#top', undefined],
    ['no scheme is refused', 'notes.example.com', undefined],
    ['another scheme is refused', 'wss://notes.example.com', undefined],
  ])('%s', (_label, input, expected) => {
    expect(normalizeServiceUrl(input)).toBe(expected);
  });
});

describe('readServiceUrl', () => {
  it.each([
    ['nothing stored', null, 'acc', '', null],
    ['no account', { version: 1, byAccount: { acc: 'https://a.example' } }, '', '', 'same'],
    [
      'a normalised entry',
      { version: 1, byAccount: { acc: 'https://a.example' } },
      'acc',
      'https://a.example',
      'same',
    ],
    [
      'another account has the entry',
      { version: 1, byAccount: { other: 'https://a.example' } },
      'acc',
      '',
      'same',
    ],
    ['an entry that is not text', { version: 1, byAccount: { acc: 42 } }, 'acc', '', 'same'],
    [
      'the empty entry is the public service',
      { version: 1, byAccount: { acc: '' } },
      'acc',
      '',
      'same',
    ],
    [
      'a differently spelled entry is written back normalised',
      { version: 1, byAccount: { acc: 'https://A.Example/', other: 'https://b.example' } },
      'acc',
      'https://a.example',
      { version: 1, byAccount: { acc: 'https://a.example', other: 'https://b.example' } },
    ],
    [
      'an http entry is deleted, others stay',
      { version: 1, byAccount: { acc: 'http://a.example', other: 'https://b.example' } },
      'acc',
      '',
      { version: 1, byAccount: { other: 'https://b.example' } },
    ],
    ['text that is not JSON resets to public', '{oops', 'acc', '', null],
    [
      'a valid older bare string is never a binding',
      JSON.stringify('https://a.example'),
      'acc',
      '',
      'same',
    ],
    [
      'an invalid older bare string is removed',
      JSON.stringify('http://a.example'),
      'acc',
      '',
      null,
    ],
    ['an unknown shape resets to public', { urls: {} }, 'acc', '', null],
    ['a number resets to public', '7', 'acc', '', null],
    [
      'a future version is ignored but kept',
      { version: 2, byAccount: { acc: 'https://a.example' } },
      'acc',
      '',
      'same',
    ],
    [
      'byAccount that is not an object is ignored',
      { version: 1, byAccount: 'x' },
      'acc',
      '',
      'same',
    ],
    ['byAccount of null resets to public', { version: 1, byAccount: null }, 'acc', '', null],
  ])('%s', (_label, value, accountId, expected, after) => {
    if (value !== null) store(value);
    const before = stored();
    expect(readServiceUrl(accountId)).toBe(expected);
    const now = stored();
    if (after === 'same') expect(now).toBe(before);
    else if (after === null) expect(now).toBeNull();
    else expect(JSON.parse(now ?? 'null')).toEqual(after);
  });
});

describe('persistServiceUrl', () => {
  it.each([
    ['binds a normalised URL', null, 'https://A.example/', 'acc', { acc: 'https://a.example' }],
    [
      'keeps other accounts',
      { version: 1, byAccount: { other: 'https://b.example' } },
      'https://a.example',
      'acc',
      { other: 'https://b.example', acc: 'https://a.example' },
    ],
    [
      'the empty URL removes only this account',
      { version: 1, byAccount: { acc: 'https://a.example', other: 'https://b.example' } },
      '',
      'acc',
      { other: 'https://b.example' },
    ],
    [
      'drops the older bare string',
      JSON.stringify('https://old.example'),
      'https://a.example',
      'acc',
      { acc: 'https://a.example' },
    ],
    [
      'replaces a future version',
      { version: 2, byAccount: { other: 'x' } },
      'https://a.example',
      'acc',
      { acc: 'https://a.example' },
    ],
    [
      'an account id that is a prototype name stays data',
      null,
      'https://a.example',
      '__proto__',
      { ['__proto__']: 'https://a.example' },
    ],
  ])('%s', (_label, before, url, accountId, byAccount) => {
    if (before !== null) store(before);
    persistServiceUrl(url, accountId);
    expect(JSON.parse(stored() ?? 'null')).toEqual({ version: 1, byAccount });
  });

  it.each([
    ['an http URL', 'http://a.example', 'acc', 'Direct service URLs must use HTTPS.'],
    ['no account', 'https://a.example', '', 'A signed-in account is required to select Direct.'],
  ])('refuses %s and keeps what is stored', (_label, url, accountId, message) => {
    store({ version: 1, byAccount: { other: 'https://b.example' } });
    const before = stored();
    expect(() => persistServiceUrl(url, accountId)).toThrow(message);
    expect(stored()).toBe(before);
  });

  it('round-trips a prototype-named account through a read', () => {
    persistServiceUrl('https://a.example', '__proto__');
    expect(readServiceUrl('__proto__')).toBe('https://a.example');
    expect(readServiceUrl('toString')).toBe('');
  });
});

describe('resetServiceUrlToPublic', () => {
  it('removes every binding and points the page at the public API', () => {
    store({ version: 1, byAccount: { acc: 'https://a.example' } });
    window.__KORVO_API_ORIGIN__ = 'https://a.example/api/';
    resetServiceUrlToPublic();
    expect(stored()).toBeNull();
    expect(window.__KORVO_API_ORIGIN__).toBe('https://localhost:7444/c/api/');
  });
});

describe('affectsVaultBindingStorageKey', () => {
  it.each([
    [null, true],
    ['korvo:serviceUrl', true],
    ['korvonote.user', true],
    ['korvo.auth.epoch', true],
    ['korvo.auth.sessions', false],
    ['korvonote.theme', false],
    ['', false],
  ])('%s → %s', (key, expected) => {
    expect(affectsVaultBindingStorageKey(key)).toBe(expected);
  });
});

describe('note-cache database names', () => {
  it.each([
    ['abc', '1a47e90b'],
    ['', '811c9dc5'],
  ])('hashes %j', (text, expected) => {
    expect(fnv1aHex(text)).toBe(expected);
  });

  it('XORs UTF-16 code units whole, not bytes', () => {
    const byUnits = (Math.imul(0x811c9dc5 ^ 0x67ef, 0x01000193) >>> 0)
      .toString(16)
      .padStart(8, '0');
    expect(fnv1aHex('柯')).toBe(byUnits);
  });

  it.each([
    ['the public service', '', 'korvo'],
    ['an invalid URL', 'http://a.example', 'korvo'],
    ['a service', 'https://a.example', `korvo-direct-${fnv1aHex('https://a.example')}`],
    [
      'another spelling of it',
      ' https://A.EXAMPLE:443/ ',
      `korvo-direct-${fnv1aHex('https://a.example')}`,
    ],
  ])('names the database of %s', (_label, url, expected) => {
    expect(serviceCacheDatabaseName(url)).toBe(expected);
  });

  it.each([
    ['', 'acc', `korvo-account-${fnv1aHex('acc')}`],
    [
      'https://a.example',
      'acc',
      `korvo-direct-${fnv1aHex('https://a.example')}-account-${fnv1aHex('acc')}`,
    ],
    ['https://a.example', '', `korvo-direct-${fnv1aHex('https://a.example')}`],
  ])('qualifies %j by account %j', (url, accountId, expected) => {
    expect(accountServiceCacheDatabaseName(url, accountId)).toBe(expected);
  });

  it.each([
    ['korvo', true],
    ['korvo-account-0123abcd', true],
    ['korvo-direct-0123abcd', true],
    ['korvo-direct-0123abcd-account-89abcdef', true],
    ['korvo-note-security', false],
    ['korvo-media', false],
    ['korvo-account-0123ABCD', false],
    ['korvo-direct-0123abc', false],
    ['korvox', false],
  ])('%s is a note-cache name: %s', (name, expected) => {
    expect(isNoteCacheDatabaseName(name)).toBe(expected);
  });
});
