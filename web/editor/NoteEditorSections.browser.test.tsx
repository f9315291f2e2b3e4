// The rich editor's sections in real Chromium: blocks at a section's edge behave as anywhere
// else, and laying the sections out is never an edit.
import type { Editor } from '@tiptap/core';
import { cleanup, waitFor } from '@testing-library/react';
import { page, userEvent } from 'vitest/browser';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import '../assets/app.css';
import { mountNoteEditor } from './mountNoteEditor';
import { MAX_BLOCKS } from './rich/sectionLayout';
import { SECTION_BLOCKS } from './rich/sections';

beforeAll(async () => {
  await page.viewport(1200, 800);
});
afterEach(cleanup);

/** A note of `count` paragraphs "p0", "p1"...: several sections. */
const paragraphs = (count: number) => Array.from({ length: count }, (_, index) => `p${index}`);
const NOTE = paragraphs(SECTION_BLOCKS * 2 + 6);
const EDGE = SECTION_BLOCKS; // the first block of the second section

function mount(value = NOTE.join('\n\n')) {
  const mounted = mountNoteEditor(value);
  mounted.surface.focus();
  return mounted;
}

/** The position at the start (or end) of paragraph `index`'s text. */
function at(editor: Editor, index: number, side: 'start' | 'end' = 'start'): number {
  let found = -1;
  editor.state.doc.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.type.name === 'paragraph' && node.textContent === `p${index}`) {
      found = side === 'start' ? pos + 1 : pos + node.nodeSize - 1;
    }
    return node.type.name !== 'paragraph';
  });
  if (found < 0) throw new Error(`no paragraph p${index}`);
  return found;
}

/** The note's text with paragraphs `from`..`to` replaced by `lines`. */
function noteWith(from: number, to: number, lines: string[], separator = '\n\n'): string {
  return [NOTE.slice(0, from).join('\n\n'), lines.join(separator), NOTE.slice(to + 1).join('\n\n')]
    .filter((part) => part !== '')
    .join('\n\n');
}

/** Pastes `text` as the clipboard's only data (a clipboard event made by a script is given it as it is). */
function pasteText(surface: HTMLElement, text: string) {
  const clipboardData = new DataTransfer();
  clipboardData.setData('text/plain', text);
  const paste = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(paste, 'clipboardData', { value: clipboardData });
  surface.dispatchEvent(paste);
}

const sectionCount = (surface: HTMLElement) =>
  surface.querySelectorAll(':scope > .note-section').length;

describe('blocks at a section edge', () => {
  it.each([
    ['Backspace at the start of a section first block', EDGE, 'start', '{Backspace}'],
    ['Delete at the end of a section last block', EDGE - 1, 'end', '{Delete}'],
  ] as const)(
    '%s joins the two blocks in one press, and undo parts them',
    async (_name, index, side, key) => {
      const { surface, editor, last } = mount();
      expect(sectionCount(surface)).toBe(3);
      editor.commands.setTextSelection(at(editor, index, side));
      await userEvent.keyboard(key);
      await waitFor(() => expect(last()).toBe(noteWith(EDGE - 1, EDGE, [`p${EDGE - 1}p${EDGE}`])));
      await userEvent.keyboard('{Control>}z{/Control}');
      await waitFor(() => expect(last()).toBe(NOTE.join('\n\n')));
      await userEvent.keyboard('{Control>}{Shift>}z{/Shift}{/Control}');
      await waitFor(() => expect(last()).toBe(noteWith(EDGE - 1, EDGE, [`p${EDGE - 1}p${EDGE}`])));
    },
  );

  it.each([
    ['a bullet list', '{Control>}{Shift>}8{/Shift}{/Control}', (line: string) => `- ${line}`, '\n'],
    ['a heading', '{Control>}{Alt>}2{/Alt}{/Control}', (line: string) => `## ${line}`, '\n\n'],
  ])(
    '%s over a selection across sections takes every block in it, and undo takes it back',
    async (_name, keys, form, separator) => {
      const { editor, last } = mount();
      const [from, to] = [EDGE - 2, EDGE + 1];
      editor.commands.setTextSelection({ from: at(editor, from), to: at(editor, to, 'end') });
      await userEvent.keyboard(keys);
      const lines = NOTE.slice(from, to + 1).map(form);
      await waitFor(() => expect(last()).toBe(noteWith(from, to, lines, separator)));
      await userEvent.keyboard('{Control>}z{/Control}');
      await waitFor(() => expect(last()).toBe(NOTE.join('\n\n')));
    },
  );

  it('typing at section edges and around writes what the same typing does without them', async () => {
    const { editor, last } = mount();
    for (const [index, side] of [
      [EDGE, 'start'],
      [EDGE - 1, 'end'],
      [3, 'end'],
      [EDGE * 2, 'start'],
    ] as const) {
      editor.commands.setTextSelection(at(editor, index, side));
      await userEvent.keyboard('x');
    }
    const expected = NOTE.map((line, index) =>
      index === EDGE || index === EDGE * 2
        ? `x${line}`
        : index === EDGE - 1 || index === 3
          ? `${line}x`
          : line,
    );
    await waitFor(() => expect(last()).toBe(expected.join('\n\n')));
    // Enter at a section's edge makes a paragraph there, as anywhere.
    editor.commands.setTextSelection(at(editor, EDGE * 2 - 1, 'end'));
    await userEvent.keyboard('{Enter}y');
    expected.splice(EDGE * 2, 0, 'y');
    await waitFor(() => expect(last()).toBe(expected.join('\n\n')));
  });
});

describe('the caret moved by the browser', () => {
  // The caret far from the view: the blocks around it are not in view, and a block that skipped
  // its layout has no lines for the browser to move the caret to.
  const FAR = SECTION_BLOCKS * 2 + 2;
  const NOTE_LONG = paragraphs(FAR + SECTION_BLOCKS * 2);

  it.each([
    ['ArrowDown', '{ArrowDown}', FAR + 1, true],
    ['Shift+ArrowDown', '{Shift>}{ArrowDown}{/Shift}', FAR + 1, false],
    ['ArrowUp', '{ArrowUp}', FAR - 1, true],
    ['Shift+ArrowUp', '{Shift>}{ArrowUp}{/Shift}', FAR - 1, false],
  ] as const)(
    '%s from a caret scrolled out of view goes one line, to the next block',
    async (_name, keys, target, collapsed) => {
      const { surface, editor } = mount(NOTE_LONG.join('\n\n'));
      for (const index of [FAR, FAR - SECTION_BLOCKS / 2, FAR + SECTION_BLOCKS / 2 - 1]) {
        editor.commands.setTextSelection(at(editor, index));
        surface.scrollIntoView();
        const expected = target + index - FAR;
        await userEvent.keyboard(keys);
        const { $head, empty } = editor.state.selection;
        expect([$head.parent.textContent, $head.parentOffset]).toEqual([`p${expected}`, 0]);
        expect(empty).toBe(collapsed);
      }
    },
  );

  it('Shift+ArrowDown and Backspace from a caret out of view take one block break only', async () => {
    const { surface, editor, last } = mount(NOTE_LONG.join('\n\n'));
    editor.commands.setTextSelection(at(editor, FAR));
    surface.scrollIntoView();
    await userEvent.keyboard('{Shift>}{ArrowDown}{/Shift}{Backspace}');
    const expected = [...NOTE_LONG.slice(0, FAR), ...NOTE_LONG.slice(FAR + 1)];
    await waitFor(() => expect(last()).toBe(expected.join('\n\n')));
  });
});

describe('a selection over several sections', () => {
  const SELECT_ALL = '{Control>}a{/Control}';
  it.each([
    [
      'a bullet list',
      '{Control>}{Shift>}8{/Shift}{/Control}',
      NOTE.map((line) => `- ${line}`).join('\n'),
    ],
    [
      'a quote',
      '{Control>}{Shift>}b{/Shift}{/Control}',
      NOTE.map((line) => `> ${line}`).join('\n>\n'),
    ],
    ['a letter typed', 'x', 'x'],
  ])(
    'everything selected, then %s, is what it is without sections; undo gives the note back',
    async (_name, keys, expected) => {
      const { editor, last } = mount();
      editor.commands.setTextSelection(at(editor, 5));
      await userEvent.keyboard(`${SELECT_ALL}${keys}`);
      await waitFor(() => expect(last()).toBe(expected));
      await userEvent.keyboard('{Control>}z{/Control}');
      await waitFor(() => expect(last()).toBe(NOTE.join('\n\n')));
    },
  );

  // A long paste is cut into sections, and joining them again lies beside the pasted text.
  it('a quote over everything just after a long cut and paste is an undo step of its own', async () => {
    const note = paragraphs(100)
      .map((line, index) => (index % 7 === 3 ? `- ${line}\n- more` : line))
      .join('\n\n');
    const { surface, editor, last } = mount(note);
    const textblocks: { start: number; end: number }[] = [];
    editor.state.doc.descendants((node, pos) => {
      if (node.isTextblock) textblocks.push({ start: pos + 1, end: pos + node.nodeSize - 1 });
      return !node.isTextblock;
    });
    const [from, to] = [textblocks[33], textblocks[111]];
    editor.commands.setTextSelection({ from: from?.start ?? 0, to: to?.end ?? 0 });
    await userEvent.keyboard('{Control>}x{/Control}{ArrowDown}{Control>}v{/Control}');
    // Leaving the editor writes what waits.
    surface.blur();
    const pasted = last();
    surface.focus();
    await userEvent.keyboard('{Control>}a{/Control}{Control>}{Shift>}b{/Shift}{/Control}');
    await waitFor(() => expect(last().startsWith('> p0')).toBe(true));
    await userEvent.keyboard('{Control>}z{/Control}');
    await waitFor(() => expect(last()).toBe(pasted));
  });

  // A deletion from the very start of a list into a code block further on takes the list and
  // keeps the rest of the code block, as it does when both lie in one section.
  it.each([
    ['Backspace', '{Backspace}', '```\nde\n```\n\nend'],
    ['Enter', '{Enter}', '```\n\n```\n\n```\nde\n```\n\nend'],
  ])('%s over it edits it as one range', async (_name, key, expected) => {
    const note = ['- a\n- b', ...NOTE, '```\ncode\n```', 'end'].join('\n\n');
    const { editor, last } = mount(note);
    let code = -1;
    editor.state.doc.descendants((node, pos) => {
      if (node.type.name === 'codeBlock') code = pos + 3;
      return code < 0;
    });
    let start = -1;
    editor.state.doc.descendants((node, pos) => {
      if (start < 0 && node.textContent === 'a' && node.isTextblock) start = pos + 1;
      return start < 0;
    });
    editor.commands.setTextSelection({ from: start, to: code });
    expect(editor.state.selection.$from.index(0)).toBeLessThan(editor.state.selection.$to.index(0));
    await userEvent.keyboard(key);
    await waitFor(() => expect(last()).toBe(expected));
  });

  // Without sections the editor let Enter go unanswered here: the deletion emptied the whole
  // document and the split after it found no block. Enter replaces the selection, as a letter
  // typed over it does (the list's first item stays, emptied, and is split).
  it('Enter over everything from the start of a list replaces it with empty items', async () => {
    const note = ['- a\n- b', ...NOTE].join('\n\n');
    const { editor, last } = mount(note);
    editor.commands.setTextSelection({ from: 4, to: editor.state.doc.content.size - 2 });
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(last()).toBe('-'));
    await userEvent.keyboard('{Control>}z{/Control}');
    await waitFor(() => expect(last()).toBe(note));
  });

  it.each([
    ['ArrowUp puts a paragraph before it', '{ArrowUp}', ['paragraph', 'codeBlock', 'paragraph']],
    ['Backspace turns it into a paragraph', '{Backspace}', ['paragraph', 'paragraph']],
  ])('at the start of a code block opening the note, %s', async (_name, key, expected) => {
    const { editor } = mount('```\ncode\n```\n\nend');
    editor.commands.setTextSelection(2);
    await userEvent.keyboard(key);
    const blocks: string[] = [];
    editor.state.doc.forEach((section) => section.forEach((block) => blocks.push(block.type.name)));
    expect(blocks).toEqual(expected);
  });
});

describe('undo after the sections were cut', () => {
  // Lifting a long list out into paragraphs makes one long section, cut up around the next
  // caret; putting the list back reaches over the cuts.
  it('everything selected made paragraphs, a caret elsewhere, and undo gives the list back', async () => {
    const note = paragraphs(150)
      .map((line) => `- ${line}`)
      .join('\n');
    const { surface, editor, last } = mount(note);
    await userEvent.keyboard('{Control>}a{/Control}{Control>}{Alt>}0{/Alt}{/Control}');
    await waitFor(() => expect(last()).toBe(paragraphs(150).join('\n\n')));
    editor.commands.setTextSelection(at(editor, 100));
    await waitFor(() => expect(sectionCount(surface)).toBeGreaterThan(2));
    await userEvent.keyboard('{Control>}z{/Control}');
    await waitFor(() => expect(last()).toBe(note));
  });
});

describe('deleting everything', () => {
  it.each([
    ['a quote', '> q\n\nmid\n\nend'],
    ['a task list', '- [ ] t\n\nend'],
    ['a bullet list', '- a\n- b\n\nend'],
    ['a code block', '```\nc\n```\n\nend'],
    ['a heading', '# h\n\nend'],
  ])('from %s at the start to the end leaves one empty paragraph', async (_name, note) => {
    const { editor, last } = mount(note);
    const textblocks: { start: number; end: number }[] = [];
    editor.state.doc.descendants((node, pos) => {
      if (node.isTextblock) textblocks.push({ start: pos + 1, end: pos + node.nodeSize - 1 });
      return !node.isTextblock;
    });
    editor.commands.setTextSelection({
      from: textblocks[0]?.start ?? 0,
      to: textblocks.at(-1)?.end ?? 0,
    });
    await userEvent.keyboard('{Backspace}');
    await waitFor(() => expect(last()).toBe(''));
    const blocks: string[] = [];
    editor.state.doc.descendants((node) => {
      if (node.isBlock && node.type.name !== 'section') blocks.push(node.type.name);
      return node.type.name === 'section';
    });
    expect(blocks).toEqual(['paragraph']);
  });
});

describe('undo over laid-out sections', () => {
  /** A small fixed pseudo-random sequence, so that a failing case can be run again. */
  function sequence(seed: number) {
    let state = seed;
    return () => {
      state = (state * 1664525 + 1013904223) >>> 0;
      return state / 2 ** 32;
    };
  }
  const KEYS = ['x', '{Enter}', '{Backspace}', '{Delete}', '{Backspace}{Backspace}', '{Tab}'];
  const LIST = '{Control>}{Shift>}8{/Shift}{/Control}';

  it.each([1, 2, 3, 4, 5])(
    'edits at random places, edges and lists among them, undo to the start and redo to the end (%i)',
    async (seed) => {
      const note = paragraphs(100)
        .map((line, index) => (index % 7 === 3 ? `- ${line}\n- more` : line))
        .join('\n\n');
      const { surface, editor, last } = mount(note);
      const random = sequence(seed);
      const pick = <T,>(list: readonly T[]) => list[Math.floor(random() * list.length)] as T;
      for (let step = 0; step < 50; step++) {
        const blocks: { start: number; end: number }[] = [];
        editor.state.doc.descendants((node, pos) => {
          if (node.isTextblock) blocks.push({ start: pos + 1, end: pos + node.nodeSize - 1 });
          return !node.isTextblock;
        });
        const [a, b] = [pick(blocks), pick(blocks)];
        if (random() < 0.7) editor.commands.setTextSelection(random() < 0.5 ? a.start : a.end);
        else
          editor.commands.setTextSelection({
            from: Math.min(a.start, b.start),
            to: Math.max(a.end, b.end),
          });
        await userEvent.keyboard(random() < 0.1 ? LIST : pick(KEYS));
      }
      // Leaving the editor writes what waits.
      const written = () => {
        surface.focus();
        surface.blur();
        return last();
      };
      const edited = written();
      while (editor.can().undo()) editor.commands.undo();
      expect(written()).toBe(note);
      while (editor.can().redo()) editor.commands.redo();
      expect(written()).toBe(edited);
    },
  );
});

describe('laying out sections', () => {
  it('laying out around the caret, and selecting everything, are reported as no change', async () => {
    const { surface, editor, changes } = mount();
    editor.commands.setTextSelection(at(editor, EDGE));
    await waitFor(() => expect(sectionCount(surface)).toBe(2));
    const paragraphsShown = () => [...surface.querySelectorAll('p')];
    const shown = paragraphsShown();
    await userEvent.keyboard('{ArrowDown}{ArrowDown}{Control>}a{/Control}');
    // Selecting everything leaves every block's element where it was: nothing is made again.
    expect(editor.state.selection.from).toBe(0);
    expect(paragraphsShown().every((element, index) => element === shown[index])).toBe(true);
    await userEvent.keyboard('{ArrowUp}');
    // Blurring writes whatever waits.
    surface.blur();
    expect(changes).toEqual([]);
    // Nothing laid out is undone: the first undo step is still none.
    surface.focus();
    await userEvent.keyboard('{Control>}z{/Control}');
    surface.blur();
    expect(changes).toEqual([]);
  });

  it('a burst of typing that makes its section too long is cut away and undone in one step', async () => {
    const { surface, editor, last } = mount();
    editor.commands.setTextSelection(at(editor, EDGE + 10, 'end'));
    await userEvent.keyboard('{Enter}n'.repeat(SECTION_BLOCKS + 4));
    const sizes = () =>
      [...surface.querySelectorAll(':scope > .note-section')].map(
        (section) => section.childElementCount,
      );
    await waitFor(() => expect(Math.max(...sizes())).toBeLessThanOrEqual(MAX_BLOCKS));
    expect(sizes().reduce((sum, size) => sum + size)).toBe(NOTE.length + SECTION_BLOCKS + 4);
    await waitFor(() =>
      expect(last().split('\n\n')).toHaveLength(NOTE.length + SECTION_BLOCKS + 4),
    );
    await userEvent.keyboard('{Control>}z{/Control}');
    await waitFor(() => expect(last()).toBe(NOTE.join('\n\n')));
  });

  it('a long pasted text lands in place and its section is cut around the caret', async () => {
    const { surface, editor, last } = mount();
    editor.commands.setTextSelection(at(editor, 10, 'end'));
    const pasted = paragraphs(150).map((line) => `q${line}`);
    pasteText(surface, pasted.join('\n\n'));
    // The first pasted paragraph joins the one at the caret.
    const [first, ...rest] = pasted;
    const expected = [...NOTE.slice(0, 10), `p10${first}`, ...rest, ...NOTE.slice(11)];
    await waitFor(() => expect(last()).toBe(expected.join('\n\n')));
    const sizes = [...surface.querySelectorAll(':scope > .note-section')].map(
      (section) => section.childElementCount,
    );
    expect(Math.max(...sizes)).toBeLessThanOrEqual(MAX_BLOCKS);
  });

  it('everything copied holds the blocks as Markdown, without sections', async () => {
    const { surface, editor } = mount();
    editor.commands.setTextSelection(at(editor, 5));
    await userEvent.keyboard('{Control>}a{/Control}');
    const clipboardData = new DataTransfer();
    surface.dispatchEvent(
      new ClipboardEvent('copy', { clipboardData, bubbles: true, cancelable: true }),
    );
    expect(clipboardData.getData('text/plain')).toBe(NOTE.join('\n\n'));
    expect(clipboardData.getData('text/html')).not.toContain('note-section');
    expect(clipboardData.getData('text/html')).toContain(`<p>p${NOTE.length - 1}</p>`);
  });

  it.each([
    [
      'a bullet list',
      '{Control>}{Shift>}8{/Shift}{/Control}',
      (all: string[]) => all.map((line) => `- ${line}`).join('\n'),
    ],
    [
      'a quote',
      '{Control>}{Shift>}b{/Shift}{/Control}',
      (all: string[]) => all.map((line) => `> ${line}`).join('\n>\n'),
    ],
    [
      'a heading',
      '{Control>}{Alt>}2{/Alt}{/Control}',
      (all: string[]) => all.map((line) => `## ${line}`).join('\n\n'),
    ],
  ])('%s over everything selected takes every block', async (_name, keys, written) => {
    for (const note of [['a', 'b', 'c'], NOTE]) {
      const { surface, last } = mount(note.join('\n\n'));
      await userEvent.keyboard(`{Control>}a{/Control}${keys}`);
      await waitFor(() => expect(last()).toBe(written(note)));
      surface.blur();
      cleanup();
    }
  });

  it('everything selected and typed over leaves one paragraph', async () => {
    const { editor, last } = mount();
    editor.commands.setTextSelection(at(editor, 5));
    await userEvent.keyboard('{Control>}a{/Control}z');
    await waitFor(() => expect(last()).toBe('z'));
    expect(editor.state.doc.childCount).toBe(1);
  });
});
