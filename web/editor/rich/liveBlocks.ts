import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

/** The class of the top-level blocks around the selection's ends (see editor.css). */
export const LIVE_BLOCK_CLASS = 'note-live-block';

/**
 * How many blocks before and after a selection's end are laid out with it: a line up or down
 * from a block lies in the next block at most, and the decorations follow the selection before
 * the browser handles the next key (ProseMirror reads the selection in at the key's press).
 */
const NEAR_BLOCKS = 2;

/** The top-level blocks holding the selection's ends and those around them: their ranges. */
function liveBlocks(state: EditorState): { from: number; to: number }[] {
  const { doc, selection } = state;
  const indices = new Set<number>();
  for (const end of [selection.$from.index(0), selection.$to.index(0)]) {
    for (let index = end - NEAR_BLOCKS; index <= end + NEAR_BLOCKS; index++) {
      if (index >= 0 && index < doc.childCount) indices.add(index);
    }
  }
  const top = doc.resolve(0);
  return [...indices]
    .sort((a, b) => a - b)
    .map((index) => {
      const from = top.posAtIndex(index);
      return { from, to: from + doc.child(index).nodeSize };
    });
}

function decorate(doc: PMNode, blocks: { from: number; to: number }[]): DecorationSet {
  return DecorationSet.create(
    doc,
    blocks.map(({ from, to }) => Decoration.node(from, to, { class: LIVE_BLOCK_CLASS })),
  );
}

/** Whether `set` marks exactly `blocks`. */
function marks(set: DecorationSet, blocks: { from: number; to: number }[]): boolean {
  const found = set.find();
  return (
    found.length === blocks.length &&
    blocks.every(({ from, to }) => found.some((deco) => deco.from === from && deco.to === to))
  );
}

// Blocks out of view skip their layout (editor.css), and the browser can neither put typed text
// in a block it has not laid out (a typing shortcut makes a new block and the next key would land
// elsewhere) nor move the caret up or down into one: it passes over every block not laid out to
// the next line that is, so with the caret scrolled out of view a line down went to the end of
// the note, and a selection stretched a line reached over dozens of blocks. The blocks where the
// selection starts and ends, and those around them, are therefore always laid out, from the very
// change that creates or enters them. The view asks for the decorations several times
// a change; they are kept in the plugin's state and, while typing stays in the same blocks,
// mapped through the change rather than built again over the whole document.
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
