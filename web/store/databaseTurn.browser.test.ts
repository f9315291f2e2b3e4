import { describe, expect, it } from 'vitest';
import { createDatabaseTurn } from './databaseTurn';

/** A run that logs its start and end and stays open until released. */
function openRun(log: string[], name: string) {
  let release = () => {};
  const released = new Promise<void>((resolve) => (release = resolve));
  const run = async () => {
    log.push(`${name} start`);
    await released;
    log.push(`${name} end`);
    return name;
  };
  return { run, release };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

describe('database turns through Web Locks', () => {
  it('runs of two pages on one database take turns; another database does not wait', async () => {
    // Two turns of one name stand for two pages: each has its own, the lock is the browser's.
    const pageA = createDatabaseTurn(Promise.resolve('korvo-one'));
    const pageB = createDatabaseTurn(Promise.resolve('korvo-one'));
    const other = createDatabaseTurn(Promise.resolve('korvo-two'));
    const log: string[] = [];
    const a = openRun(log, 'a');
    const b = openRun(log, 'b');
    const c = openRun(log, 'c');
    const ran = [pageA(a.run), pageB(b.run), other(c.run)];
    await settle();
    expect(log).toEqual(['a start', 'c start']);
    a.release();
    await settle();
    expect(log).toEqual(['a start', 'c start', 'a end', 'b start']);
    b.release();
    c.release();
    expect(await Promise.all(ran)).toEqual(['a', 'b', 'c']);
  });

  it('a failed run gives the turn back', async () => {
    const turn = createDatabaseTurn(Promise.resolve('korvo-failing'));
    await expect(turn(() => Promise.reject(new Error('offline')))).rejects.toThrow('offline');
    expect(await turn(async () => 'next')).toBe('next');
  });
});
