import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { markdownItFields } from './markdownItFields';

type Transform = (
  this: { warn(message: string): void },
  code: string,
  id: string,
) => { code: string } | null;

describe('the markdown-it build step', () => {
  const path = createRequire(import.meta.url)
    .resolve('markdown-it')
    .replace(/cjs\.js$/, 'mjs');
  const code = readFileSync(path, 'utf8');
  const warnings: string[] = [];
  const transform = markdownItFields().transform as Transform;
  const run = (source: string, id = path) =>
    transform.call({ warn: (message) => warnings.push(message) }, source, id);

  it('writes every instance field of the installed markdown-it as a plain assignment', () => {
    const fields = code.match(/_defineProperty\(\s*this,/g)?.length ?? 0;
    const out = run(code)?.code ?? '';
    expect(fields).toBeGreaterThan(40);
    expect(out).not.toMatch(/_defineProperty\(\s*this,/);
    expect(out).not.toContain('toPropertyKey(r)) in e');
    expect(out).toContain('this.map = null;');
    expect(warnings).toEqual([]);
  });

  it('leaves other modules alone, and a build of another shape with a warning', () => {
    expect(run(code, '/src/other.mjs')).toBeNull();
    expect(run('export default 1;')).toBeNull();
    expect(warnings).toHaveLength(1);
  });
});
