// A second korvo-note beside the one scripts/with-services.sh started, with its command line
// (so on the same PostgreSQL database) on another port, as behind a load balancer.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { servicesEnv } from '../servicesEnv';

export const onPostgres = process.env.KORVO_NOTE_DATABASE === 'postgres';

export interface SecondProcess {
  /** Its service URL, as KORVO_SERVICE_URL is for the first (ends in /c). */
  url: string;
  stop(): void;
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => {
        if (address && typeof address === 'object') resolve(address.port);
        else reject(new Error('no free port'));
      });
    });
  });
}

export async function startSecondProcess(): Promise<SecondProcess> {
  const pid = Number(readFileSync(join(servicesEnv('KORVO_RUN_DIR'), 'note.pid'), 'utf8').trim());
  const argv = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
  const portAt = argv.indexOf('--port');
  if (portAt < 0 || !argv.includes('--database')) {
    throw new Error('the running note service is not on PostgreSQL');
  }
  const port = await freePort();
  argv[portAt + 1] = String(port);
  const [bin, ...args] = argv;
  if (bin === undefined) throw new Error('no command line for the note service');
  const child = spawn(bin, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  const url = servicesEnv('KORVO_SERVICE_URL').replace(/:\d+\/c$/, `:${port}/c`);
  const stop = () => {
    child.kill('SIGTERM');
  };
  for (let i = 0; i < 150; i++) {
    const ok = await fetch(`${url}/api/health`)
      .then((reply) => reply.ok)
      .catch(() => false);
    if (ok) return { url, stop };
    if (child.exitCode !== null) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  stop();
  throw new Error('the second note service did not answer');
}
