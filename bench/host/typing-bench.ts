// Typing and scrolling in the real host, for one or more builds of it in the same run, taking
// turns: keystroke to paint in a Markdown note's text area and in a rich note's editor, each in
// a small note and a 256 KB one, and the workspace's list of 1,000 notes scrolled frame by frame.
// - Keystroke to paint: real key presses on the window (xdotool, 100 ms apart), from the page's
//   keydown to the task that follows the frame showing the change (a task queued from that
//   frame's callback runs once the frame has been drawn); the first keys of a note are left out.
// - Scrolling: the list moved 120 pixels in each animation frame for 120 frames; the mean time
//   between frames.
// Each argument is a build, "name=path" (the host of `make host` unless given); KORVO_BENCH_RUNS
// rounds (3 unless told). Run under scripts/with-services.sh on the built-in addresses:
//   npx rolldown bench/host/typing-bench.ts --platform node --format esm \
//     -o build/bench/typing-bench.mjs && node build/bench/typing-bench.mjs now=build/host/korvonote
import { basename, resolve } from 'node:path';

import { hostBinary, startDesktop, type Desktop, type HostSession } from '../../e2e/desktop/host';
import { editorOf, openNoteEditor } from '../../e2e/desktop/notes';
import { createNote, type Account } from '../../e2e/note-service/noteClient';
import { mixedMarkdown } from '../editor/mixedMarkdown';
import { median } from '../median';
import { notesListed, seededAccount, signIn } from './signedIn';

const runs = Number(process.env.KORVO_BENCH_RUNS ?? 3);
const listedNotes = 1000;
const typed = 'the quick brown fox jumps over a lazy dog ';
const warmUpKeys = 5;

interface Build {
  name: string;
  binary: string;
}

function builds(): Build[] {
  const given = process.argv.slice(2);
  return (given.length > 0 ? given : [`host=${hostBinary}`]).map((arg) => {
    const [name = arg, binary = hostBinary] = arg.split(/=(.*)/s);
    return { name, binary: resolve(binary) };
  });
}

// [case, the note's format: "md" opens in the text area, "txt" in the rich editor, content]
type NoteCase = [string, 'md' | 'txt', string];
const large = mixedMarkdown(256_000).slice(0, 256_000);
const noteCases: NoteCase[] = [
  ['text area, small note', 'md', 'Start'],
  ['text area, 256 KB note', 'md', large],
  ['rich editor, small note', 'txt', 'Start'],
  ['rich editor, 256 KB note', 'txt', large],
];
const titleOf = (name: string) => `Typing: ${name}`;

async function xdotool(desktop: Desktop, ...args: string[]): Promise<string> {
  const run = await desktop.run('xdotool', args);
  if (run.code !== 0) throw new Error(`xdotool ${args.join(' ')}: ${run.stderr}`);
  return run.stdout;
}

/** Keystroke-to-paint times of `typed`, pressed at the end of the note's editor. */
async function typeInto(
  desktop: Desktop,
  app: HostSession,
  build: Build,
  id: string,
): Promise<number[]> {
  await app.execute(
    `const editor = document.querySelector(arguments[0]);
     const record = { pressed: null, times: [] };
     window.__korvoTyping = record;
     document.addEventListener('keydown', () => { record.pressed = performance.now(); }, true);
     const changed = () => {
       const start = record.pressed;
       record.pressed = null;
       if (start === null) return;
       requestAnimationFrame(() => setTimeout(() => record.times.push(performance.now() - start), 0));
     };
     // The text area reports its input; the rich editor changes its document's nodes.
     editor.addEventListener('input', changed, true);
     new MutationObserver(changed).observe(editor, { subtree: true, childList: true, characterData: true });
     editor.focus();`,
    editorOf(id),
  );
  const window = (
    await xdotool(desktop, 'search', '--onlyvisible', '--class', basename(build.binary))
  )
    .trim()
    .split(/\s+/)[0];
  if (!window) throw new Error('no host window');
  await xdotool(desktop, 'windowactivate', '--sync', window);
  await xdotool(desktop, 'key', '--clearmodifiers', 'ctrl+End');
  await new Promise((done) => setTimeout(done, 500));
  await app.execute('window.__korvoTyping.times = []');
  await xdotool(desktop, 'type', '--delay', '100', typed);
  const times = await app.waitFor(async () => {
    const got = await app.execute<number[]>('return window.__korvoTyping.times');
    return got.length >= typed.length ? got : null;
  }, 30_000);
  return times.slice(warmUpKeys);
}

/** The mean time between frames while the list moves 120 pixels a frame. */
function scrollFrames(app: HostSession): Promise<number> {
  return app.executeAsync<number>(`
    const done = arguments[arguments.length - 1];
    const row = document.querySelector('[data-index]');
    let list = row?.parentElement;
    while (list && list.scrollHeight <= list.clientHeight) list = list.parentElement;
    list.scrollTop = 0;
    const frames = [];
    const step = (time) => {
      frames.push(time);
      if (frames.length > 120) {
        list.scrollTop = 0;
        done((frames[frames.length - 1] - frames[0]) / (frames.length - 1));
        return;
      }
      list.scrollTop += 120;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);`);
}

type Figures = Record<string, number[]>; // case → one figure per round

const p95 = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)] ?? NaN;
};

async function round(build: Build, account: Account, ids: string[], into: Figures): Promise<void> {
  const desktop = await startDesktop();
  desktop.env.KORVO_CA_FILE = process.env.KORVO_CA_FILE;
  try {
    const app = await desktop.launch(build.binary);
    await signIn(app, account);
    await notesListed(app, listedNotes + noteCases.length);
    await new Promise((done) => setTimeout(done, 2000));
    (into['list scrolling, ms a frame'] ??= []).push(await scrollFrames(app));
    for (const [index, [name]] of noteCases.entries()) {
      const id = ids[index] ?? '';
      await openNoteEditor(app, titleOf(name), id, 60_000);
      await new Promise((done) => setTimeout(done, 1500));
      const times = await typeInto(desktop, app, build, id);
      (into[`${name}, median`] ??= []).push(median(times));
      (into[`${name}, p95`] ??= []).push(p95(times));
    }
    await app.quit();
  } finally {
    await desktop.stop();
  }
}

async function main(): Promise<void> {
  const account = seededAccount(listedNotes);
  const ids: string[] = [];
  for (const [name, format, content] of noteCases) {
    const note = await createNote(account, {
      title: titleOf(name),
      contentMarkdown: content,
      format,
    });
    ids.push(note.id);
  }
  const all = builds();
  const figures = new Map<string, Figures>(all.map((build) => [build.name, {}]));
  for (let run = 0; run < runs; run += 1) {
    for (const build of all) await round(build, account, ids, figures.get(build.name) ?? {});
  }
  console.log(
    `host typing and scrolling (${runs} rounds; each figure: median of the rounds, the rounds)`,
  );
  for (const build of all) {
    console.log(`  ${build.name} ${build.binary}`);
    for (const [name, values] of Object.entries(figures.get(build.name) ?? {})) {
      console.log(
        `    ${name.padEnd(36)} ${median(values).toFixed(1).padStart(6)} ms   (${values.map((v) => v.toFixed(1)).join(', ')})`,
      );
    }
  }
}

await main();
