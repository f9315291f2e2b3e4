// Accounts and tokens on the local account authority, made with its command line, so the
// request layer can be exercised against the real services without a sign-in window.

import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { jwtSubject } from '../../web/service/jwt';
import { servicesEnv } from '../servicesEnv';

export const SERVICE_URL = servicesEnv('KORVO_SERVICE_URL');
export const AUTHORITY_URL = servicesEnv('KORVO_AUTHORITY_URL');

function authority(...args: string[]): string {
  const bin = servicesEnv('KORVO_AUTHORITY_BIN');
  const data = servicesEnv('KORVO_AUTHORITY_DATA');
  const [command = '', action = '', ...rest] = args;
  return execFileSync(bin, [command, action, '--data', data, ...rest], { encoding: 'utf8' }).trim();
}

export interface TestAccount {
  email: string;
  accountId: string;
  /** A fresh access token for these scopes (default: the note scopes). */
  token(scope?: string, ttlSeconds?: number): string;
}

export function createAccount(): TestAccount {
  const email = `request-${randomUUID()}@example.test`;
  authority('user', 'create', '--email', email, '--password', `pw-${randomUUID()}`);
  const token = (scope = 'note.read note.write', ttlSeconds = 900) =>
    authority('token', 'issue', '--email', email, '--scope', scope, '--ttl', String(ttlSeconds));
  const accountId = jwtSubject(token());
  if (!accountId) throw new Error('The authority issued a token without a subject.');
  return { email, accountId, token };
}
