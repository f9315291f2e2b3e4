import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

/** The class of the top-level blocks that hold the selection's ends (see editor.css). */
export const LIVE_BLOCK_CLASS = 'note-live-block';

/** The top-level blocks holding the selection's ends: their index and range. */
function liveBlocks(state: EditorState): { from: number; to: number }[] {
  const { doc, selection } = state;
  const blocks: { from: number; to: number }[] = [];
  for (const index of new Set([selection.$from.index(0), selection.$to.index(0)])) {
    if (index >= doc.childCount) continue;
    const from = doc.resolve(0).posAtIndex(index);
    blocks.push({ from, to: from + doc.child(index).nodeSize });
  }
  return blocks;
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

// Blocks out of view skip their layout (editor.css), and a block the browser has not laid out
// yet cannot take typed text: a typing shortcut makes a new block and the next key would land
// elsewhere. The blocks where the selection starts and ends are therefore always laid out, from
// the very change that creates or enters them. The view asks for the decorations several times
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
