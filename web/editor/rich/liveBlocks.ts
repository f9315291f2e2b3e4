import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

/** The class of the top-level blocks that hold the selection's ends (see editor.css). */
export const LIVE_BLOCK_CLASS = 'note-live-block';
/** The class of the sections that hold the selection's ends. */
const LIVE_SECTION_CLASS = 'note-live-section';

interface Live {
  from: number;
  to: number;
  className: string;
}

/** The sections holding the selection's ends, and the blocks in them that do. */
function liveBlocks(state: EditorState): Live[] {
  const { selection } = state;
  const live: Live[] = [];
  const seen = new Set<number>();
  const add = (from: number, to: number, className: string) => {
    if (seen.has(from)) return;
    seen.add(from);
    live.push({ from, to, className });
  };
  for (const $pos of [selection.$from, selection.$to]) {
    if ($pos.depth >= 1) add($pos.before(1), $pos.after(1), LIVE_SECTION_CLASS);
    if ($pos.depth >= 2) add($pos.before(2), $pos.after(2), LIVE_BLOCK_CLASS);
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

// Sections out of view, and the blocks of the sections in view, skip their layout (editor.css),
// and a block the browser has not laid out yet cannot take typed text: a typing shortcut makes a
// new block and the next key would land elsewhere. The sections and blocks where the selection
// starts and ends are therefore always laid out, from the very change that creates or enters
// them. The view asks for the decorations several times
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
