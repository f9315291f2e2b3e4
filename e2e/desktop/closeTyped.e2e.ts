// Text typed into a real note and the window closed at once, before the autosave's quiet time
// ends: the host, started again on the same folders, is still signed in, shows the text in the
// note and sends it to the note service. One account on the running local services, signed in
// once through the sign-in webview; each way of closing types into a note of its own. The keys
// are real key presses on the window (xdotool): this driver cannot type or click itself.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { call, createAccount, createNote, type Account } from '../note-service/noteClient';
import { startDesktop, type Desktop, type HostSession } from './host';
import { editorOf, openNoteEditor } from './notes';
import { signIn } from './signIn';
import { hostWindowId } from './hostWindow';

let desktop: Desktop;
let account: Account;
let app: HostSession;

// [how, key, the note's format, how it is closed (SIGTERM when undefined)]
type Case = [string, string, 'md' | 'txt', (() => Promise<void>) | undefined];
const notes = new Map<string, string>();
const titleOf = (key: string) => `Closed at once: ${key}`;

beforeAll(async () => {
  desktop = await startDesktop();
  desktop.env.KORVO_CA_FILE = process.env.KORVO_CA_FILE;
  account = createAccount();
  // Made before signing in, so the first sync brings them all.
  for (const [, key, format] of cases) {
    const note = await createNote(account, {
      title: titleOf(key),
      contentMarkdown: 'Start',
      format,
    });
    notes.set(key, note.id);
  }
  app = await desktop.launch();
  await app.ready();
  await signIn(app, account);
});
afterAll(async () => {
  await app?.quit().catch(() => undefined);
  await desktop?.stop();
});

const hostWindow = () => hostWindowId(desktop);
const xdotool = async (...args: string[]) => {
  const run = await desktop.run('xdotool', args);
  if (run.code !== 0) throw new Error(`xdotool ${args.join(' ')}: ${run.stderr}`);
};
const pressCtrlQ = async () => {
  await xdotool('windowactivate', '--sync', await hostWindow());
  await xdotool('key', '--clearmodifiers', 'ctrl+q');
};
// The window manager asks the window to close (WM_DELETE_WINDOW), as its close button does.
const closeByWindowManager = async () => {
  await desktop.run('wmctrl', ['-i', '-c', await hostWindow()]);
};
const clickCloseControl = async () => {
  await app.execute(`document.querySelector('[data-window-control="win_close"]').click()`);
};

const cases: Case[] = [
  ['stopped from outside', 'sigterm', 'md', undefined],
  ['closed by the page’s close control', 'close-control', 'txt', clickCloseControl],
  ['closed by Ctrl+Q', 'ctrl-q', 'md', pressCtrlQ],
  ['closed by the window manager', 'window-manager', 'txt', closeByWindowManager],
];

const shownText = (id: string) =>
  app.execute<string>(
    `const editor = document.querySelector(arguments[0]);
     return editor === null ? '' : editor.value ?? editor.innerText;`,
    editorOf(id),
  );

async function serviceText(id: string): Promise<string> {
  const reply = await call(account.token, 'GET', `/notes/${id}`);
  return (reply.json as { contentMarkdown: string }).contentMarkdown;
}

/** Types `text` at the end of the note's editor with key presses on the window, and waits
 *  until the editor shows it. */
async function typeInto(id: string, text: string): Promise<void> {
  await app.execute(`document.querySelector(arguments[0]).focus()`, editorOf(id));
  await xdotool('windowactivate', '--sync', await hostWindow());
  await xdotool('key', '--clearmodifiers', 'ctrl+End');
  await xdotool('type', '--delay', '20', text);
  await app.waitFor(async () => (await shownText(id)).includes(`Start${text}`));
}

describe('closing the window right after typing into a note', () => {
  test.each<Case>(cases)(
    '%s (%s, a "%s" note): the text is there after a restart and reaches the service',
    async (_, key, _format, close) => {
      const id = notes.get(key) ?? '';
      const title = titleOf(key);
      await openNoteEditor(app, title, id);
      const typed = ` typed just before ${key}`;
      await typeInto(id, typed);
      // At once: well within the autosave's quiet time after the last key.
      await app.quit(close);

      app = await desktop.launch();
      await app.ready();
      // Still signed in: the workspace lists the note, with no sign-in webview beside it.
      await openNoteEditor(app, title, id);
      expect(await app.windowHandles()).toHaveLength(1);
      await app.waitFor(async () => (await shownText(id)).includes(`Start${typed}`));
      await app.waitFor(async () => (await serviceText(id)).includes(`Start${typed}`), 30_000);
    },
    90_000,
  );
});
