// The host's export command in the real host under Xvfb against the local note service: the
// archive streams into the chosen file (a test build takes the path from
// KORVO_TEST_EXPORT_PATH instead of the save dialog), a dismissed dialog or a refused export
// leaves no file, partial or whole, and addresses outside the HTTP scope are refused. An
// archive the page sends in pieces is written in order, and one that ends early leaves nothing.
import { randomBytes } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { createAccount, createNote, serviceUrl } from '../note-service/noteClient';
import { readZip } from '../note-service/zipFiles';
import { startDesktop, type Desktop } from './host';
import { runPageScript } from './pageScript';

let desktop: Desktop;
beforeAll(async () => {
  desktop = await startDesktop();
  // The host trusts the local services' certificate authority beside the system's.
  desktop.env.KORVO_CA_FILE = process.env.KORVO_CA_FILE;
}, 60_000);
afterAll(async () => {
  await desktop?.stop();
});

interface Outcome {
  result?: unknown;
  error?: string;
  events?: string[];
}

const exportScript = (url: string, token: string) => `
const host = window.__KORVO_HOST__;
const events = [];
const stop = await host.listen('korvo-export-progress', (payload) => events.push(payload));
try {
  const result = await host.invoke('export_save', {
    url: ${JSON.stringify(url)},
    headers: [['Authorization', ${JSON.stringify(`Bearer ${token}`)}]],
    suggestedName: 'korvonote-2026-03-09.zip',
  });
  return { result, events };
} catch (error) {
  return { error: String(error && error.message ? error.message : error), events };
} finally {
  await stop();
}
`;

function exportTo(path: string, url: string, token: string): Promise<Outcome> {
  desktop.env.KORVO_TEST_EXPORT_PATH = path;
  return runPageScript<Outcome>(desktop, exportScript(url, token));
}

function freshFolder(name: string): string {
  const folder = join(desktop.folders.root, name);
  mkdirSync(folder, { recursive: true });
  return folder;
}

describe('the export command', () => {
  test('saves the account as a ZIP archive in the chosen file', async () => {
    const account = createAccount();
    // Text that does not compress, so the archive is large enough to stream in many parts.
    const notes = [];
    for (let i = 0; i < 4; i += 1) {
      const contentMarkdown = randomBytes(512 * 1024).toString('base64');
      notes.push(await createNote(account, { title: `Note ${i}`, contentMarkdown, format: 'md' }));
    }
    const folder = freshFolder('saved');
    const target = join(folder, 'korvonote-2026-03-09.zip');
    const outcome = await exportTo(target, `${serviceUrl()}/api/export`, account.token);

    const bytes = readFileSync(target);
    expect(outcome.result).toEqual({ bytes: bytes.length });
    expect(bytes.length).toBeGreaterThan(2 << 20);
    // Progress along the way, and the whole size at the end.
    expect(outcome.events?.length).toBeGreaterThan(1);
    expect(JSON.parse(outcome.events?.at(-1) ?? '{}')).toMatchObject({ received: bytes.length });
    const manifest = JSON.parse(readZip(bytes).get('korvonote.json')?.toString('utf8') ?? '{}') as {
      notes: { id: string }[];
    };
    expect(manifest.notes.map((note) => note.id).sort()).toEqual(notes.map((n) => n.id).sort());
    expect(readdirSync(folder)).toEqual(['korvonote-2026-03-09.zip']);
  });

  test('cancelled while streaming, leaves no file, and the next export runs', async () => {
    const account = createAccount();
    // Tens of megabytes that do not compress: the cancel arrives long before the end.
    for (let i = 0; i < 6; i += 1) {
      const contentMarkdown = randomBytes(3 << 20).toString('base64');
      await createNote(account, { title: `Big ${i}`, contentMarkdown, format: 'md' });
    }
    const folder = freshFolder('cancelled');
    desktop.env.KORVO_TEST_EXPORT_PATH = join(folder, 'korvonote.zip');
    const outcome = await runPageScript<{
      cancelled: unknown;
      cancelAnswer: unknown;
      receivedBeforeCancel: number;
      again: unknown;
    }>(
      desktop,
      `
const host = window.__KORVO_HOST__;
const args = {
  url: ${JSON.stringify(`${serviceUrl()}/api/export`)},
  headers: [['Authorization', ${JSON.stringify(`Bearer ${account.token}`)}]],
  suggestedName: 'korvonote.zip',
};
let received = 0;
let streaming;
const started = new Promise((resolve) => (streaming = resolve));
const stop = await host.listen('korvo-export-progress', (payload) => {
  received = JSON.parse(payload).received;
  streaming();
});
const running = host.invoke('export_save', args).then((value) => value, (error) => String(error));
await started;
const receivedBeforeCancel = received;
const cancelAnswer = await host.invoke('export_save', { cancel: true });
const cancelled = await running;
const again = await host.invoke('export_save', args);
await stop();
return { cancelled, cancelAnswer, receivedBeforeCancel, again };
`,
      120_000,
    );
    expect(outcome.cancelAnswer).toBeNull();
    // The export's own call ends as a dismissed dialog does; the page goes back to its state.
    expect(outcome.cancelled).toBeNull();
    expect(outcome.receivedBeforeCancel).toBeGreaterThan(0);
    const bytes = readFileSync(join(folder, 'korvonote.zip'));
    expect(outcome.again).toEqual({ bytes: bytes.length });
    expect(bytes.length).toBeGreaterThan(15 << 20);
    expect(readdirSync(folder)).toEqual(['korvonote.zip']);
  }, 240_000);

  test('takes an archive the page sends in pieces, in order only, and leaves no partial file', async () => {
    const archive = randomBytes(600 * 1024 + 10);
    const pieces = [archive.subarray(0, 300 * 1024), archive.subarray(300 * 1024, 600 * 1024)]
      .concat([archive.subarray(600 * 1024)])
      .map((piece) => piece.toString('base64'));
    const junk = randomBytes(1000).toString('base64');
    const folder = freshFolder('pieces');
    desktop.env.KORVO_TEST_EXPORT_PATH = join(folder, 'korvonote.zip');
    const outcome = await runPageScript<Record<string, unknown[]>>(
      desktop,
      `
const host = window.__KORVO_HOST__;
const call = (args) =>
  host.invoke('export_save', args).then((value) => value, (error) => String(error.message ?? error));
const begin = () => call({ begin: true, suggestedName: 'korvonote.zip' });
const pieces = ${JSON.stringify(pieces)};
const piece = (index) => call({ chunk: pieces[index], index });
// A piece out of order ends the export; the next piece finds none open.
const outOfOrder = [await begin(), await piece(0), await call({ chunk: pieces[2], index: 2 }), await piece(1)];
// Cancelled between pieces.
const cancelled = [await begin(), await piece(0), await call({ cancel: true }), await piece(1)];
// An export its page left open (a reload) gives way to the next begin, which saves.
const saved = [await begin(), await call({ chunk: ${JSON.stringify(junk)}, index: 0 }), await begin()];
for (let index = 0; index < pieces.length; index += 1) saved.push(await piece(index));
saved.push(await call({ finish: true }), await call({ chunk: 'AAAA', index: 3 }), await call({ finish: true }));
const malformed = [await call({ chunk: 'not base64!', index: 0 }), await call({ begin: true, suggestedName: '../a.zip' })];
return { outOfOrder, cancelled, saved, malformed };
`,
      60_000,
    );
    const open = { open: true };
    const none = 'no chunked export is open';
    expect(outcome.outOfOrder).toEqual([
      open,
      { received: 300 * 1024 },
      'export chunk 2 is out of order: expected 1',
      none,
    ]);
    expect(outcome.cancelled).toEqual([open, { received: 300 * 1024 }, null, none]);
    expect(outcome.saved).toEqual([
      open,
      { received: 1000 },
      open,
      { received: 300 * 1024 },
      { received: 600 * 1024 },
      { received: archive.length },
      { bytes: archive.length },
      none,
      none,
    ]);
    expect(outcome.malformed).toEqual(['invalid export chunk', 'invalid file name']);
    expect(readFileSync(join(folder, 'korvonote.zip')).equals(archive)).toBe(true);
    expect(readdirSync(folder)).toEqual(['korvonote.zip']);
  }, 120_000);

  test.each([
    ['a dismissed dialog', 'cancel', () => `${serviceUrl()}/api/export`, null],
    ['a refused export', 'file', () => `${serviceUrl()}/api/export`, 'Export failed.'],
    [
      'a plain http address',
      'file',
      () => 'http://localhost:7444/c/api/export',
      'URL is outside the host HTTP scope',
    ],
  ])('%s leaves no file', async (_case, mode, url, expected) => {
    const folder = freshFolder(`none-${mode}-${Date.now()}`);
    const path = mode === 'cancel' ? 'cancel' : join(folder, 'korvonote.zip');
    // A token the service does not accept: the export is refused.
    const outcome = await exportTo(path, url(), 'not-a-token');
    if (expected === null) expect(outcome.result).toBeNull();
    else expect(outcome.error).toBe(expected);
    expect(readdirSync(folder)).toEqual([]);
  });
});
