// Accounts, tokens and plain HTTP calls for the note service contract tests. Accounts come
// from the real authority's administration commands; requests go to the running service.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';

function env(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the tests through scripts/with-services.sh`);
  return value;
}

export const serviceUrl = (): string => env('KORVO_SERVICE_URL');
export const apiBase = (): string => `${serviceUrl()}/api`;

export interface Account {
  id: string;
  email: string;
  token: string;
}

function authority(args: string[]): string {
  return execFileSync(
    env('KORVO_AUTHORITY_BIN'),
    [...args.slice(0, 2), '--data', env('KORVO_AUTHORITY_DATA'), ...args.slice(2)],
    { encoding: 'utf8' },
  ).trim();
}

export function issueToken(email: string, scope = 'note.read note.write', ttl?: number): string {
  const args = ['token', 'issue', '--email', email, '--scope', scope];
  if (ttl !== undefined) args.push('--ttl', String(ttl));
  const lines = authority(args).split('\n');
  return lines[lines.length - 1] ?? '';
}

export function createAccount(options: { verified?: boolean } = {}): Account {
  const email = `note-${randomUUID()}@example.test`;
  const args = ['user', 'create', '--email', email, '--password', 'correct horse battery'];
  if (options.verified === false) args.push('--unverified');
  authority(args);
  const token = issueToken(email);
  const payload = token.split('.')[1] ?? '';
  const claims = JSON.parse(Buffer.from(payload, 'base64url').toString('utf8')) as { sub: string };
  return { id: claims.sub, email, token };
}

export interface Reply {
  status: number;
  headers: Headers;
  text: string;
  // The parsed body when it is JSON, else undefined.
  json: unknown;
}

export async function call(
  token: string | null,
  method: string,
  path: string,
  body?: unknown,
  init: { headers?: Record<string, string>; rawBody?: BodyInit } = {},
): Promise<Reply> {
  const headers: Record<string, string> = { ...init.headers };
  if (token) headers.Authorization = `Bearer ${token}`;
  let payload: BodyInit | undefined = init.rawBody;
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    payload = JSON.stringify(body);
  }
  const response = await fetch(`${apiBase()}${path}`, {
    method,
    headers,
    redirect: 'error',
    ...(payload === undefined ? {} : { body: payload }),
  });
  const bytes = Buffer.from(await response.arrayBuffer());
  const text = bytes.toString('utf8');
  let json: unknown;
  try {
    json = text ? JSON.parse(text) : undefined;
  } catch {
    json = undefined;
  }
  return { status: response.status, headers: response.headers, text, json };
}

export interface NoteJson {
  id: string;
  notebookId: string | null;
  title: string;
  titleManual: boolean;
  format: string;
  contentMarkdown: string;
  contentHtml: string | null;
  tagIds: string[];
  updatedAt: string;
  isDeleted: boolean;
  commitId: string;
}

export interface NotebookJson {
  id: string;
  name: string;
  parentId: string | null;
  sortOrder: number;
  updatedAt: string;
  isDeleted: boolean;
}

export interface SyncJson {
  notebooks: NotebookJson[];
  tags: { id: string; name: string }[];
  notes: NoteJson[];
  serverTime: string;
}

export async function createNote(
  account: Account,
  fields: {
    notebookId?: string | null;
    title?: string;
    contentMarkdown?: string;
    format?: string;
  } = {},
): Promise<NoteJson> {
  const reply = await call(account.token, 'POST', '/notes', {
    id: randomUUID(),
    notebookId: fields.notebookId ?? null,
    title: fields.title ?? '',
    contentMarkdown: fields.contentMarkdown ?? '',
    format: fields.format ?? 'txt',
  });
  if (reply.status !== 200) throw new Error(`create note: ${reply.status} ${reply.text}`);
  return reply.json as NoteJson;
}

export async function createNotebook(
  account: Account,
  name: string,
  parentId: string | null = null,
): Promise<NotebookJson> {
  const reply = await call(account.token, 'POST', '/notebooks', { name, parentId });
  if (reply.status !== 200) throw new Error(`create notebook: ${reply.status} ${reply.text}`);
  return reply.json as NotebookJson;
}

export async function sync(account: Account, since?: string): Promise<SyncJson> {
  const query = since === undefined ? '' : `?since=${encodeURIComponent(since)}`;
  const reply = await call(account.token, 'GET', `/sync${query}`);
  if (reply.status !== 200) throw new Error(`sync: ${reply.status} ${reply.text}`);
  return reply.json as SyncJson;
}

// The smallest valid PNG: a 1×1 transparent pixel.
export const pngBytes = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);

export function fileForm(bytes: Buffer, name: string, type: string): FormData {
  const form = new FormData();
  form.append('file', new Blob([new Uint8Array(bytes)], { type }), name);
  return form;
}
