import { Extension } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

/** The class of the top-level blocks that hold the selection's ends (see editor.css). */
export const LIVE_BLOCK_CLASS = 'note-live-block';

// Blocks out of view skip their layout (editor.css), and a block the browser has not laid out
// yet cannot take typed text: a typing shortcut makes a new block and the next key would land
// elsewhere. The blocks where the selection starts and ends are therefore always laid out, from
// the very change that creates or enters them.
export const LiveBlocks = Extension.create({
  name: 'liveBlocks',
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('liveBlocks'),
        props: {
          decorations(state) {
            const { doc, selection } = state;
            const decorations: Decoration[] = [];
            for (const index of new Set([selection.$from.index(0), selection.$to.index(0)])) {
              const block = index < doc.childCount ? doc.child(index) : null;
              if (block === null) continue;
              const from = doc.resolve(0).posAtIndex(index);
              decorations.push(
                Decoration.node(from, from + block.nodeSize, { class: LIVE_BLOCK_CLASS }),
              );
            }
            return DecorationSet.create(doc, decorations);
          },
        },
      }),
    ];
  },
});
