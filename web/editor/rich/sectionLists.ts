import { commands, Extension, findParentNode, getNodeType } from '@tiptap/core';
import type { NodeType } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';
import { canJoin } from '@tiptap/pm/transform';
import { joiningSections } from './sectionCommands';

// The list toggle tells a range inside some block (a list to convert or lift) from a range of
// top-level blocks (to wrap in a new list) by its depth, which sections make one deeper: over
// top-level blocks from inside a list it lifted, and did nothing. A range over a section's blocks
// is a top-level range; it is wrapped, as the toggle wraps top-level blocks. A selection over
// several sections has them joined first (sectionCommands.ts).

const sameListType = (a: unknown, b: unknown) =>
  (!a || a === '1' ? null : a) === (!b || b === '1' ? null : b);

/** Joins the list around the selection with a list of its type right before or after it. */
function joinNeighbour(tr: Transaction, listType: NodeType, side: 'before' | 'after'): boolean {
  const list = findParentNode((node) => node.type === listType)(tr.selection);
  if (!list) return true;
  const $at = tr.doc.resolve(side === 'before' ? list.pos : list.pos + list.node.nodeSize);
  const neighbour = side === 'before' ? $at.nodeBefore : $at.nodeAfter;
  const joinAt = $at.pos;
  if (neighbour?.type !== list.node.type || !canJoin(tr.doc, joinAt)) return true;
  if (!sameListType(list.node.attrs.type, neighbour.attrs.type)) return true;
  tr.join(joinAt);
  return true;
}

export const SectionLists = Extension.create({
  name: 'sectionLists',
  addCommands() {
    return {
      toggleList: joiningSections(
        (listTypeOrName, itemTypeOrName, keepMarks, attributes = {}) =>
          (props) => {
            const { state, tr, chain, can } = props;
            const { $from, $to } = state.selection;
            const range = $from.blockRange($to);
            if (range?.parent.type.name !== 'section') {
              return commands.toggleList(
                listTypeOrName,
                itemTypeOrName,
                keepMarks,
                attributes,
              )(props);
            }
            const listType = getNodeType(listTypeOrName, state.schema);
            return chain()
              .command(({ commands: inner }) =>
                can().wrapInList(listType, attributes) ? true : inner.clearNodes(),
              )
              .wrapInList(listType, attributes)
              .command(() => joinNeighbour(tr, listType, 'before'))
              .command(() => joinNeighbour(tr, listType, 'after'))
              .run();
          },
      ),
    };
  },
});
