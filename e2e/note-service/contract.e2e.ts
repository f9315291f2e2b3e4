// The note service contract, point by point, against the running service.
import { randomUUID } from 'node:crypto';
import { beforeAll, describe, expect, it } from 'vitest';

import {
  type Account,
  type NoteJson,
  call,
  createAccount,
  createNote,
  createNotebook,
  fileForm,
  issueToken,
  pngBytes,
  sync,
} from './noteClient';
import { readZip } from './zipFiles';

const isoMillis = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

let alice: Account;
let bob: Account;

beforeAll(() => {
  alice = createAccount();
  bob = createAccount();
});

async function edit(
  account: Account,
  note: NoteJson,
  contentMarkdown: string,
  baseCommitId = note.commitId,
) {
  return call(account.token, 'PUT', `/notes/${note.id}`, {
    title: note.title,
    contentMarkdown,
    tagIds: note.tagIds,
    titleManual: note.titleManual,
    baseCommitId,
  });
}

describe('1. note responses carry every Note field and a fresh commitId per change', () => {
  it('has the fields and types of the local record', async () => {
    const note = await createNote(alice, {
      title: 'Fields',
      contentMarkdown: 'body',
      format: 'md',
    });
    expect(note).toMatchObject({
      notebookId: null,
      title: 'Fields',
      titleManual: true,
      format: 'md',
      contentMarkdown: 'body',
      contentHtml: null,
      tagIds: [],
      isDeleted: false,
    });
    expect(note.updatedAt).toMatch(isoMillis);
    expect(note.commitId).not.toBe('');
  });

  it('changes commitId with every accepted change', async () => {
    const notebook = await createNotebook(alice, 'Commits');
    let note = await createNote(alice);
    const seen = new Set([note.commitId]);
    const steps: [string, string, unknown][] = [
      ['PUT', '', { title: '', contentMarkdown: 'one', tagIds: [], titleManual: false }],
      ['PATCH', '', { title: 'Renamed' }],
      ['PATCH', '/notebook', { notebookId: notebook.id }],
      ['PATCH', '/format', { format: 'md' }],
      ['POST', '/restore', undefined],
    ];
    await call(alice.token, 'DELETE', `/notes/${note.id}`);
    for (const [method, suffix, body] of steps) {
      const reply = await call(alice.token, method, `/notes/${note.id}${suffix}`, body);
      expect(reply.status, `${method} ${suffix}`).toBe(200);
      note = reply.json as NoteJson;
      expect(seen.has(note.commitId), `${method} ${suffix}`).toBe(false);
      seen.add(note.commitId);
    }
    expect(note).toMatchObject({
      title: 'Renamed',
      notebookId: notebook.id,
      format: 'md',
      isDeleted: false,
    });
  });

  it('renders Markdown with raw HTML escaped on ?render=true', async () => {
    const note = await createNote(alice, {
      contentMarkdown: '# Hi\n\n| a |\n|---|\n| b |\n\n<img src=x onerror=alert(1)>',
    });
    const plain = await call(alice.token, 'GET', `/notes/${note.id}`);
    expect((plain.json as NoteJson).contentHtml).toBeNull();
    const rendered = (await call(alice.token, 'GET', `/notes/${note.id}?render=true`))
      .json as NoteJson;
    expect(rendered.contentHtml).toContain('<h1>Hi</h1>');
    expect(rendered.contentHtml).toContain('<table>');
    expect(rendered.contentHtml).toContain('&lt;img');
    expect(rendered.contentHtml).not.toContain('<img');
  });
});

describe('2. a stale baseCommitId is answered with 409 and the current note', () => {
  it('refuses the second of two edits based on the same revision', async () => {
    const note = await createNote(alice, { contentMarkdown: 'base' });
    const first = await edit(alice, note, 'from device A');
    expect(first.status).toBe(200);
    const second = await edit(alice, note, 'from device B');
    expect(second.status).toBe(409);
    expect(second.json).toMatchObject({ id: note.id, contentMarkdown: 'from device A' });
    expect((second.json as NoteJson).commitId).toBe((first.json as NoteJson).commitId);
    const stored = (await call(alice.token, 'GET', `/notes/${note.id}`)).json as NoteJson;
    expect(stored.contentMarkdown).toBe('from device A');
  });

  it('refuses an edit whose base was renamed since, so the rename is not undone', async () => {
    const note = await createNote(alice, { contentMarkdown: 'text' });
    const renamed = await call(alice.token, 'PATCH', `/notes/${note.id}`, { title: 'Mine' });
    expect(renamed.status).toBe(200);
    const stale = await edit(alice, note, 'typed on a device that missed the rename');
    expect(stale.status).toBe(409);
    expect(stale.json).toMatchObject({ id: note.id, title: 'Mine', contentMarkdown: 'text' });
  });
});

describe('3. POST /notes creates under the client id, and a retry gets the same note', () => {
  it('keeps the id and answers a repeated create with the stored note', async () => {
    const id = randomUUID();
    const body = { id, notebookId: null, title: 'Once', contentMarkdown: '', format: 'txt' };
    const first = await call(alice.token, 'POST', '/notes', body);
    const retry = await call(alice.token, 'POST', '/notes', { ...body, title: 'Twice' });
    expect(first.status).toBe(200);
    expect(retry.status).toBe(200);
    expect((first.json as NoteJson).id).toBe(id);
    expect(retry.json).toEqual(first.json);
  });

  it("refuses another account's id with 400 and reveals nothing of that note", async () => {
    const secret = await createNote(bob, { title: 'Bob only', contentMarkdown: 'secret' });
    const reply = await call(alice.token, 'POST', '/notes', {
      id: secret.id,
      notebookId: null,
      title: 'x',
      contentMarkdown: '',
      format: 'txt',
    });
    expect(reply.status).toBe(400);
    expect(reply.text).not.toContain('Bob only');
    expect(reply.text).not.toContain('secret');
    expect(Object.keys(reply.json as object).sort()).toEqual(['error']);
  });
});

describe('4. delete to trash, restore, purge (each safe to repeat)', () => {
  it('moves through the trash and disappears for good', async () => {
    const note = await createNote(alice, { title: 'Trash me' });
    for (let i = 0; i < 2; i++) {
      const deleted = await call(alice.token, 'DELETE', `/notes/${note.id}`);
      expect(deleted.status).toBe(204);
      expect(deleted.text).toBe('');
    }
    expect(((await call(alice.token, 'GET', `/notes/${note.id}`)).json as NoteJson).isDeleted).toBe(
      true,
    );
    const trash = (await call(alice.token, 'GET', '/notes/trash')).json as { id: string }[];
    expect(trash.map((item) => item.id)).toContain(note.id);

    for (let i = 0; i < 2; i++) {
      const restored = await call(alice.token, 'POST', `/notes/${note.id}/restore`);
      expect(restored.status).toBe(200);
      expect((restored.json as NoteJson).isDeleted).toBe(false);
    }

    for (let i = 0; i < 2; i++) {
      expect((await call(alice.token, 'DELETE', `/notes/${note.id}/purge`)).status).toBe(204);
    }
    expect((await call(alice.token, 'GET', `/notes/${note.id}`)).status).toBe(404);
  });
});

describe('5. sync: everything, then every change after the cursor', () => {
  it('returns the whole account without a cursor and only later changes with one', async () => {
    const carol = createAccount();
    const kept = await createNote(carol, { title: 'kept' });
    const trashed = await createNote(carol, { title: 'trashed' });
    const notebook = await createNotebook(carol, 'Folder');
    await call(carol.token, 'POST', '/tags', { name: 'tag' });

    const full = await sync(carol);
    expect(typeof full.serverTime).toBe('string');
    expect(full.notes.map((n) => n.id).sort()).toEqual([kept.id, trashed.id].sort());
    expect(full.notebooks.map((n) => n.id)).toEqual([notebook.id]);
    expect(full.tags.map((t) => t.name)).toEqual(['tag']);

    expect(await sync(carol, full.serverTime)).toMatchObject({
      notes: [],
      notebooks: [],
      tags: [],
    });

    await call(carol.token, 'DELETE', `/notes/${trashed.id}`);
    const next = await sync(carol, full.serverTime);
    expect(next.notes).toHaveLength(1);
    expect(next.notes[0]).toMatchObject({ id: trashed.id, isDeleted: true });
    expect(next.serverTime).not.toBe(full.serverTime);
  });

  it('misses nothing while another client writes during the pulls', async () => {
    const dave = createAccount();
    const written: string[] = [];
    let writing = true;
    const writer = (async () => {
      for (let i = 0; i < 60; i++) written.push((await createNote(dave, { title: `n${i}` })).id);
      writing = false;
    })();
    const seen = new Set<string>();
    let cursor: string | undefined;
    for (;;) {
      const last = !writing;
      const changes = await sync(dave, cursor);
      changes.notes.forEach((note) => seen.add(note.id));
      cursor = changes.serverTime;
      if (last) break;
    }
    await writer;
    expect([...seen].sort()).toEqual([...written].sort());
  });
});

describe('6. refusals for good are 400 or 404', () => {
  it.each([
    [
      'an edit of a note that does not exist',
      'PUT',
      `/notes/${randomUUID()}`,
      { title: '', contentMarkdown: '' },
      404,
    ],
    [
      'a move into a notebook that does not exist',
      'PATCH',
      'NOTE/notebook',
      { notebookId: randomUUID() },
      400,
    ],
    ['an unknown format', 'PATCH', 'NOTE/format', { format: 'docx' }, 400],
    ['an edit without content', 'PUT', 'NOTE', { title: 'x' }, 400],
  ])('%s', async (_label, method, path, body, status) => {
    const note = await createNote(alice);
    const reply = await call(alice.token, method, path.replace('NOTE', `/notes/${note.id}`), body);
    expect(reply.status).toBe(status);
    expect(typeof (reply.json as { error: unknown }).error).toBe('string');
  });
});

describe('7. versions', () => {
  it('lists earlier texts and restores one after keeping the current text', async () => {
    let note = await createNote(alice, { contentMarkdown: 'first' });
    note = (await edit(alice, note, 'second')).json as NoteJson;
    note = (await edit(alice, note, 'third 中文')).json as NoteJson;

    const versions = (await call(alice.token, 'GET', `/notes/${note.id}/versions`)).json as {
      id: string;
      title: string;
      createdAt: string;
      length: number;
    }[];
    expect(versions.map((v) => v.length)).toEqual(['second'.length, 'first'.length]);
    expect(versions[0]?.createdAt).toMatch(isoMillis);
    const oldest = versions[1];
    if (!oldest) throw new Error('expected two versions');

    const restored = await call(
      alice.token,
      'POST',
      `/notes/${note.id}/versions/${oldest.id}/restore`,
    );
    expect(restored.status).toBe(200);
    expect(restored.json).toMatchObject({ id: note.id, contentMarkdown: 'first' });
    const after = (await call(alice.token, 'GET', `/notes/${note.id}/versions`)).json as {
      id: string;
      length: number;
    }[];
    expect(after).toHaveLength(3);
    expect(after[0]?.length).toBe('third 中文'.length);
    const kept = await call(alice.token, 'GET', `/notes/${note.id}/versions/${after[0]?.id}`);
    expect((kept.json as { contentMarkdown: string }).contentMarkdown).toBe('third 中文');
  });
});

describe('8. uploads', () => {
  it('stores an image and serves it to its owner only', async () => {
    const reply = await call(alice.token, 'POST', '/upload', undefined, {
      rawBody: fileForm(pngBytes, 'pixel.png', 'image/png'),
    });
    expect(reply.status).toBe(200);
    const { url } = reply.json as { url: string };
    expect(url).toMatch(/^upload\/[A-Za-z0-9_-]+\.png$/);

    const own = await fetch(`${process.env.KORVO_SERVICE_URL}/api/${url}`, {
      headers: { Authorization: `Bearer ${alice.token}` },
    });
    expect(own.status).toBe(200);
    expect(own.headers.get('content-type')).toBe('image/png');
    expect(Buffer.from(await own.arrayBuffer()).equals(pngBytes)).toBe(true);

    expect((await call(null, 'GET', `/${url}`)).status).toBe(401);
    expect((await call(bob.token, 'GET', `/${url}`)).status).toBe(404);
  });

  it.each([
    ['a text file named .png', Buffer.from('hello'), 'evil.png', 'image/png', 400],
    [
      'an SVG',
      Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><script/></svg>'),
      'a.svg',
      'image/svg+xml',
      400,
    ],
    [
      'an image over the 20 MiB limit',
      Buffer.concat([pngBytes, Buffer.alloc(20 * 1024 * 1024)]),
      'big.png',
      'image/png',
      413,
    ],
  ])('refuses %s', async (_label, bytes, name, type, status) => {
    const reply = await call(alice.token, 'POST', '/upload', undefined, {
      rawBody: fileForm(bytes, name, type),
    });
    expect(reply.status).toBe(status);
    expect(typeof (reply.json as { error: unknown }).error).toBe('string');
  });
});

describe('9. export', () => {
  it('returns the collection as a ZIP with Content-Length', async () => {
    const erin = createAccount();
    const work = await createNotebook(erin, 'Work');
    const plans = await createNotebook(erin, 'Plans', work.id);
    const upload = await call(erin.token, 'POST', '/upload', undefined, {
      rawBody: fileForm(pngBytes, 'p.png', 'image/png'),
    });
    const { url } = upload.json as { url: string };
    await createNote(erin, {
      notebookId: plans.id,
      title: 'Roadmap',
      contentMarkdown: `# Roadmap\n![](${url})`,
    });
    await createNote(erin, { title: 'Loose', contentMarkdown: 'at the root' });

    const response = await fetch(`${process.env.KORVO_SERVICE_URL}/api/export`, {
      headers: { Authorization: `Bearer ${erin.token}` },
    });
    expect(response.status).toBe(200);
    expect(response.headers.get('content-type')).toBe('application/zip');
    const bytes = Buffer.from(await response.arrayBuffer());
    expect(Number(response.headers.get('content-length'))).toBe(bytes.length);

    const entries = readZip(bytes);
    expect(entries.get('Work/Plans/Roadmap.md')?.toString()).toBe(`# Roadmap\n![](${url})`);
    expect(entries.get('Loose.md')?.toString()).toBe('at the root');
    expect(entries.get(`images/${url.slice('upload/'.length)}`)?.equals(pngBytes)).toBe(true);
    expect(entries.has('korvonote.json')).toBe(true);

    const single = await fetch(
      `${process.env.KORVO_SERVICE_URL}/api/notebooks/${plans.id}/export`,
      {
        headers: { Authorization: `Bearer ${erin.token}` },
      },
    );
    const part = readZip(Buffer.from(await single.arrayBuffer()));
    expect([...part.keys()].filter((name) => name.endsWith('.md'))).toEqual(['Plans/Roadmap.md']);
    expect(part.has(`images/${url.slice('upload/'.length)}`)).toBe(true);

    // The archive imports into another account as the same tree.
    const frank = createAccount();
    const imported = await call(frank.token, 'POST', '/import', undefined, {
      rawBody: fileForm(bytes, 'export.zip', 'application/zip'),
    });
    expect(imported.json).toEqual({ notebooks: 2, notes: 2, images: 1 });
    const copy = await sync(frank);
    const byName = new Map(copy.notebooks.map((n) => [n.name, n]));
    expect(byName.get('Plans')?.parentId).toBe(byName.get('Work')?.id);
    expect(copy.notes.find((n) => n.title === 'Roadmap')?.notebookId).toBe(byName.get('Plans')?.id);
    expect((await call(frank.token, 'GET', `/${url}`)).status).toBe(200);
  });
});

describe('10. DELETE /account/data', () => {
  it("removes the account's data, keeps the account and leaves others untouched", async () => {
    const gina = createAccount();
    const other = createAccount();
    const notebook = await createNotebook(gina, 'Gone');
    await createNote(gina, { notebookId: notebook.id, contentMarkdown: 'x' });
    const upload = await call(gina.token, 'POST', '/upload', undefined, {
      rawBody: fileForm(pngBytes, 'p.png', 'image/png'),
    });
    const kept = await createNote(other, { contentMarkdown: 'stays' });

    const reply = await call(gina.token, 'DELETE', '/account/data');
    expect(reply.status).toBe(204);
    expect(reply.text).toBe('');

    expect(await sync(gina)).toMatchObject({ notes: [], notebooks: [], tags: [] });
    expect((await call(gina.token, 'GET', `/${(upload.json as { url: string }).url}`)).status).toBe(
      404,
    );
    expect((await sync(other)).notes.map((n) => n.id)).toEqual([kept.id]);
    // The account itself still works.
    expect((await createNote(gina)).id).toBeTruthy();
  });
});

describe('11. DELETE /notebooks/{id} reaches clients through the next sync', () => {
  it('marks the subtree deleted and moves its notes to the trash', async () => {
    const hank = createAccount();
    const top = await createNotebook(hank, 'Top');
    const child = await createNotebook(hank, 'Child', top.id);
    const note = await createNote(hank, { notebookId: child.id });
    const { serverTime } = await sync(hank);

    expect((await call(hank.token, 'DELETE', `/notebooks/${top.id}`)).status).toBe(204);
    const next = await sync(hank, serverTime);
    expect(next.notebooks.map((n) => [n.id, n.isDeleted]).sort()).toEqual(
      [
        [top.id, true],
        [child.id, true],
      ].sort(),
    );
    expect(next.notes).toMatchObject([{ id: note.id, isDeleted: true }]);
  });
});

describe('12. health and capabilities answer without credentials', () => {
  it('serves both', async () => {
    expect((await call(null, 'GET', '/health')).status).toBe(200);
    const capabilities = await call(null, 'GET', '/capabilities');
    expect(capabilities.status).toBe(200);
    expect(Array.isArray((capabilities.json as { features: unknown }).features)).toBe(true);
  });
});

describe('13. failures carry a JSON error', () => {
  it.each([
    ['no token', () => null, 'GET', '/sync', 401],
    ['a tampered token', () => `${alice.token.slice(0, -4)}AAAA`, 'GET', '/sync', 401],
    [
      'a read-only token writing',
      () => issueToken(alice.email, 'note.read'),
      'POST',
      '/notebooks',
      401,
    ],
    ['an account token', () => issueToken(alice.email, 'account'), 'GET', '/sync', 401],
    ['an unknown endpoint', () => alice.token, 'GET', '/nothing-here', 404],
  ])('%s', async (_label, token, method, path, status) => {
    const reply = await call(token(), method, path, method === 'POST' ? { name: 'x' } : undefined);
    expect(reply.status).toBe(status);
    expect(reply.headers.get('content-type')).toBe('application/json');
    expect(typeof (reply.json as { error: unknown }).error).toBe('string');
  });

  it('refuses an expired token', async () => {
    const token = issueToken(alice.email, 'note.read note.write', 1);
    await new Promise((resolve) => setTimeout(resolve, 2100));
    expect((await call(token, 'GET', '/sync')).status).toBe(401);
  });

  it('lets an unverified account read but not write, with needVerify', async () => {
    const unverified = createAccount({ verified: false });
    expect((await call(unverified.token, 'GET', '/sync')).status).toBe(200);
    const reply = await call(unverified.token, 'POST', '/notebooks', {
      name: 'Nope',
      parentId: null,
    });
    expect(reply.status).toBe(403);
    expect(reply.json).toMatchObject({ needVerify: true });
    expect((await sync(unverified)).notebooks).toEqual([]);
  });
});

describe("another account's records are never readable or writable", () => {
  it('answers 404 for notes, notebooks and versions of someone else', async () => {
    const note = await createNote(bob, { contentMarkdown: 'private' });
    const notebook = await createNotebook(bob, 'Private');
    const probes: [string, string, unknown][] = [
      ['GET', `/notes/${note.id}`, undefined],
      ['PUT', `/notes/${note.id}`, { title: 't', contentMarkdown: 'mine now' }],
      ['PATCH', `/notes/${note.id}`, { title: 'mine' }],
      ['DELETE', `/notes/${note.id}`, undefined],
      ['DELETE', `/notes/${note.id}/purge`, undefined],
      ['POST', `/notes/${note.id}/restore`, undefined],
      ['GET', `/notes/${note.id}/versions`, undefined],
      ['PUT', `/notebooks/${notebook.id}`, { name: 'mine', sortOrder: 0, parentId: null }],
      ['DELETE', `/notebooks/${notebook.id}`, undefined],
      ['GET', `/notebooks/${notebook.id}/export`, undefined],
    ];
    for (const [method, path, body] of probes) {
      expect((await call(alice.token, method, path, body)).status, `${method} ${path}`).toBe(404);
    }
    // Nor can a note be moved into someone else's notebook.
    const mine = await createNote(alice);
    expect(
      (await call(alice.token, 'PATCH', `/notes/${mine.id}/notebook`, { notebookId: notebook.id }))
        .status,
    ).toBe(400);
    const stored = (await call(bob.token, 'GET', `/notes/${note.id}`)).json as NoteJson;
    expect(stored).toMatchObject({ contentMarkdown: 'private', isDeleted: false });
  });
});

describe('the web UI at the service root', () => {
  it('serves index.html for page paths and 404 for missing assets', async () => {
    const origin = new URL(process.env.KORVO_SERVICE_URL ?? '').origin;
    const page = await fetch(`${origin}/notes/some/page`);
    expect(page.status).toBe(200);
    expect(page.headers.get('content-type')).toContain('text/html');
    expect((await fetch(`${origin}/assets/missing-file.js`)).status).toBe(404);
  });
});
