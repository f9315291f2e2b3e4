// Keeps the copy the next signed-in start draws (`startSnapshot.ts`) equal to what that start
// shows first: whenever the page settles after a change while the workspace is as a start
// leaves it (the Recent list at its top, no note open, nothing open over it, no row under the
// pointer), the copy is taken again; a change made while it is not removes the copy, so a
// start never shows an outdated list; and signing out or changing account removes it at once.
import {
  allowedAttribute,
  allowedTag,
  localDay,
  START_SNAPSHOT_KEY,
  UnfaithfulSnapshot,
  type SnapshotNode,
  type StartSnapshot,
} from './startSnapshot';
import { authState } from '../identity/authState';
import { useWorkspace, WORKSPACE_DEFAULTS, type WorkspaceValues } from './workspaceStore';

const SETTLE_MS = 400;

/** The node as the snapshot holds it; throws UnfaithfulSnapshot for anything a rebuilt copy
 *  would not show the same (a tag or attribute outside the allowed ones, a scrolled box). */
export function serializeNode(node: Node, inSvg = false): SnapshotNode | null {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? '';
  if (node.nodeType !== Node.ELEMENT_NODE) return null;
  const element = node as Element;
  const tag = element.localName;
  if (!allowedTag(tag, inSvg)) throw new UnfaithfulSnapshot(`tag ${tag}`);
  if (element.scrollTop !== 0 || element.scrollLeft !== 0) throw new UnfaithfulSnapshot('scrolled');
  const attributes: string[] = [];
  for (const { name, value } of element.attributes) {
    if (!allowedAttribute(name, value)) throw new UnfaithfulSnapshot(`attribute ${name}`);
    attributes.push(name, value);
  }
  const svg = inSvg || tag === 'svg';
  const children: SnapshotNode[] = [];
  for (const child of element.childNodes) {
    const serialized = serializeNode(child, svg);
    if (serialized !== null) children.push(serialized);
  }
  return [tag, attributes, ...children];
}

export interface KeepOptions {
  storage: Storage;
  /** The signed-in account, or null. */
  account(): string | null;
  /** Whether the page shows the screen a signed-in start shows first. */
  atStartScreen(): boolean;
  /** Called with a change of the signed-in account. */
  onAccountChange(listener: () => void): () => void;
}

/** The root's content as a snapshot, or null when it cannot be copied faithfully. */
export function takeSnapshot(root: Element, account: string): StartSnapshot | null {
  const doc = root.ownerDocument;
  const view = doc.defaultView;
  if (!view) return null;
  try {
    const tree: SnapshotNode[] = [];
    for (const child of root.childNodes) {
      const node = serializeNode(child);
      if (node !== null) tree.push(node);
    }
    return {
      account,
      day: localDay(new Date()),
      lang: doc.documentElement.lang,
      width: view.innerWidth,
      height: view.innerHeight,
      tree,
    };
  } catch (error) {
    if (error instanceof UnfaithfulSnapshot) return null;
    throw error;
  }
}

/** Whether the page shows what a signed-in start shows first: the workspace as its store
 *  starts, nothing open over it and no row drawn as under the pointer. */
export function atStartScreen(doc: Document, values: WorkspaceValues): boolean {
  const start = WORKSPACE_DEFAULTS;
  return (
    values.selectedNoteId === null &&
    values.railView === start.railView &&
    values.explorerMode === start.explorerMode &&
    values.listHidden === start.listHidden &&
    values.searchText === start.searchText &&
    values.searchOpen === start.searchOpen &&
    values.fullscreen === start.fullscreen &&
    values.mobilePane === start.mobilePane &&
    doc.querySelector('[data-explorer]') !== null &&
    doc.querySelector(
      '[role="dialog"],[role="alertdialog"],[role="menu"],[data-row] [aria-pressed],[data-index]:hover',
    ) === null
  );
}

/** The page's keeper: the signed-in account from the account state, the start screen from
 *  the workspace store and the document. */
export function keepPageStartSnapshot(root: Element, storage: Storage): () => void {
  const account = () => {
    const { isAuthenticated, user } = authState.getState();
    return isAuthenticated && user ? user.id : null;
  };
  return keepStartSnapshot(root, {
    storage,
    account,
    atStartScreen: () => atStartScreen(root.ownerDocument, useWorkspace.getState()),
    onAccountChange: (listener) => {
      let last = account();
      return authState.subscribe(() => {
        const now = account();
        if (now !== last) listener();
        last = now;
      });
    },
  });
}

/** Starts keeping the copy for `root`; gives the function that stops it. */
export function keepStartSnapshot(root: Element, options: KeepOptions): () => void {
  const { storage } = options;
  let written: string | null = storage.getItem(START_SNAPSHOT_KEY);
  let timer: ReturnType<typeof setTimeout> | undefined;

  const write = (text: string | null) => {
    if (text === written) return;
    try {
      if (text === null) storage.removeItem(START_SNAPSHOT_KEY);
      else storage.setItem(START_SNAPSHOT_KEY, text);
      written = text;
    } catch {
      // Storage full: the outdated copy must not stay behind.
      storage.removeItem(START_SNAPSHOT_KEY);
      written = null;
    }
  };
  const refresh = () => {
    clearTimeout(timer);
    const account = options.account();
    const snapshot =
      account !== null && options.atStartScreen() ? takeSnapshot(root, account) : null;
    write(snapshot ? JSON.stringify(snapshot) : null);
  };
  const settle = () => {
    clearTimeout(timer);
    timer = setTimeout(refresh, SETTLE_MS);
  };

  const observer = new MutationObserver(settle);
  observer.observe(root, { subtree: true, childList: true, attributes: true, characterData: true });
  const view = root.ownerDocument.defaultView;
  view?.addEventListener('resize', settle);
  view?.addEventListener('pagehide', refresh);
  const stopAccount = options.onAccountChange(() => write(null));
  settle();
  return () => {
    clearTimeout(timer);
    observer.disconnect();
    view?.removeEventListener('resize', settle);
    view?.removeEventListener('pagehide', refresh);
    stopAccount();
  };
}
