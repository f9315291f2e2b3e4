import { describe, expect, it } from 'vitest';
import { readDataManagementLink } from './dataManagementLink';
import { chooseRoute } from './routeChoice';

describe('chooseRoute', () => {
  it.each([
    ['the callback path while signed in', '/auth/callback', true, true, 'callback'],
    ['the callback path during a deletion clean-up', '/auth/callback', false, false, 'callback'],
    ['a deletion clean-up', '/', false, true, 'busy'],
    ['a signed-in user', '/', true, true, 'workspace'],
    ['a signed-in user on another path', '/notes/42', true, true, 'workspace'],
    ['nobody signed in', '/', true, false, 'signIn'],
    ['a path that only starts like the callback', '/auth/callback/x', true, false, 'signIn'],
  ])('%s', (_label, path, ready, isAuthenticated, expected) => {
    expect(chooseRoute(path, ready, isAuthenticated)).toBe(expected);
  });
});

describe('readDataManagementLink', () => {
  it.each([
    [
      'a link for the signed-in account opens and is cleaned',
      'https://app.example/?settings=data&account_id=alice&lang=en#top',
      { cleanedUrl: '/?lang=en#top', open: true },
    ],
    [
      'a link for another account is only cleaned',
      'https://app.example/notes?account_id=bob&settings=data',
      { cleanedUrl: '/notes', open: false },
    ],
    [
      'a link without an account is only cleaned',
      'https://app.example/?settings=data',
      { cleanedUrl: '/', open: false },
    ],
    [
      'other settings are left alone',
      'https://app.example/?settings=theme&account_id=alice',
      { cleanedUrl: null, open: false },
    ],
    ['no link at all', 'https://app.example/', { cleanedUrl: null, open: false }],
  ])('%s', (_label, href, expected) => {
    expect(readDataManagementLink(href, 'alice')).toEqual(expected);
  });
});
