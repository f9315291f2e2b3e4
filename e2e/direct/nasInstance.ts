// A NAS instance for the Direct tests: the real note service with its Direct door, on fresh
// data and free ports, registered to an account at the public service that
// scripts/with-services.sh started.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { servicesEnv } from '../servicesEnv';

export interface NasInstance {
  id: string;
  data: string;
  plainPort: number;
  directPort: number;
  baseUrl: string;
  /** Everything the NAS wrote on stderr so far. */
  log(): string;
  /** The requests the NAS answered as plain HTTPS, by its HTTPS door ("https") or on its
   *  Direct port ("direct"): [door, method, path, status] each. */
  plainRequests(): [string, string, string, number][];
  stop(): Promise<void>;
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

async function waitForHealth(url: string, child: ChildProcess): Promise<void> {
  for (let attempt = 0; attempt < 100; attempt += 1) {
    if (child.exitCode !== null) throw new Error(`the NAS exited with ${child.exitCode}`);
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${url} never answered`);
}

/** The note service's test build, whose Direct door can break the protocol on purpose. */
export const faultyNoteBin = (): string =>
  join(process.cwd(), 'build/services/direct/korvo-note-faults');

export async function startNas(
  extraArgs: string[] = [],
  bin = servicesEnv('KORVO_NOTE_BIN'),
  control = `${servicesEnv('KORVO_SERVICE_URL')}/api`,
): Promise<NasInstance> {
  const data = mkdtempSync(join(tmpdir(), 'korvo-nas-'));
  const id = randomUUID();
  const [plainPort, directPort] = [await freePort(), await freePort()];
  const ca = servicesEnv('KORVO_CA_FILE');
  const certs = dirname(ca);
  const child = spawn(
    bin,
    [
      'serve',
      '--port',
      String(plainPort),
      '--data',
      data,
      '--cert',
      join(certs, 'localhost.pem'),
      '--key',
      join(certs, 'localhost.key'),
      '--ca',
      ca,
      '--authority',
      servicesEnv('KORVO_AUTHORITY_URL'),
      '--web-root',
      join(process.cwd(), 'build/web'),
      '--threads',
      '2',
      '--direct-port',
      String(directPort),
      '--instance-id',
      id,
      '--direct-control',
      control,
      '--access-log',
      join(data, 'access.log'),
      ...extraArgs,
    ],
    { stdio: ['ignore', 'ignore', 'pipe'] },
  );
  let log = '';
  child.stderr?.on('data', (chunk: Buffer) => {
    log += chunk.toString('utf8');
  });
  await waitForHealth(`https://localhost:${directPort}/c/api/health`, child);
  return {
    id,
    data,
    plainPort,
    directPort,
    baseUrl: `https://localhost:${directPort}/c`,
    log: () => log,
    plainRequests: () =>
      readFileSync(join(data, 'access.log'), 'utf8')
        .split('\n')
        .filter(Boolean)
        .map((line) => {
          const [, door = '', method = '', path = '', status = ''] = line.split(' ');
          return [door, method, path, Number(status)];
        }),
    stop: async () => {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(data, { recursive: true, force: true });
    },
  };
}

/** Assigns the NAS to the account at the public service; prints the new epoch. */
export function registerNas(
  nas: NasInstance,
  accountId: string,
  name = 'Home NAS',
  publicData = servicesEnv('KORVO_NOTE_DATA'),
): number {
  const output = execFileSync(
    servicesEnv('KORVO_NOTE_BIN'),
    [
      'direct',
      'register',
      '--data',
      publicData,
      '--account',
      accountId,
      '--identity',
      join(nas.data, 'direct', 'identity.json'),
      '--name',
      name,
    ],
    { encoding: 'utf8' },
  );
  return Number(/epoch (\d+)/.exec(output)?.[1]);
}

export function nasIdentity(nas: NasInstance): Record<string, unknown> {
  return JSON.parse(readFileSync(join(nas.data, 'direct', 'identity.json'), 'utf8')) as Record<
    string,
    unknown
  >;
}

export interface PublicService {
  data: string;
  api: string;
  /** The paths of the requests it answered, in order. */
  paths(): string[];
  stop(): Promise<void>;
}

/** A second public note service, from the test build: its control endpoints play `fault`. */
export async function startFaultyPublicService(fault: string): Promise<PublicService> {
  const data = mkdtempSync(join(tmpdir(), 'korvo-public-'));
  const port = await freePort();
  const ca = servicesEnv('KORVO_CA_FILE');
  const child = spawn(
    faultyNoteBin(),
    [
      'serve',
      '--port',
      String(port),
      '--data',
      data,
      '--cert',
      join(dirname(ca), 'localhost.pem'),
      '--key',
      join(dirname(ca), 'localhost.key'),
      '--ca',
      ca,
      '--authority',
      servicesEnv('KORVO_AUTHORITY_URL'),
      '--web-root',
      join(process.cwd(), 'build/web'),
      '--threads',
      '2',
      '--access-log',
      join(data, 'access.log'),
      '--direct-fault',
      fault,
    ],
    { stdio: ['ignore', 'ignore', 'ignore'] },
  );
  await waitForHealth(`https://localhost:${port}/c/api/health`, child);
  return {
    data,
    api: `https://localhost:${port}/c/api`,
    paths: () =>
      readFileSync(join(data, 'access.log'), 'utf8')
        .split('\n')
        .filter(Boolean)
        .map((line) => line.split(' ')[3] ?? ''),
    stop: async () => {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(data, { recursive: true, force: true });
    },
  };
}
