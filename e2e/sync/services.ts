// The running local services, as started by scripts/with-services.sh: accounts and tokens
// minted with the authority's command line, and restarts of the note service.
import { execFileSync, spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { servicesEnv } from '../servicesEnv';

export const servicesRunning = Boolean(
  process.env.KORVO_SERVICE_URL && process.env.KORVO_AUTHORITY_BIN,
);

export const serviceUrl = () => servicesEnv('KORVO_SERVICE_URL');

export interface TestAccount {
  email: string;
  userId: string;
  token: string;
}

function subjectOf(token: string): string {
  const payload = token.split('.')[1] ?? '';
  const { sub } = JSON.parse(Buffer.from(payload, 'base64url').toString()) as { sub?: unknown };
  if (typeof sub !== 'string' || sub === '') throw new Error('the issued token has no subject');
  return sub;
}

/** A fresh verified account and a note token for it. */
export function createAccount(): TestAccount {
  const bin = servicesEnv('KORVO_AUTHORITY_BIN');
  const data = servicesEnv('KORVO_AUTHORITY_DATA');
  const email = `sync-${randomUUID()}@example.test`;
  execFileSync(bin, [
    'user',
    'create',
    '--data',
    data,
    '--email',
    email,
    '--password',
    'correct horse battery',
  ]);
  const token = execFileSync(bin, [
    'token',
    'issue',
    '--data',
    data,
    '--email',
    email,
    '--scope',
    'note.read note.write',
  ])
    .toString()
    .trim();
  return { email, userId: subjectOf(token), token };
}

const notePidFile = () => join(servicesEnv('KORVO_RUN_DIR'), 'note.pid');

/** Stops the note service; returns a function that starts it again with the same command line. */
export async function stopNoteService(): Promise<() => Promise<void>> {
  const pid = Number(readFileSync(notePidFile(), 'utf8').trim());
  const argv = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
  const cwd = readlinkSync(`/proc/${pid}/cwd`);
  process.kill(pid, 'SIGTERM');
  await waitFor(() => !alive(pid), 'the note service to stop');
  return async () => {
    const [bin, ...args] = argv;
    if (bin === undefined) throw new Error('no command line for the note service');
    const child = spawn(bin, args, { cwd, detached: true, stdio: 'ignore' });
    child.unref();
    writeFileSync(notePidFile(), `${child.pid ?? ''}\n`);
    await waitFor(
      async () => (await fetch(`${serviceUrl()}/api/health`).catch(() => null))?.ok === true,
      'the note service to answer',
    );
  };
}

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function waitFor(check: () => boolean | Promise<boolean>, what: string): Promise<void> {
  for (let i = 0; i < 150; i++) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}
