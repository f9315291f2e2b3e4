// A signed-in start in the real host: the window shows the workspace as the last start left it
// before the app has read its notes, element for element what the app then draws itself, and
// the app's own render replaces it. One account with a few notes, one of them titled with
// markup, signed in once through the sign-in webview.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { createAccount, createNote, type Account } from '../note-service/noteClient';
import { startDesktop, type Desktop, type HostSession } from './host';
import { signIn } from './signIn';

const MARKUP_TITLE = '<img src=x onerror="window.pwned=1">';

let desktop: Desktop;
let account: Account;

beforeAll(async () => {
  desktop = await startDesktop();
  desktop.env.KORVO_CA_FILE = process.env.KORVO_CA_FILE;
  account = createAccount();
  for (const title of ['Groceries', MARKUP_TITLE, 'Trip plan'])
    await createNote(account, { title, contentMarkdown: `# ${title}` });
});
afterAll(async () => {
  await desktop?.stop();
});

const rowsListed = (app: HostSession) =>
  app.waitFor(
    () =>
      app.execute<boolean>(
        `return document.querySelectorAll('[data-index]').length >= 3 &&
          !document.querySelector('[data-start-snapshot]')`,
      ),
    30_000,
  );

// From the first frame on: the copy's markup as it is drawn, and the app's own first frame
// with rows, taken in the frame each is seen.
const FIRST_FRAMES = `
  const done = arguments[arguments.length - 1];
  const started = performance.now();
  let copy = null;
  let ticks = 0;
  const withoutMarks = (root) => {
    const clone = root.cloneNode(true);
    for (const node of clone.querySelectorAll('[data-start-snapshot]')) {
      node.removeAttribute('data-start-snapshot');
      node.removeAttribute('inert');
    }
    return clone.innerHTML;
  };
  const tick = () => {
    const root = document.getElementById('root');
    const drawn = root.querySelector('[data-start-snapshot]');
    if (drawn && copy === null)
      copy = { html: withoutMarks(root), inert: drawn.hasAttribute('inert'), pwned: 'pwned' in window };
    ticks += 1;
    if (!drawn && root.querySelector('[data-index]'))
      return done({ copy, app: root.innerHTML, late: ticks === 1 && copy === null });
    if (performance.now() - started > 20000) return done(null);
    requestAnimationFrame(tick);
  };
  tick();`;

interface FirstFrames {
  copy: { html: string; inert: boolean; pwned: boolean } | null;
  app: string;
  /** The driver first looked after the app had drawn: nothing to tell from this start. */
  late: boolean;
}

describe('a signed-in start', () => {
  test('shows the last start’s workspace at once, and the app’s own render replaces it', async () => {
    const first = await desktop.launch();
    await first.ready();
    await signIn(first, account);
    await rowsListed(first);
    // The copy is taken once the page has settled at the start screen.
    await first.waitFor(
      () => first.execute<boolean>(`return localStorage.getItem('korvo.startSnapshot') !== null`),
      10_000,
    );
    await first.quit();

    let again = await desktop.launch();
    let frames = await again.waitFor(() => again.executeAsync<FirstFrames | null>(FIRST_FRAMES));
    for (let start = 1; frames.late && start < 3; start += 1) {
      await again.quit();
      again = await desktop.launch();
      frames = await again.waitFor(() => again.executeAsync<FirstFrames | null>(FIRST_FRAMES));
    }
    expect(frames.copy).not.toBeNull();
    expect(frames.copy?.inert).toBe(true);
    expect(frames.copy?.html).toBe(frames.app);
    expect(frames.copy?.pwned).toBe(false);
    const titles = await again.execute<string[]>(
      `return [...document.querySelectorAll('[data-row="note"] .truncate.text-ink')].map((n) => n.textContent)`,
    );
    expect(titles).toContain(MARKUP_TITLE);
    expect(await again.execute<boolean>(`return 'pwned' in window`)).toBe(false);
    await again.quit();
  });
});
