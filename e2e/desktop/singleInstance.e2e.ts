// Without a D-Bus session bus the host keeps itself single through a lock in the runtime
// folder: a second launch hands the activation to the first and ends, and a lock held by
// something that does not answer is refused with a clear message.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { hostBinary, startDesktop, type Desktop } from './host';

const NO_BUS = { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/korvo-no-bus' };

describe('single instance without a session bus', () => {
  let desktop: Desktop;
  let socket: string;
  let lock: string;
  beforeAll(async () => {
    desktop = await startDesktop();
    socket = join(desktop.folders.runtime, 'app.korvonote.desktop.socket');
    lock = join(desktop.folders.runtime, 'app.korvonote.desktop.lock');
  });
  afterAll(() => desktop?.stop());

  async function until(check: () => boolean, what: string): Promise<void> {
    const deadline = Date.now() + 20_000;
    while (!check()) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await new Promise((done) => setTimeout(done, 100));
    }
  }

  function ended(child: ChildProcess): Promise<number | null> {
    return child.exitCode !== null
      ? Promise.resolve(child.exitCode)
      : new Promise((done) => child.once('exit', (code) => done(code)));
  }

  test('a second launch hands over to the first and ends', async () => {
    const first = spawn(hostBinary, [], { env: { ...desktop.env, ...NO_BUS }, stdio: 'ignore' });
    try {
      await until(() => existsSync(socket), 'the first launch to listen');
      const second = await desktop.runHost(['/tmp/some-note.md'], 15_000, NO_BUS);
      expect(second).toMatchObject({ code: 0 });
      expect(first.exitCode).toBeNull();
    } finally {
      first.kill('SIGTERM');
      await ended(first);
    }
    // The socket goes with the instance; the lock file stays, unlocked, for the next one.
    expect(existsSync(socket)).toBe(false);
  });

  test('refuses clearly when the lock holder does not answer', async () => {
    // flock(1) holds the lock without listening, like a hung instance.
    const holder = spawn('flock', [lock, 'sleep', '60'], { stdio: 'ignore', detached: true });
    try {
      await new Promise((done) => setTimeout(done, 300));
      const run = await desktop.runHost([], 20_000, NO_BUS);
      expect(run.code).not.toBe(0);
      expect(run.stderr).toContain('KorvoNote is already running');
      expect(run.stderr).toContain('does not answer');
    } finally {
      process.kill(-(holder.pid ?? 0), 'SIGTERM');
      await ended(holder);
    }
  });
});
