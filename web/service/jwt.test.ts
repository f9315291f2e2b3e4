import { describe, expect, it } from 'vitest';
import { jwtSubject } from './jwt';

const segment = (claims: unknown) =>
  btoa(String.fromCharCode(...new TextEncoder().encode(JSON.stringify(claims))))
    .replace(/\+/g, '-')
    .replace(/\//g, '_')
    .replace(/=+$/, '');

describe('jwtSubject', () => {
  it.each<[string, string, string | undefined]>([
    ['a plain subject', `h.${segment({ sub: 'user-1' })}.s`, 'user-1'],
    // "???>>>" encodes to base64 with "/" and "+", so this needs the URL-safe alphabet.
    ['URL-safe characters and no padding', `h.${segment({ sub: '???>>>', n: 1 })}.s`, '???>>>'],
    ['a subject in UTF-8', `h.${segment({ sub: 'zoë' })}.s`, 'zoë'],
    ['an empty subject', `h.${segment({ sub: '' })}.s`, undefined],
    ['a numeric subject', `h.${segment({ sub: 7 })}.s`, undefined],
    ['a payload that is not JSON', 'h.bm90IGpzb24.s', undefined],
    ['a payload that is not base64url', 'h.***.s', undefined],
    ['no second segment', 'opaque-token', undefined],
  ])('%s', (_label, token, expected) => {
    expect(jwtSubject(token)).toBe(expected);
  });
});
