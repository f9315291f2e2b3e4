// The benchmark's page in Chromium: the viewer and react-markdown alone (GFM only) on the same
// note, a first render each and renders after one-character edits.
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import Markdown from 'react-markdown';
import remarkGfm from 'remark-gfm';
import MarkdownRenderer from '../../web/editor/viewer/MarkdownRenderer';
import { median } from '../median';
import { mixedNote } from './note';

const note = mixedNote();
const EDITS = 5;

function mount(): { root: Root; element: HTMLElement } {
  const element = document.createElement('div');
  document.body.append(element);
  return { root: createRoot(element), element };
}

const baseline = (text: string) => (
  <div className="markdown-body">
    <Markdown remarkPlugins={[remarkGfm]}>{text}</Markdown>
  </div>
);
const viewer = (text: string) => <MarkdownRenderer content={text} />;

/** The note with one character changed in a paragraph near its middle. */
function edited(round: number): string {
  const at = note.indexOf('orbit', Math.floor(note.length / 2) + round * 997);
  return `${note.slice(0, at)}${round % 2 === 0 ? 'O' : 'o'}${note.slice(at + 1)}`;
}

function settled(element: HTMLElement): boolean {
  return (
    element.querySelector('code.language-math, .mermaid-pending') === null &&
    element.querySelectorAll('.mermaid svg').length === 3 &&
    element.querySelector('pre > code .hljs-keyword') !== null
  );
}

function frame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

async function measure(render: (text: string) => React.ReactNode, waitForAll: boolean) {
  const { root, element } = mount();
  const start = performance.now();
  flushSync(() => root.render(render(note)));
  const firstSyncMs = performance.now() - start;
  if (waitForAll) while (!settled(element)) await frame();
  const firstMs = performance.now() - start;
  const edits: number[] = [];
  for (let round = 0; round < EDITS; round += 1) {
    await frame();
    const editStart = performance.now();
    flushSync(() => root.render(render(edited(round))));
    edits.push(performance.now() - editStart);
  }
  root.unmount();
  element.remove();
  return { firstSyncMs, firstMs, editMs: median(edits) };
}

/** Either side may go first: the second one finds the parser's code already compiled. */
async function runViewerBench(viewerFirst: boolean) {
  if (viewerFirst) {
    const full = await measure(viewer, true);
    const plain = await measure(baseline, false);
    return { noteBytes: note.length, baseline: plain, viewer: full };
  }
  const plain = await measure(baseline, false);
  const full = await measure(viewer, true);
  return { noteBytes: note.length, baseline: plain, viewer: full };
}

Object.assign(globalThis, { runViewerBench });
