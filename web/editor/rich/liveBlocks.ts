import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

/** The class of the sections that hold the selection's ends (see editor.css). */
const LIVE_SECTION_CLASS = 'note-live-section';
/** The class of the blocks around the selection's ends (see editor.css). */
const LIVE_BLOCK_CLASS = 'note-live-block';
/**
 * How many blocks before and after a selection's end are laid out with it: a line up or down
 * from a block lies in the next block at most, and the decorations follow the selection before
 * the browser handles the next key (ProseMirror reads the selection in at the key's press).
 */
const NEAR_BLOCKS = 2;

interface Live {
  from: number;
  to: number;
  className: string;
}

/** The sections holding the selection's ends, and the blocks in them around the ends. */
function liveBlocks(state: EditorState): Live[] {
  const { selection } = state;
  const live: Live[] = [];
  const add = (from: number, to: number, className: string) => {
    if (!live.some((mark) => mark.from === from)) live.push({ from, to, className });
  };
  for (const $pos of [selection.$from, selection.$to]) {
    if ($pos.depth < 1) continue;
    const section = $pos.node(1);
    const start = $pos.before(1);
    add(start, $pos.after(1), LIVE_SECTION_CLASS);
    const at = $pos.depth >= 2 ? $pos.index(1) : Math.min($pos.index(1), section.childCount - 1);
    let pos = start + 1;
    for (let index = 0; index <= at + NEAR_BLOCKS && index < section.childCount; index++) {
      const size = section.child(index).nodeSize;
      if (index >= at - NEAR_BLOCKS) add(pos, pos + size, LIVE_BLOCK_CLASS);
      pos += size;
    }
  }
  return live;
}

function decorate(doc: PMNode, live: Live[]): DecorationSet {
  return DecorationSet.create(
    doc,
    live.map(({ from, to, className }) => Decoration.node(from, to, { class: className })),
  );
}

/** Whether `set` marks exactly `live`. */
function marks(set: DecorationSet, live: Live[]): boolean {
  const found = set.find();
  return (
    found.length === live.length &&
    live.every(({ from, to }) => found.some((deco) => deco.from === from && deco.to === to))
  );
}

// Sections out of view, and the blocks out of view in the sections in view, skip their layout
// (editor.css), and the browser can neither put typed text in a block it has not laid out (a
// typing shortcut makes a new block and the next key would land elsewhere) nor move the caret up
// or down into one (it passes over it to the next line laid out). The sections where the
// selection starts and ends, and the blocks around its ends, are therefore always laid out, from
// the very change that creates or enters them; the section layout keeps the selection off a
// section's first and last block, so the blocks a line away are in the same section. The view
// asks for the decorations several times a change; they are kept in the plugin's state and,
// while typing stays in the same blocks, mapped through the change rather than built again over
// the whole document.
export const LiveBlocks = Extension.create({
  name: 'liveBlocks',
  addProseMirrorPlugins() {
    const key = new PluginKey<DecorationSet>('liveBlocks');
    return [
      new Plugin<DecorationSet>({
        key,
        state: {
          init: (_config, state) => decorate(state.doc, liveBlocks(state)),
          apply(tr, previous, _old, state) {
            if (!tr.docChanged && !tr.selectionSet) return previous;
            const blocks = liveBlocks(state);
            const mapped = tr.docChanged ? previous.map(tr.mapping, tr.doc) : previous;
            return marks(mapped, blocks) ? mapped : decorate(state.doc, blocks);
          },
        },
        props: {
          decorations: (state) => key.getState(state),
        },
      }),
    ];
  },
});
