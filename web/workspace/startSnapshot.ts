// A signed-in start draws the workspace as the last one ended, from a copy kept in
// localStorage, so the window's first frame already lists the notes while the app reads them
// and renders; React's first render replaces it. The copy is a tree of tags, allowed attributes
// and texts, rebuilt with DOM calls: a stored note title only ever becomes a text node.
// `startSnapshotKeep.ts` writes the copy; this part runs before the first frame.

export const START_SNAPSHOT_KEY = 'korvo.startSnapshot';

/** A text, or an element: its tag, its attributes as name/value pairs, then its children. */
export type SnapshotNode = string | SnapshotElement;
export type SnapshotElement = [tag: string, attributes: string[], ...children: SnapshotChild[]];
type SnapshotChild = string | SnapshotElement;

export interface StartSnapshot {
  account: string;
  /** The local day it was taken: the Recent list's headings name days. */
  day: string;
  lang: string;
  width: number;
  height: number;
  tree: SnapshotNode[];
}

/** What the snapshot is drawn for; a copy taken in any other case is not shown. */
export interface StartScreen {
  account: string;
  day: string;
  lang: string;
  width: number;
  height: number;
}

const SVG = 'http://www.w3.org/2000/svg';
const HTML_TAGS = new Set(
  'div span p h1 h2 h3 h4 button section aside header nav main ul li ol strong em small kbd label img'.split(
    ' ',
  ),
);
const SVG_TAGS = new Set('svg g path circle rect line polyline polygon ellipse'.split(' '));
const ATTRIBUTES = new Set(
  (
    'class style role title type alt src width height viewBox d fill stroke stroke-width ' +
    'stroke-linecap stroke-linejoin fill-rule clip-rule cx cy r rx ry x y x1 x2 y1 y2 points ' +
    'transform opacity disabled draggable translate tabindex focusable'
  ).split(' '),
);

export class UnfaithfulSnapshot extends Error {}

export function allowedTag(tag: string, inSvg: boolean): boolean {
  return inSvg ? SVG_TAGS.has(tag) : HTML_TAGS.has(tag) || tag === 'svg';
}

/** Attributes that only shape how a node looks: no handlers, no links, no outside address. */
export function allowedAttribute(name: string, value: string): boolean {
  if (/^(data|aria)-[a-z0-9-]+$/.test(name)) return true;
  if (!ATTRIBUTES.has(name)) return false;
  if (name === 'style') return !/url\(|\\/i.test(value);
  // The app's own files, and the drawn avatars (an image's SVG runs no script, loads nothing).
  if (name === 'src') return /^(\/[\w./-]*|data:image\/svg\+xml;utf8,[\w%.()!~*'-]*)$/.test(value);
  return true;
}

export function localDay(now: Date): string {
  return `${now.getFullYear()}-${now.getMonth() + 1}-${now.getDate()}`;
}

function build(doc: Document, node: unknown, inSvg: boolean): Node {
  if (typeof node === 'string') return doc.createTextNode(node);
  if (!Array.isArray(node)) throw new UnfaithfulSnapshot('not a node');
  const [tag, attributes, ...children] = node as unknown[];
  if (typeof tag !== 'string' || !allowedTag(tag, inSvg) || !Array.isArray(attributes))
    throw new UnfaithfulSnapshot(`not an element: ${String(tag)}`);
  const svg = inSvg || tag === 'svg';
  const element = svg ? doc.createElementNS(SVG, tag) : doc.createElement(tag);
  for (let i = 0; i < attributes.length; i += 2) {
    const [name, value] = [attributes[i], attributes[i + 1]];
    if (typeof name !== 'string' || typeof value !== 'string' || !allowedAttribute(name, value))
      throw new UnfaithfulSnapshot(`attribute ${String(name)}`);
    element.setAttribute(name, value);
  }
  for (const child of children) element.append(build(doc, child, svg));
  return element;
}

/** The stored nodes rebuilt; throws UnfaithfulSnapshot on anything the copy never holds. */
export function buildSnapshot(doc: Document, tree: unknown): Node[] {
  if (!Array.isArray(tree)) throw new UnfaithfulSnapshot('no tree');
  return tree.map((node) => build(doc, node, false));
}

function readSnapshot(storage: Storage): StartSnapshot | null {
  try {
    const value = JSON.parse(storage.getItem(START_SNAPSHOT_KEY) ?? 'null') as unknown;
    return value !== null && typeof value === 'object' ? (value as StartSnapshot) : null;
  } catch {
    return null;
  }
}

/** Draws the last start's screen into `container` when it was taken for this very screen;
 *  says whether it did. A copy of another account is removed. */
export function drawStartSnapshot(
  container: HTMLElement,
  storage: Storage,
  screen: StartScreen,
): boolean {
  const snapshot = readSnapshot(storage);
  if (!snapshot) return false;
  if (snapshot.account !== screen.account) {
    storage.removeItem(START_SNAPSHOT_KEY);
    return false;
  }
  if (
    snapshot.day !== screen.day ||
    snapshot.lang !== screen.lang ||
    snapshot.width !== screen.width ||
    snapshot.height !== screen.height
  )
    return false;
  let nodes: Node[];
  try {
    nodes = buildSnapshot(container.ownerDocument, snapshot.tree);
  } catch {
    // Not written by this version of the page: the start card stays.
    return false;
  }
  for (const node of nodes) {
    if (!(node instanceof Element)) continue;
    // Nothing in it answers a press until the app's own first render replaces it.
    node.setAttribute('data-start-snapshot', '');
    node.setAttribute('inert', '');
  }
  container.replaceChildren(...nodes);
  return true;
}
