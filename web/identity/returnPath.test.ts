import { expect, it } from 'vitest';
import { signInReturnPath } from './returnPath';

it.each([
  ['https://app.test/', '/'],
  ['https://app.test/?settings=data&account_id=u%201&x=2#frag', '/?settings=data&account_id=u%201'],
  ['https://app.test/notes/7?settings=data&account_id=a%26b', '/?settings=data&account_id=a%26b'],
  ['https://app.test/?settings=data', '/'],
  ['https://app.test/?settings=data&account_id=', '/'],
  ['https://app.test/?settings=general&account_id=u1', '/'],
  ['https://app.test/notes/7?q=search', '/'],
])('returns from %s to %s', (address, expected) => {
  expect(signInReturnPath(address)).toBe(expected);
});
