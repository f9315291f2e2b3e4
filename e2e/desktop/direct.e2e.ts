// The real desktop host under Xvfb for an account bound to its NAS: signed in through the
// sign-in webview, switched to the NAS in the settings panel, and from then on its notes come
// and go through Direct sessions opened by the host's webview (WebKit's own WebSocket and Web
// Crypto), the NAS's certificate allowed by the host because the local CA vouches for it. An
// image pasted into a note is uploaded through the channel too, and the account's export comes
// through it and is saved by the host.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeInstallationKey, nodeDirectFetch } from '../direct/directClient';
import { registerNas, startNas, type NasInstance } from '../direct/nasInstance';
import { createAccount, pngBytes, type Account } from '../note-service/noteClient';
import { readZip } from '../note-service/zipFiles';
import { currentWindow, signInWindow, switchTo } from './driverWindows';
import { startDesktop, type Desktop, type HostSession } from './host';

const PASSWORD = 'correct horse battery';
const PROBE_PATHS = ['/c/api/health', '/c/api/capabilities'];

let desktop: Desktop;
let app: HostSession;
let nas: NasInstance;
let account: Account;
let main = '';
let exportPath = '';

beforeAll(async () => {
  nas = await startNas();
  account = createAccount();
  registerNas(nas, account.id, 'Home NAS');
  desktop = await startDesktop();
  desktop.env.KORVO_CA_FILE = process.env.KORVO_CA_FILE;
  exportPath = join(desktop.folders.root, 'korvonote-export.zip');
  desktop.env.KORVO_TEST_EXPORT_PATH = exportPath;
  app = await desktop.launch();
  await app.ready();
  main = await currentWindow(app);
}, 60_000);

afterAll(async () => {
  await desktop?.stop();
  await nas?.stop();
});

type NasNote = { id: string; title: string; contentMarkdown: string };

let onNasFetch: ReturnType<typeof nodeDirectFetch> | undefined;
async function onNas(path: string, init: RequestInit = {}): Promise<Response> {
  onNasFetch ??= nodeDirectFetch(await makeInstallationKey());
  return onNasFetch(`${nas.baseUrl}/api${path}`, init, account.id, account.token, nas.baseUrl);
}

/** Every note on the NAS as "title: text"; the list holds summaries, so each is read alone. */
async function nasTexts(): Promise<string[]> {
  const listed = (await (await onNas('/notebooks/all/notes')).json()) as NasNote[];
  return Promise.all(
    listed.map(async ({ id }) => {
      const note = (await (await onNas(`/notes/${id}`)).json()) as NasNote;
      return `${note.title}: ${note.contentMarkdown}`;
    }),
  );
}

// Clicks the first button (or radio) whose accessible name matches.
const click = (name: string, role = 'button') =>
  app.waitFor(() =>
    app.execute<boolean>(
      `const [name, role] = arguments;
       const label = (el) => (el.getAttribute('aria-label') || el.textContent || '').trim();
       const all = [...document.querySelectorAll(role === 'radio' ? '[role=radio], input[type=radio]' : 'button, [role=menuitem]')];
       const found = all.find((el) => label(el) === name || label(el).startsWith(name))
         ?? all.find((el) => (el.closest('label')?.textContent || '').includes(name));
       if (!found) return false;
       found.click();
       return true;`,
      name,
      role,
    ),
  );

// Sets a React-controlled field's value the way typing does.
const fill = (selector: string, text: string) =>
  app.execute(
    `const [selector, text] = arguments;
     const field = document.querySelector(selector);
     const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement : HTMLInputElement;
     Object.getOwnPropertyDescriptor(prototype.prototype, 'value').set.call(field, text);
     field.focus();
     field.dispatchEvent(new Event('input', { bubbles: true }));`,
    selector,
    text,
  );

const pageText = () => app.execute<string>('return document.body.innerText');

async function signIn(): Promise<void> {
  const handle = await signInWindow(app, main);
  await switchTo(app, handle);
  try {
    const heading = () =>
      app.execute<string>(`return document.querySelector('h1')?.textContent?.trim() ?? ''`);
    await app.waitFor(async () => (await heading()) === 'Sign in', 30_000);
    await app.execute(
      `const [email, password] = arguments;
       document.querySelector('#email').value = email;
       document.querySelector('#password').value = password;
       [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sign in').click();`,
      account.email,
      PASSWORD,
    );
    // A consent page may follow; the webview closes once the host has the callback.
    await app.waitFor(async () => {
      if ((await app.windowHandles()).length === 1) return true;
      if ((await heading().catch(() => '')) === 'Allow KorvoNote?') {
        await app.execute(
          `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Allow').click()`,
        );
      }
      return false;
    }, 30_000);
  } finally {
    await switchTo(app, main);
  }
  await app.ready();
  await app.waitFor(
    () => app.execute<boolean>('return !!document.querySelector("[data-layout]")'),
    30_000,
  );
}

describe('the desktop host bound to a NAS', () => {
  test('signs in, syncs, reads, sends typed text, uploads and shows an image and exports, through Direct sessions', async () => {
    const seeded = { id: crypto.randomUUID(), title: 'Kept on the NAS', body: 'At home.' };
    const created = await onNas('/notes', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        id: seeded.id,
        title: seeded.title,
        contentMarkdown: seeded.body,
      }),
    });
    expect(created.status).toBe(200);

    await signIn();

    await click('Settings and account');
    await click('Note service');
    await click('Home NAS', 'radio');
    // The page reloads bound to the NAS.
    await app.waitFor(
      async () =>
        (
          await app.execute<string | null>(`return localStorage.getItem('korvo:serviceUrl')`)
        )?.includes(nas.baseUrl),
      30_000,
    );
    await app.ready();

    // Synced and read: the NAS's note appears, and opening it shows its text.
    await app.waitFor(async () => (await pageText()).includes(seeded.title), 60_000);
    await app.execute(
      `const title = arguments[0];
       const item = [...document.querySelectorAll('[data-note-id], li, [role=option], button')]
         .find((el) => el.textContent.includes(title));
       item.click();`,
      seeded.title,
    );
    await app.waitFor(async () => (await pageText()).includes(seeded.body), 30_000);

    // Created and written in the app, with an image pasted into its text: the app uploads it
    // through the channel and puts its address where the placeholder stood.
    await click('New note');
    await click('Markdown note');
    await app.waitFor(() =>
      app.execute<boolean>('return !!document.querySelector("[role=dialog] input")'),
    );
    await fill('[role=dialog] input', 'From the desktop');
    await click('Create');
    await app.waitFor(() => app.execute<boolean>('return !!document.querySelector("textarea")'));
    await fill('textarea', 'Written on the desktop');
    await app.execute(
      `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const clipboardData = new DataTransfer();
       clipboardData.items.add(new File([bytes], 'pixel.png', { type: 'image/png' }));
       document.querySelector('textarea').dispatchEvent(
         new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true }));`,
      pngBytes.toString('base64'),
    );
    const imageUrl = await app.waitFor(
      () =>
        app.execute<string | null>(
          `const found = /!\\[pixel\\]\\(([^)\\s]+)\\)/.exec(document.querySelector('textarea').value);
           return found && !found[1].startsWith('uploading:') ? found[1] : null;`,
        ),
      60_000,
    );
    const stored = await onNas(`/${imageUrl}`);
    expect(Buffer.from(await stored.arrayBuffer()).equals(pngBytes)).toBe(true);

    // A quiet-time save waits for the next sync run; leaving the note starts one.
    const openNote = (title: string) =>
      app.execute(
        `const title = arguments[0];
         [...document.querySelectorAll('[data-note-id], li, [role=option], button')]
           .find((el) => el.textContent.includes(title)).click();`,
        title,
      );
    await openNote(seeded.title);
    await app.waitFor(
      async () =>
        (await nasTexts()).some(
          (text) =>
            text.startsWith('From the desktop: Written on the desktop') &&
            text.includes(`![pixel](${imageUrl})`),
        ),
      60_000,
    );

    // Opened again it shows as a preview: the image, fetched through the channel and handed
    // to the preview as an object URL, decodes in the host's page.
    await openNote('From the desktop');
    const image = await app.waitFor(
      () =>
        app.execute<string | null>(
          `const image = document.querySelector('.markdown-body img[src^="blob:"]');
           if (image === null || !image.complete) return null;
           return image.naturalWidth > 0 ? 'decoded' : 'broken';`,
        ),
      30_000,
    );
    expect(image).toBe('decoded');

    // The account's export: the page fetches the archive through the channel and hands it to
    // the host piece by piece as it arrives, and the host saves it (a test build writes it to
    // KORVO_TEST_EXPORT_PATH instead of asking).
    await click('Settings and account');
    await click('Data management');
    await app.waitFor(() =>
      app.execute<boolean>(
        `const button = [...document.querySelectorAll('[role=dialog] button')]
           .find((b) => b.textContent.trim() === 'Export');
         button?.click();
         return button !== undefined;`,
      ),
    );
    await app.waitFor(async () => (await pageText()).includes('Export saved.'), 60_000);
    const manifest = JSON.parse(
      readZip(readFileSync(exportPath)).get('korvonote.json')?.toString('utf8') ?? '{}',
    ) as { notes: { id: string; title: string }[] };
    expect(manifest.notes.map((note) => note.title).sort()).toEqual([
      'From the desktop',
      seeded.title,
    ]);

    // Nothing but the service probe (not the upload, the image, the notes nor the export) was
    // ever answered as plain HTTPS by the NAS.
    const plain = nas.plainRequests();
    expect(plain.filter(([, , path]) => !PROBE_PATHS.includes(path))).toEqual([]);
  }, 240_000);
});
