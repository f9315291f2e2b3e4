// Requests that once crashed or hung the service: each is answered, and the service keeps
// answering every account afterwards.
import { afterEach, beforeAll, describe, expect, it } from 'vitest';

import {
  type Account,
  call,
  createAccount,
  createNote,
  createNotebook,
  fileForm,
  sync,
} from './noteClient';
import { readZip, writeZip } from './zipFiles';

let eve: Account;
let bystander: Account;

beforeAll(() => {
  eve = createAccount();
  bystander = createAccount();
});

afterEach(async () => {
  expect((await call(null, 'GET', '/health')).status).toBe(200);
  // Writes of other accounts still go through.
  await createNote(bystander, { contentMarkdown: 'still here' });
});

// A pasted line of minified JSON or a long run of link brackets as the first line.
const longLines: [string, string][] = [
  ['an open bracket and 40,000 characters', `[${'x'.repeat(40_000)}`],
  ['100,000 image openers', '!['.repeat(100_000)],
  ['a heading of 200,000 emphasis marks', `# ${'*'.repeat(200_000)}Title`],
];

describe('titles of hostile text', () => {
  it.each(longLines)('creates a note whose first line is %s', async (_label, content) => {
    const note = await createNote(eve, { contentMarkdown: content });
    expect(note.title.length).toBeLessThanOrEqual(24);
  });

  it.each(longLines)('renames back to automatic and restores a version of %s', async (_l, text) => {
    const note = await createNote(eve, { contentMarkdown: 'short' });
    const edited = await call(eve.token, 'PUT', `/notes/${note.id}`, {
      title: 'short',
      contentMarkdown: text,
      baseCommitId: note.commitId,
    });
    expect(edited.status).toBe(200);
    expect((await call(eve.token, 'PATCH', `/notes/${note.id}`, { title: ' ' })).status).toBe(200);
    await call(eve.token, 'PUT', `/notes/${note.id}`, { title: 'x', contentMarkdown: 'later' });
    const versions = (await call(eve.token, 'GET', `/notes/${note.id}/versions`)).json as {
      id: string;
      length: number;
    }[];
    const long = versions.find((v) => v.length === text.length);
    expect(long).toBeDefined();
    const restored = await call(
      eve.token,
      'POST',
      `/notes/${note.id}/versions/${long?.id ?? ''}/restore`,
    );
    expect(restored.status).toBe(200);
  });
});

function manifestZip(notebooks: { id: string; name: string; parentId: string | null }[]): Buffer {
  const manifest = {
    version: 1,
    notebooks: notebooks.map((n) => ({ ...n, sortOrder: 0, path: `${n.name}/` })),
    notes: [{ path: 'a.md', notebookId: notebooks[0]?.id ?? null, title: 'a', format: 'md' }],
    images: [],
  };
  return writeZip([
    ['korvonote.json', JSON.stringify(manifest)],
    ['a.md', 'a'],
  ]);
}

describe('notebook trees from archives', () => {
  it.each([
    ['a notebook that is its own parent', [{ id: 'n1', name: 'Self', parentId: 'n1' }]],
    [
      'two notebooks that are each other’s parents',
      [
        { id: 'n1', name: 'A', parentId: 'n2' },
        { id: 'n2', name: 'B', parentId: 'n1' },
      ],
    ],
    [
      'one id used twice',
      [
        { id: 'n1', name: 'A', parentId: null },
        { id: 'n1', name: 'B', parentId: null },
      ],
    ],
  ])('refuses an import with %s and stores nothing', async (_label, notebooks) => {
    const account = createAccount();
    const reply = await call(account.token, 'POST', '/import', undefined, {
      rawBody: fileForm(manifestZip(notebooks), 'loop.zip', 'application/zip'),
    });
    expect(reply.status).toBe(400);
    expect((reply.json as { error: string }).error).toMatch(/folder/);
    expect(await sync(account)).toMatchObject({ notes: [], notebooks: [] });
  });

  it('imports a nested tree that then exports and deletes normally', async () => {
    const account = createAccount();
    const reply = await call(account.token, 'POST', '/import', undefined, {
      rawBody: fileForm(
        manifestZip([
          { id: 'n1', name: 'Top', parentId: null },
          { id: 'n2', name: 'Inner', parentId: 'n1' },
        ]),
        'tree.zip',
        'application/zip',
      ),
    });
    expect(reply.json).toMatchObject({ notebooks: 2, notes: 1 });
    const top = (await sync(account)).notebooks.find((n) => n.name === 'Top');
    const exported = await fetch(
      `${process.env.KORVO_SERVICE_URL ?? ''}/api/notebooks/${top?.id ?? ''}/export`,
      { headers: { Authorization: `Bearer ${account.token}` } },
    );
    const entries = readZip(Buffer.from(await exported.arrayBuffer()));
    expect([...entries.keys()].filter((name) => name.endsWith('/')).sort()).toEqual([
      'Top/',
      'Top/Inner/',
    ]);
    expect((await call(account.token, 'DELETE', `/notebooks/${top?.id ?? ''}`)).status).toBe(204);
    expect((await sync(account)).notebooks.every((n) => n.isDeleted)).toBe(true);
  });

  it('refuses to move a notebook under its own child', async () => {
    const top = await createNotebook(eve, 'Top');
    const child = await createNotebook(eve, 'Child', top.id);
    const reply = await call(eve.token, 'PUT', `/notebooks/${top.id}`, {
      name: 'Top',
      parentId: child.id,
    });
    expect(reply.status).toBe(400);
  });
});

describe('account data deletion', () => {
  it('reaches other devices through their next pull', async () => {
    const account = createAccount();
    const notebook = await createNotebook(account, 'Gone');
    const note = await createNote(account, { notebookId: notebook.id, contentMarkdown: 'secret' });
    const cursor = (await sync(account)).serverTime;
    expect((await call(account.token, 'DELETE', '/account/data')).status).toBe(204);
    const later = await sync(account, cursor);
    expect(later.notes).toEqual([
      expect.objectContaining({ id: note.id, isDeleted: true, contentMarkdown: '' }),
    ]);
    expect(later.notebooks).toEqual([
      expect.objectContaining({ id: notebook.id, isDeleted: true, name: '' }),
    ]);
    expect(await sync(account)).toMatchObject({ notes: [], notebooks: [] });
  });
});
