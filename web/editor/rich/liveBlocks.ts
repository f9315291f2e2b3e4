import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

/** The class of the sections that hold the selection's ends (see editor.css). */
const LIVE_SECTION_CLASS = 'note-live-section';

interface Live {
  from: number;
  to: number;
}

/** The sections holding the selection's ends. */
function liveBlocks(state: EditorState): Live[] {
  const { selection } = state;
  const live: Live[] = [];
  for (const $pos of [selection.$from, selection.$to]) {
    if ($pos.depth < 1) continue;
    const from = $pos.before(1);
    if (!live.some((section) => section.from === from)) live.push({ from, to: $pos.after(1) });
  }
  return live;
}

function decorate(doc: PMNode, live: Live[]): DecorationSet {
  return DecorationSet.create(
    doc,
    live.map(({ from, to }) => Decoration.node(from, to, { class: LIVE_SECTION_CLASS })),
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

// Sections out of view skip their layout (editor.css), and the browser can neither put typed
// text in a block it has not laid out (a typing shortcut makes a new block and the next key would
// land elsewhere) nor move the caret up or down into one (it passes over it to the next line laid
// out). The sections where the selection starts and ends are therefore laid out whole, from the
// very change that creates or enters them; the layout keeps the selection off a section's first
// and last block, so a line up or down from it is in the same section. The view asks for the decorations several times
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
