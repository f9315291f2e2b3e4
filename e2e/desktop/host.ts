/**
 * Drives the real desktop host (build/host/korvonote, an automation build: `make host`) through
 * Debian's WebKitWebDriver, for every desktop end-to-end test.
 *
 *   const desktop = await startDesktop();   // Xvfb + openbox + a private D-Bus and XDG folders
 *   const app = await desktop.launch();      // a WebDriver session on a fresh host process
 *   await app.waitFor(() => app.execute<boolean>('return document.readyState === "complete"'));
 *   await app.execute<string>('return location.href');            // W3C "execute script"
 *   await app.executeAsync<number>('arguments[0](42)');            // ... with a callback
 *   await app.navigate('korvo://localhost/auth/callback');
 *   const png = await app.screenshot();                            // a PNG Buffer
 *   await app.quit();     // SIGTERM: the host closes its window on its own close path (and so
 *                         // writes its window state), then the driver is stopped
 *   await desktop.stop(); // ends every process started here and removes the folders
 *
 * Each desktop gets its own X display (from Xvfb -displayfd), window manager (openbox: the
 * host's maximize, minimize and focus need one), D-Bus session bus (the single-instance guard
 * lives on it, so desktops never see each other's host) and XDG folders (window state, webview
 * data and cache; WebKit leaves sandbox scratch folders in XDG_RUNTIME_DIR). Set
 * KORVO_E2E_DISPLAY to use a running X server instead of Xvfb (its window manager is used
 * as is).
 *
 * WebKitWebDriver starts the host with WEBKIT_INSPECTOR_SERVER set; an automation build then
 * hands it the main window's webview, which keeps its web storage in the desktop's data folder:
 * a later launch on the same desktop finds what the page stored. `desktop.runHost()` starts the
 * host without the driver, as a user would (a second launch, for example).
 */
import { spawn, type ChildProcess } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
} from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const hostBinary = resolve(process.env.KORVO_HOST_BINARY ?? 'build/host/korvonote');
export const origin = 'korvo://localhost';
/** The web build the host binary was built from (`-DKORVO_WEB_DIST`). */
export const webBuild = resolve(process.env.KORVO_WEB_DIST ?? 'build/web');
export const screen = { width: 1920, height: 1080 };

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface HostRun {
  code: number | null;
  stdout: string;
  stderr: string;
}

export interface Desktop {
  env: NodeJS.ProcessEnv;
  folders: { root: string; config: string; data: string; cache: string; runtime: string };
  /** The host's window-state file in this desktop's configuration folder. */
  windowStateFile: string;
  /** Starts `binary` (the host unless told otherwise) under WebKitWebDriver. */
  launch(binary?: string): Promise<HostSession>;
  /** Runs the host directly (no driver) until it exits or `timeoutMs` passes; `env` adds to or
   *  overrides this desktop's environment. */
  runHost(args?: string[], timeoutMs?: number, env?: NodeJS.ProcessEnv): Promise<HostRun>;
  /** Runs a command on this desktop's display, e.g. xdotool. */
  run(command: string, args: string[]): Promise<HostRun>;
  stop(): Promise<void>;
}

export interface HostSession {
  id: string;
  /** The driver's process; the host it started is its child. */
  driverPid: number | undefined;
  execute<T>(script: string, ...args: unknown[]): Promise<T>;
  executeAsync<T>(script: string, ...args: unknown[]): Promise<T>;
  navigate(url: string): Promise<void>;
  screenshot(): Promise<Buffer>;
  windowRect(): Promise<Rect>;
  setWindowRect(rect: Partial<Rect>): Promise<Rect>;
  maximize(): Promise<Rect>;
  minimize(): Promise<Rect>;
  windowHandles(): Promise<string[]>;
  /** Polls `check` until it returns a truthy value (thrown errors count as not yet). */
  waitFor<T>(check: () => Promise<T | null | undefined | false>, timeoutMs?: number): Promise<T>;
  /** Waits until the page has loaded completely. */
  ready(): Promise<void>;
  /** Ends the host and its driver. `close` replaces the SIGTERM with another way of closing the
   *  window, such as a key pressed on it; the host must then end on its own. */
  quit(close?: () => Promise<void>): Promise<void>;
}

// The host draws without WebKit's compositor, and WebKit then answers a screenshot only once
// the page has painted again, which a still page never does: a change that alters no pixel
// (an alpha below half a colour step) asks for paints while the screenshot is taken.
const ASK_FOR_A_PAINT = `
  const dot = document.createElement('div');
  dot.style.cssText = 'position:fixed;left:0;top:0;width:4px;height:4px;pointer-events:none';
  document.body.append(dot);
  let frames = 0;
  const step = () => {
    dot.style.background = frames % 2 ? 'rgba(0,0,0,0)' : 'rgba(0,0,0,0.001)';
    if (++frames < 90) requestAnimationFrame(step);
    else dot.remove();
  };
  requestAnimationFrame(step);`;

const children = new Set<ChildProcess>();

function start(
  command: string,
  args: string[],
  env: NodeJS.ProcessEnv,
  stdio: ('ignore' | 'pipe')[] = ['ignore', 'ignore', 'pipe'],
): ChildProcess {
  const child = spawn(command, args, { env, stdio });
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}

async function stopChild(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise<void>((done) => child.once('exit', () => done()));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await exited;
  clearTimeout(timer);
}

function readLine(
  stream: NodeJS.ReadableStream,
  what: string,
  timeoutMs = 10_000,
): Promise<string> {
  return new Promise((done, fail) => {
    let text = '';
    const timer = setTimeout(() => fail(new Error(`${what} did not start`)), timeoutMs);
    stream.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      const end = text.indexOf('\n');
      if (end < 0) return;
      clearTimeout(timer);
      done(text.slice(0, end).trim());
    });
  });
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => done(port));
    });
  });
}

async function poll<T>(
  check: () => Promise<T | null | undefined | false>,
  timeoutMs: number,
  what: string,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}`, { cause: lastError });
    }
    await new Promise((done) => setTimeout(done, 100));
  }
}

function runToEnd(
  command: string,
  args: string[],
  env: NodeJS.ProcessEnv,
  timeoutMs: number,
): Promise<HostRun> {
  return new Promise((done) => {
    const child = start(command, args, env, ['ignore', 'pipe', 'pipe']);
    let stdout = '';
    let stderr = '';
    child.stdout?.on('data', (chunk: Buffer) => (stdout += chunk.toString()));
    child.stderr?.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      done({ code, stdout, stderr });
    });
  });
}

interface WebDriverAnswer {
  value: unknown;
}

async function webDriver(
  base: string,
  method: string,
  path: string,
  body?: unknown,
): Promise<unknown> {
  // The driver ends a script after its own 30 s; a call it never answers (a hung web process)
  // fails here with its name rather than as a silent test timeout.
  const response = await fetch(`${base}${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
    signal: AbortSignal.timeout(45_000),
  }).catch((error: unknown) => {
    throw new Error(`WebDriver ${method} ${path}: no answer (${String(error)})`);
  });
  const answer = (await response.json()) as WebDriverAnswer;
  if (!response.ok) {
    const value = answer.value as { error?: string; message?: string } | null;
    throw new Error(
      `WebDriver ${method} ${path}: ${value?.error ?? response.status} ${value?.message ?? ''}`,
    );
  }
  return answer.value;
}

export async function startDesktop(): Promise<Desktop> {
  if (!existsSync(hostBinary)) throw new Error(`${hostBinary} is missing: run make host`);
  const root = mkdtempSync(join(tmpdir(), 'korvo-desktop-'));
  const folders = {
    root,
    config: join(root, 'config'),
    data: join(root, 'data'),
    cache: join(root, 'cache'),
    runtime: join(root, 'runtime'),
  };
  for (const folder of [folders.config, folders.data, folders.cache, folders.runtime])
    mkdirSync(folder);
  chmodSync(folders.runtime, 0o700);

  const base: NodeJS.ProcessEnv = {
    PATH: process.env.PATH,
    HOME: root,
    XDG_RUNTIME_DIR: folders.runtime,
    XDG_CONFIG_HOME: folders.config,
    XDG_DATA_HOME: folders.data,
    XDG_CACHE_HOME: folders.cache,
    // No accessibility bus: it would be started in the real home and outlive the test.
    GTK_A11Y: 'none',
    NO_AT_BRIDGE: '1',
    GDK_BACKEND: 'x11',
    LANG: 'C.UTF-8',
  };
  const owned: ChildProcess[] = [];
  const stop = async (): Promise<void> => {
    for (const child of owned.reverse()) await stopChild(child);
    // Best effort: a helper process still writing its cache must not fail the caller.
    try {
      rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch {
      await new Promise((done) => setTimeout(done, 2000));
      rmSync(root, { recursive: true, force: true });
    }
  };

  try {
    let display = process.env.KORVO_E2E_DISPLAY;
    if (!display) {
      const xvfb = start(
        'Xvfb',
        [
          '-screen',
          '0',
          `${screen.width}x${screen.height}x24`,
          '-nolisten',
          'tcp',
          '-displayfd',
          '3',
        ],
        base,
        ['ignore', 'ignore', 'pipe', 'pipe'],
      );
      owned.push(xvfb);
      display = `:${await readLine(xvfb.stdio[3] as NodeJS.ReadableStream, 'Xvfb')}`;
    }
    const bus = start(
      'dbus-daemon',
      ['--session', '--nofork', '--nopidfile', '--print-address=1'],
      base,
      ['ignore', 'pipe', 'pipe'],
    );
    owned.push(bus);
    const busAddress = await readLine(bus.stdout as NodeJS.ReadableStream, 'dbus-daemon');
    const env: NodeJS.ProcessEnv = {
      ...base,
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: busAddress,
    };

    if (!process.env.KORVO_E2E_DISPLAY) {
      owned.push(start('openbox', ['--sm-disable'], env));
      await poll(
        async () =>
          (
            await runToEnd('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], env, 5000)
          ).stdout.includes('window id'),
        10_000,
        'openbox',
      );
    }

    const desktop: Desktop = {
      env,
      folders,
      windowStateFile: join(folders.config, 'app.korvonote.desktop', '.window-state.json'),
      launch: (binary = hostBinary) => launch(binary, env, owned),
      runHost: (args = [], timeoutMs = 15_000, extra = {}) =>
        runToEnd(hostBinary, args, { ...env, ...extra }, timeoutMs),
      run: (command, args) => runToEnd(command, args, env, 15_000),
      stop,
    };
    return desktop;
  } catch (error) {
    await stop();
    throw error;
  }
}

async function launch(
  binary: string,
  env: NodeJS.ProcessEnv,
  owned: ChildProcess[],
): Promise<HostSession> {
  const port = await freePort();
  const driver = start('WebKitWebDriver', [`--port=${port}`], env);
  owned.push(driver);
  const base = `http://127.0.0.1:${port}`;
  await poll(
    async () => ((await webDriver(base, 'GET', '/status')) as { ready?: boolean }).ready,
    10_000,
    'WebKitWebDriver',
  );

  const created = (await webDriver(base, 'POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: [] } } },
  })) as { sessionId: string };
  const id = created.sessionId;
  const call = (method: string, path: string, body?: unknown) =>
    webDriver(base, method, `/session/${id}${path}`, body);

  const session: HostSession = {
    id,
    driverPid: driver.pid,
    execute: async <T>(script: string, ...args: unknown[]) =>
      (await call('POST', '/execute/sync', { script, args })) as T,
    executeAsync: async <T>(script: string, ...args: unknown[]) =>
      (await call('POST', '/execute/async', { script, args })) as T,
    navigate: async (url) => {
      await call('POST', '/url', { url });
    },
    screenshot: async () => {
      await session.execute(ASK_FOR_A_PAINT);
      return Buffer.from((await call('GET', '/screenshot')) as string, 'base64');
    },
    windowRect: async () => (await call('GET', '/window/rect')) as Rect,
    setWindowRect: async (rect) => (await call('POST', '/window/rect', rect)) as Rect,
    maximize: async () => (await call('POST', '/window/maximize', {})) as Rect,
    minimize: async () => (await call('POST', '/window/minimize', {})) as Rect,
    windowHandles: async () => (await call('GET', '/window/handles')) as string[],
    waitFor: (check, timeoutMs = 15_000) => poll(check, timeoutMs, 'the host'),
    ready: async () => {
      await poll(
        () => session.execute<boolean>('return document.readyState === "complete"'),
        15_000,
        'the page',
      );
    },
    quit: async (close) => {
      // Closed the way a user closes it: the host's own close path, which writes its window
      // state. (Asking the driver to close every browsing context fails once the host has a
      // second webview, such as the sign-in one.) The processes are listed first: once the host
      // has gone, its WebKit processes are no longer below the driver.
      const tree = processTree(driver.pid ?? -1);
      const programs = tree.filter((pid) => parentOf(pid) === driver.pid);
      if (close) await close();
      else for (const pid of programs) signal(pid, 'SIGTERM');
      // The host is the driver's child: wait for it to let go of the single-instance name, or
      // the next launch would only hand over to it.
      await poll(
        async () => !(await hostIsRunning(env)) && programs.every((pid) => !isAlive(pid)),
        15_000,
        'the program to exit',
      );
      // Its WebKit processes follow on their own; wait for them (they write into the
      // desktop's folders until they end), and end the ones that linger.
      await poll(async () => tree.every((pid) => !isAlive(pid)), 5000, 'WebKit to exit').catch(
        () => {
          for (const pid of tree.filter(isAlive)) signal(pid, 'SIGKILL');
        },
      );
      await call('DELETE', '').catch(() => undefined);
      await stopChild(driver);
      owned.splice(owned.indexOf(driver), 1);
    },
  };
  return session;
}

function parentOf(pid: number): number | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return undefined; // ended meanwhile
  }
}

function signal(pid: number, name: NodeJS.Signals): void {
  try {
    process.kill(pid, name);
  } catch {
    // already gone
  }
}

function isAlive(pid: number): boolean {
  try {
    return !readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ');
  } catch {
    return false;
  }
}

/** Every process below `root` (not `root` itself), e.g. a host and its WebKit processes. */
export function processTree(root: number): number[] {
  const all = readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map(Number);
  const found: number[] = [];
  let frontier = [root];
  while (frontier.length > 0) {
    const next = all.filter((pid) => frontier.includes(parentOf(pid) ?? -1));
    found.push(...next);
    frontier = next;
  }
  return found;
}

/** Whether a host owns the application identifier on this desktop's session bus. */
export async function hostIsRunning(env: NodeJS.ProcessEnv): Promise<boolean> {
  const answer = await runToEnd(
    'dbus-send',
    [
      '--session',
      '--print-reply',
      '--dest=org.freedesktop.DBus',
      '/org/freedesktop/DBus',
      'org.freedesktop.DBus.NameHasOwner',
      'string:app.korvonote.desktop',
    ],
    env,
    5000,
  );
  if (answer.code !== 0) throw new Error(`dbus-send failed: ${answer.stderr}`);
  return answer.stdout.includes('boolean true');
}

/** The files of the web build the host embeds, to compare what the page was served with. */
export function webBuildFile(path: string): string {
  return readFileSync(join(webBuild, path), 'utf8');
}

process.once('exit', () => {
  for (const child of children) child.kill('SIGKILL');
});
