import { existsSync } from 'node:fs';
import { expect, test } from 'vitest';

test('the web build produced the page the host embeds', () => {
  expect(existsSync('build/web/index.html')).toBe(true);
});
