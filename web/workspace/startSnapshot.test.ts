import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { drawStartSnapshot, localDay, START_SNAPSHOT_KEY, type StartScreen } from './startSnapshot';
import { keepStartSnapshot, takeSnapshot } from './startSnapshotKeep';

const HOSTILE = '<img src=x onerror="window.pwned=1">';

// A cut of the workspace as React draws it: an icon, a virtual row and a note title that
// holds markup.
function workspaceMarkup(): string {
  return `<div class="is-desktop-app flex h-dvh flex-col" data-layout="wide">
    <aside data-list-pane="shown" style="width: 300px; opacity: 1;" class="korvo-desk-surface">
      <h2 class="font-serif">Recent</h2>
      <div data-explorer="desktop" data-mode="recent">
        <div data-explorer-list="" class="min-h-0 flex-1">
          <div style="height: 54000px;" class="relative w-full">
            <div data-index="0" class="absolute top-0 left-0 w-full" style="transform: translateY(0px);">
              <button type="button" class="relative flex w-full"><span class="flex size-8">
                <svg width="22" height="22" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.55" aria-hidden="true"><path d="M4 4h16v16H4z"></path></svg>
              </span><span class="block truncate"></span></button>
            </div>
          </div>
        </div>
      </div>
    </aside>
  </div>`;
}

function one(parent: ParentNode, selector: string): Element {
  const found = parent.querySelector(selector);
  if (!found) throw new Error(`no ${selector}`);
  return found;
}

function workspace(title = HOSTILE): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = workspaceMarkup();
  one(root, '.truncate').textContent = title;
  return root;
}

const SCREEN: StartScreen = {
  account: 'user-1',
  day: localDay(new Date()),
  lang: document.documentElement.lang,
  width: window.innerWidth,
  height: window.innerHeight,
};

function stored(root: HTMLElement, account = 'user-1'): void {
  localStorage.setItem(START_SNAPSHOT_KEY, JSON.stringify(takeSnapshot(root, account)));
}

function startCard(): HTMLElement {
  const container = document.createElement('div');
  container.innerHTML = '<div id="start-card"></div>';
  return container;
}

describe('the start snapshot', () => {
  beforeEach(() => localStorage.clear());

  it('draws the same elements, attributes and texts, a title staying text', () => {
    const root = workspace();
    stored(root);
    const container = startCard();

    expect(drawStartSnapshot(container, localStorage, SCREEN)).toBe(true);

    const top = one(container, ':scope > *');
    expect(top.hasAttribute('data-start-snapshot')).toBe(true);
    expect(top.hasAttribute('inert')).toBe(true);
    top.removeAttribute('data-start-snapshot');
    top.removeAttribute('inert');
    expect(container.innerHTML).toBe(root.innerHTML);
    expect(container.querySelector('img')).toBeNull();
    expect(one(container, '.truncate').textContent).toBe(HOSTILE);
    expect(one(container, 'svg').namespaceURI).toBe('http://www.w3.org/2000/svg');
    expect(one(container, 'path').namespaceURI).toBe('http://www.w3.org/2000/svg');
  });

  it.each([
    ['another day', { day: '1999-1-1' }],
    ['another language', { lang: 'xx' }],
    ['another window width', { width: SCREEN.width + 1 }],
    ['another window height', { height: SCREEN.height + 1 }],
  ])('keeps the start card for %s', (_, change) => {
    stored(workspace());
    const container = startCard();
    expect(drawStartSnapshot(container, localStorage, { ...SCREEN, ...change })).toBe(false);
    expect(container.querySelector('#start-card')).not.toBeNull();
    expect(localStorage.getItem(START_SNAPSHOT_KEY)).not.toBeNull();
  });

  it("never draws another account's screen, and removes it", () => {
    stored(workspace(), 'user-2');
    const container = startCard();
    expect(drawStartSnapshot(container, localStorage, SCREEN)).toBe(false);
    expect(container.querySelector('#start-card')).not.toBeNull();
    expect(localStorage.getItem(START_SNAPSHOT_KEY)).toBeNull();
  });

  it.each([
    ['a script element', ['script', [], 'window.pwned=1']],
    ['a handler attribute', ['div', ['onclick', 'window.pwned=1']]],
    ['a link', ['img', ['src', 'javascript:window.pwned=1']]],
    ['an outside address in a style', ['div', ['style', 'background: url(https://x.test/)']]],
    ['an HTML element inside an icon', ['svg', [], ['div', []]]],
    ['not a node', [42]],
  ])('draws nothing from a copy holding %s', (_, node) => {
    const snapshot = { ...SCREEN, tree: [['div', []], node] };
    localStorage.setItem(START_SNAPSHOT_KEY, JSON.stringify(snapshot));
    const container = startCard();
    expect(drawStartSnapshot(container, localStorage, SCREEN)).toBe(false);
    expect(container.querySelector('#start-card')).not.toBeNull();
  });

  it('is not taken of what a rebuilt copy would show otherwise', () => {
    const withField = workspace();
    one(withField, 'aside').append(document.createElement('textarea'));
    expect(takeSnapshot(withField, 'user-1')).toBeNull();
    const withHandler = workspace();
    one(withHandler, 'aside').setAttribute('onclick', '');
    expect(takeSnapshot(withHandler, 'user-1')).toBeNull();
  });
});

describe('keeping the start snapshot', () => {
  let atStart: boolean;
  let account: string | null;
  let accountChanged: () => void;
  let stop: () => void;
  let root: HTMLElement;

  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    atStart = true;
    account = 'user-1';
    root = workspace('First note');
    document.body.append(root);
    stop = keepStartSnapshot(root, {
      storage: localStorage,
      account: () => account,
      atStartScreen: () => atStart,
      onAccountChange: (listener) => {
        accountChanged = listener;
        return () => undefined;
      },
    });
  });
  afterEach(() => {
    stop();
    root.remove();
    vi.useRealTimers();
  });

  const settled = async () => {
    await Promise.resolve(); // the mutation records
    vi.advanceTimersByTime(1000);
  };
  const storedTitle = () => {
    const container = startCard();
    drawStartSnapshot(container, localStorage, SCREEN);
    return container.querySelector('.truncate')?.textContent ?? null;
  };
  const rename = (title: string) => {
    one(root, '.truncate').textContent = title;
  };

  it('takes the start screen once the page settles, and again after a change there', async () => {
    await settled();
    expect(storedTitle()).toBe('First note');
    rename('Renamed');
    await settled();
    expect(storedTitle()).toBe('Renamed');
  });

  it('removes the copy when the list changes away from the start screen', async () => {
    await settled();
    atStart = false;
    rename('Renamed with a note open');
    await settled();
    expect(localStorage.getItem(START_SNAPSHOT_KEY)).toBeNull();
    // Closing the note shows the start screen again: the copy is taken anew.
    atStart = true;
    one(root, 'aside').setAttribute('data-list-pane', 'shown');
    await settled();
    expect(storedTitle()).toBe('Renamed with a note open');
  });

  it('removes the copy on sign-out and on a change of account, at once', async () => {
    await settled();
    account = null;
    accountChanged();
    expect(localStorage.getItem(START_SNAPSHOT_KEY)).toBeNull();
    rename('Still on screen');
    await settled();
    expect(localStorage.getItem(START_SNAPSHOT_KEY)).toBeNull();
  });

  it('takes the copy as the page is left', async () => {
    await settled();
    rename('Last second change');
    window.dispatchEvent(new Event('pagehide'));
    expect(storedTitle()).toBe('Last second change');
  });
});
