/**
 * Runs the host directly (not under WebKitWebDriver) with a script for its page, for what is
 * best seen without the driver: the host started as a user starts it, and its page's own work
 * from the first moment to the close.
 *
 *   const result = await runPageScript(desktop, 'return localStorage.length;');
 *
 * The script is the body of an async function that an automation build runs once the page has
 * loaded; its result comes back through KORVO_TEST_PAGE_RESULT as JSON (`{ error }` when it
 * threw). The host is then stopped with SIGTERM, the way it saves and closes, and this waits
 * until it and its WebKit processes have ended, so the next run sees what they wrote.
 *
 * `close` replaces the SIGTERM with a way of closing from outside the page, such as a key
 * pressed on the window (it gets the host's process id); the host must then end on its own.
 */
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { hostBinary, processTree, type Desktop } from './host';

async function until(check: () => boolean, timeoutMs: number, what: string): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

function alive(pid: number): boolean {
  try {
    return !readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ');
  } catch {
    return false;
  }
}

export async function runPageScript<T>(
  desktop: Desktop,
  script: string,
  timeoutMs = 30_000,
  close?: (pid: number) => Promise<void>,
): Promise<T> {
  const folder = mkdtempSync(join(desktop.folders.root, 'page-script-'));
  const scriptFile = join(folder, 'script.js');
  const resultFile = join(folder, 'result.json');
  writeFileSync(scriptFile, script);
  const host = spawn(hostBinary, [], {
    env: { ...desktop.env, KORVO_TEST_PAGE_SCRIPT: scriptFile, KORVO_TEST_PAGE_RESULT: resultFile },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  host.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
  const exited = new Promise<void>((done) => host.once('exit', () => done()));
  let helpers: number[] = [];
  try {
    await until(
      () => existsSync(resultFile) || host.exitCode !== null,
      timeoutMs,
      'the page script',
    );
    if (!existsSync(resultFile)) throw new Error(`the host exited early: ${stderr}`);
    const result = JSON.parse(readFileSync(resultFile, 'utf8')) as T;
    if (close) {
      helpers = processTree(host.pid ?? -1);
      await close(host.pid ?? -1);
      await until(
        () => host.exitCode !== null || host.signalCode !== null,
        15_000,
        'the host to close',
      );
    }
    return result;
  } finally {
    if (helpers.length === 0) helpers = processTree(host.pid ?? -1);
    host.kill('SIGTERM');
    const timer = setTimeout(() => host.kill('SIGKILL'), 15_000);
    await exited;
    clearTimeout(timer);
    // WebKit's processes write into the desktop's folders until they end.
    await until(() => helpers.every((pid) => !alive(pid)), 10_000, 'WebKit to exit').catch(() => {
      for (const pid of helpers.filter(alive)) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // ended meanwhile
        }
      }
    });
    rmSync(folder, { recursive: true, force: true });
  }
}
