// The rich editor in real Chromium: typing shortcuts, keys, images pasted and uploaded, the
// resize handle, and the table menu.
import type { Editor } from '@tiptap/core';
import { act, cleanup, render, waitFor } from '@testing-library/react';
import { page, userEvent } from 'vitest/browser';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import '../assets/app.css';
import { NoteEditor } from './NoteEditor';
import { mountNoteEditor } from './mountNoteEditor';

beforeAll(async () => {
  await page.viewport(1200, 800);
});
afterEach(cleanup);

const mount = mountNoteEditor;

async function typeInto(surface: HTMLElement, text: string) {
  surface.focus();
  await userEvent.keyboard(text);
}

function pasteImages(surface: HTMLElement, names: string[]) {
  const data = new DataTransfer();
  for (const name of names)
    data.items.add(new File([new Uint8Array([137, 80, 78, 71])], name, { type: 'image/png' }));
  // A clipboard event made by a script hides its files, so the transfer is attached as it is.
  const event = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', { value: data });
  surface.dispatchEvent(event);
}

describe('typing shortcuts', () => {
  it.each([
    ['## Title', '## Title'],
    ['> quoted', '> quoted'],
    ['- item', '- item'],
    ['3. third', '3. third'],
    ['[[x] done', '- [x] done'],
    ['**bold** and *it* and ~~gone~~ and `code` ', '**bold** and _it_ and ~~gone~~ and `code`'],
  ])('%j writes %j', async (typed, markdown) => {
    const { surface, last } = mount();
    await typeInto(surface, typed);
    await waitFor(() => expect(last()).toBe(markdown));
  });

  it('Mod-b toggles bold and Mod-z takes it back', async () => {
    const { surface, last } = mount('word');
    surface.focus();
    await userEvent.keyboard('{Control>}a{/Control}{Control>}b{/Control}');
    await waitFor(() => expect(last()).toBe('**word**'));
    await userEvent.keyboard('{Control>}z{/Control}');
    await waitFor(() => expect(last()).toBe('word'));
  });

  it('a document ending in a table gets a paragraph to type into', async () => {
    const { surface } = mount('| a |\n| --- |\n| b |');
    expect(surface.lastElementChild?.lastElementChild?.tagName).toBe('P');
  });
});

describe('images', () => {
  it('two pasted images each take their own uploaded address, whichever finishes first', async () => {
    const pending: ((url: string) => void)[] = [];
    const { surface, last } = mount('', (_file, onSuccess) => pending.push(onSuccess));
    surface.focus();
    act(() => pasteImages(surface, ['a.png', 'b.png']));
    await waitFor(() => expect(surface.querySelectorAll('img')).toHaveLength(2));
    const locals = [...surface.querySelectorAll('img')].map((img) => img.getAttribute('src'));
    expect(locals.every((src) => src?.startsWith('blob:'))).toBe(true);
    expect(last()).toBe('');
    act(() => pending[1]?.('https://x.test/second.png'));
    act(() => pending[0]?.('https://x.test/first.png'));
    await waitFor(() =>
      expect(last()).toBe('![](https://x.test/first.png)\n\n![](https://x.test/second.png)'),
    );
  });

  it('a failed upload takes the picture out', async () => {
    let fail: () => void = () => undefined;
    const { surface } = mount('', (_file, _ok, onFailure) => (fail = onFailure));
    surface.focus();
    act(() => pasteImages(surface, ['a.png']));
    await waitFor(() => expect(surface.querySelectorAll('img')).toHaveLength(1));
    act(() => fail());
    expect(surface.querySelectorAll('img')).toHaveLength(0);
  });

  it('undo right after an upload brings back the local picture, left out of the Markdown', async () => {
    let done: (url: string) => void = () => undefined;
    const { surface, last } = mount('text', (_file, onSuccess) => (done = onSuccess));
    surface.focus();
    act(() => pasteImages(surface, ['a.png']));
    await waitFor(() => expect(surface.querySelectorAll('img')).toHaveLength(1));
    act(() => done('https://x.test/up.png'));
    await waitFor(() => expect(last()).toContain('![](https://x.test/up.png)'));
    await userEvent.keyboard('{Control>}z{/Control}');
    await waitFor(() =>
      expect(surface.querySelector('img')?.getAttribute('src')).toMatch(/^blob:/),
    );
    await waitFor(() => expect(last()).toBe('text'));
  });

  it('resizing below 64 pixels stops at 64, and a width set while uploading is kept', async () => {
    let done: (url: string) => void = () => undefined;
    const { surface, last } = mount('', (_file, onSuccess) => (done = onSuccess));
    surface.focus();
    act(() => pasteImages(surface, ['a.png']));
    await waitFor(() => expect(surface.querySelector('.note-image-handle')).not.toBeNull());
    const handle = surface.querySelector('.note-image-handle') as HTMLElement;
    const box = handle.getBoundingClientRect();
    const at = { clientX: box.x + 4, clientY: box.y + 4, button: 0, pointerId: 1 };
    act(() => {
      handle.dispatchEvent(new PointerEvent('pointerdown', { ...at, bubbles: true }));
      handle.dispatchEvent(
        new PointerEvent('pointermove', { ...at, clientX: at.clientX - 500, bubbles: true }),
      );
      handle.dispatchEvent(
        new PointerEvent('pointerup', { ...at, clientX: at.clientX - 500, bubbles: true }),
      );
    });
    await waitFor(() => expect(surface.querySelector('img')?.style.width).toBe('64px'));
    act(() => done('https://x.test/up.png'));
    await waitFor(() => expect(last()).toBe('![](https://x.test/up.png#w=64)'));
  });
});

describe('table menu', () => {
  it('"Delete row" is disabled in the header row and enabled in a body row', async () => {
    const { surface, container } = mount('| h |\n| --- |\n| b |');
    const cells = surface.querySelectorAll('th p, td p');
    const openMenu = async (cell: Element) => {
      await userEvent.click(cell);
      const table = container.querySelector('button[aria-label="Table"]') as HTMLElement;
      await userEvent.click(table);
      return [...container.querySelectorAll('[role="menuitem"]')].find(
        (item) => item.textContent === 'Delete row',
      ) as HTMLButtonElement;
    };
    expect((await openMenu(cells[0] as Element)).disabled).toBe(true);
    await userEvent.keyboard('{Escape}');
    (container.querySelector('button[aria-label="Dismiss"]') as HTMLElement | null)?.click();
    expect((await openMenu(cells[1] as Element)).disabled).toBe(false);
  });
});

describe('writing after changes', () => {
  // A change is written once it is on screen; whatever may read the text next gets it first.
  it.each([
    ['the editor loses focus', (surface: HTMLElement) => surface.blur()],
    ['the page is hidden', () => window.dispatchEvent(new Event('pagehide'))],
    [
      'a shortcut is pressed',
      () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true })),
    ],
    ['the editor goes away', () => cleanup()],
  ])('a change waiting to be written is reported at once when %s', async (_when, leave) => {
    const { surface, editor, changes } = mount('note');
    surface.focus();
    // A command changes the document at once. The note's text starts at 2 (inside its section
    // and its paragraph).
    editor.commands.insertContentAt(2, '!');
    expect(changes).toEqual([]);
    leave(surface);
    expect(changes).toEqual(['!note']);
  });
});

describe('moving the caret', () => {
  const paragraphs = Array.from({ length: 200 }, (_, index) => `p${index}`).join('\n\n');
  const startOf = (editor: Editor, text: string) => {
    let found = -1;
    editor.state.doc.descendants((node, pos) => {
      if (node.type.name === 'paragraph' && node.textContent === text) found = pos + 1;
      return found < 0;
    });
    return found;
  };

  // Blocks out of view are not laid out, and the browser moves the caret only through lines it
  // has laid out: with the caret scrolled away, a line down went to the end of the note.
  it.each([
    ['{ArrowDown}', 'p151', 'p151'],
    ['{ArrowUp}', 'p149', 'p149'],
    ['{Shift>}{ArrowDown}{/Shift}', 'p151', 'p150'],
  ])('%s from a caret out of view goes one line', async (keys, lands, selectedFrom) => {
    const { surface, editor } = mount(paragraphs);
    surface.focus();
    editor.commands.setTextSelection(startOf(editor, 'p150'));
    await userEvent.keyboard(keys);
    const { $from, $head } = editor.state.selection;
    expect([$head.parent.textContent, $from.parent.textContent]).toEqual([lands, selectedFrom]);
  });
});

describe('clipboard', () => {
  it('text pasted from outside is read as Markdown where the caret is', async () => {
    const { surface, last } = mount('one');
    surface.focus();
    await userEvent.keyboard('{End}');
    const clipboardData = new DataTransfer();
    clipboardData.setData('text/plain', ' **two** and [three](https://example.com)\n\n- four');
    // A clipboard event made by a script is given its data as it is.
    const paste = new Event('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(paste, 'clipboardData', { value: clipboardData });
    surface.dispatchEvent(paste);
    await waitFor(() =>
      expect(last()).toBe('one **two** and [three](https://example.com)\n\n- four'),
    );
  });
});

describe('loading and links', () => {
  it('a new value from outside replaces the document without reporting it', async () => {
    const changes: string[] = [];
    const props = {
      onChange: (md: string) => changes.push(md),
      onUploadImage: vi.fn(),
      placeholder: 'Text',
    };
    const { container, rerender } = render(<NoteEditor value="one" {...props} />);
    rerender(<NoteEditor value="**two**" {...props} />);
    await waitFor(() => expect(container.querySelector('strong')?.textContent).toBe('two'));
    expect(changes).toEqual([]);
  });

  it('its own text coming back after a newer one was reported replaces nothing', async () => {
    const changes: string[] = [];
    const props = {
      onChange: (md: string) => changes.push(md),
      onUploadImage: vi.fn(),
      placeholder: 'Text',
    };
    const { container, rerender } = render(<NoteEditor value="one" {...props} />);
    const surface = container.querySelector('[role="textbox"]') as HTMLElement;
    const { editor } = surface as HTMLElement & { editor: Editor };
    // A shortcut writes what waits at once.
    const write = () =>
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true }));
    // The text starts at 2 (inside its section and its paragraph).
    editor.commands.insertContentAt(5, ' two');
    write();
    editor.commands.insertContentAt(9, ' three');
    write();
    expect(changes).toEqual(['one two', 'one two three']);
    // The screen renders with each reported text in turn, the first after the second was made.
    rerender(<NoteEditor value="one two" {...props} />);
    expect(surface.textContent).toBe('one two three');
    rerender(<NoteEditor value="one two three" {...props} />);
    expect(surface.textContent).toBe('one two three');
    rerender(<NoteEditor value="**other**" {...props} />);
    await waitFor(() => expect(container.querySelector('strong')?.textContent).toBe('other'));
    expect(changes).toHaveLength(2);
  });

  it('a link target with a script scheme changes nothing', async () => {
    const { surface, container, last } = mount('word');
    surface.focus();
    await userEvent.keyboard('{Control>}a{/Control}');
    const ask = vi.spyOn(window, 'prompt').mockReturnValue('javascript:alert(1)');
    await userEvent.click(container.querySelector('button[aria-label="Link"]') as HTMLElement);
    expect(ask).toHaveBeenCalled();
    expect(surface.querySelector('a')).toBeNull();
    ask.mockReturnValue('https://example.com');
    await userEvent.click(container.querySelector('button[aria-label="Link"]') as HTMLElement);
    await waitFor(() => expect(last()).toBe('[word](https://example.com)'));
    ask.mockRestore();
  });
});
