// A note's image decodes in the real host: the media store hands the page's viewer and rich
// editor object URLs of the image it fetched, and the host's page must be able to read them
// (they once showed as broken-image boxes there while Chromium showed them).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { call, createAccount, createNote, fileForm, pngBytes } from '../note-service/noteClient';
import { startDesktop, type Desktop, type HostSession } from './host';
import { pressNoteRow } from './notes';
import { signIn } from './signIn';

let desktop: Desktop;
let app: HostSession;
const ids = new Map<string, string>();

beforeAll(async () => {
  desktop = await startDesktop();
  desktop.env.KORVO_CA_FILE = process.env.KORVO_CA_FILE;
  const account = createAccount();
  const uploaded = await call(account.token, 'POST', '/upload', undefined, {
    rawBody: fileForm(pngBytes, 'pixel.png', 'image/png'),
  });
  expect(uploaded.status).toBe(200);
  const { url } = uploaded.json as { url: string };
  for (const format of ['md', 'txt']) {
    const note = await createNote(account, {
      title: `Pictured ${format}`,
      contentMarkdown: `A pixel:\n\n![pixel](${url})`,
      format,
    });
    ids.set(format, note.id);
  }
  app = await desktop.launch();
  await app.ready();
  await signIn(app, account);
}, 120_000);
afterAll(async () => {
  await app?.quit().catch(() => undefined);
  await desktop?.stop();
});

/** Opens the note's row and, given its pane, the pane's edit mode (a note with text opens as a
 *  preview). */
async function open(title: string, edit?: string): Promise<void> {
  await pressNoteRow(app, title);
  if (edit === undefined) return;
  await app.waitFor(() =>
    app.execute<boolean>(
      `if (document.querySelector(arguments[0] + ' [contenteditable="true"]') !== null) return true;
       document.querySelector(arguments[0] + ' [data-view-mode="edit"]')?.click();
       return false;`,
      edit,
    ),
  );
}

/** The image's state once the media store has given it its object URL and it has settled. */
const decoded = (selector: string) =>
  app.waitFor(
    () =>
      app.execute<string | null>(
        `const image = document.querySelector(arguments[0]);
         if (image === null || !image.src.startsWith('blob:') || !image.complete) return null;
         return image.naturalWidth > 0 ? 'decoded' : 'broken';`,
        selector,
      ),
    30_000,
  );

describe('an image in a note, in the host', () => {
  test.each([
    ['the viewer of an "md" note', 'md', '.markdown-body img', false],
    ['the rich editor of a "txt" note', 'txt', '.note-editor-surface .note-image img', true],
  ])('decodes in %s', async (_where, format, image, edit) => {
    const id = ids.get(format) ?? '';
    const pane = `[data-note-pane="${id}"]`;
    await open(`Pictured ${format}`, edit ? pane : undefined);
    expect(await decoded(`${pane} ${image}`)).toBe('decoded');
  });
});
