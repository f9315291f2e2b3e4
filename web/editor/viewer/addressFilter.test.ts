import { expect, it } from 'vitest';
import { filterAddress } from './addressFilter';

it.each([
  ['notes/x.md', 'notes/x.md'],
  ['/upload/a.png', '/upload/a.png'],
  ['#section', '#section'],
  ['?q=a:b', '?q=a:b'],
  ['a/b:c', 'a/b:c'],
  ['https://example.org/a', 'https://example.org/a'],
  ['HTTP://example.org/', 'HTTP://example.org/'],
  ['mailto:me@example.org', 'mailto:me@example.org'],
  ['ircs://irc.example/chan', 'ircs://irc.example/chan'],
  ['xmpp:me@example.org', 'xmpp:me@example.org'],
  ['javascript:alert(1)', ''],
  ['JavaScript:alert(1)', ''],
  [' javascript:alert(1)', ''],
  ['java\tscript:alert(1)', ''],
  ['data:text/html,<script>', ''],
  ['vbscript:msgbox', ''],
  ['blob:https://example.org/1', ''],
  ['file:///etc/passwd', ''],
])('%j becomes %j', (address, expected) => {
  expect(filterAddress(address)).toBe(expected);
});
