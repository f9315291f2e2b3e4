import type { Node as PMNode } from '@tiptap/pm/model';
import { AllSelection, Selection, SelectionRange } from '@tiptap/pm/state';

/**
 * Everything selected, in a document of one section: from the section's start to its end.
 * The whole document's selection ends outside the section, where commands that wrap blocks (a
 * list, a quote) find one section to wrap instead of the blocks; this one's ends lie in the
 * section, as they lie in the document when there are no sections. Otherwise it is the whole
 * document's selection.
 */
export class WholeSelection extends AllSelection {
  constructor(doc: PMNode) {
    super(doc);
    // The whole document's selection is kept in all but where its ends lie (arrow keys, Enter
    // and the rest treat it as selecting everything).
    const $from = doc.resolve(1);
    const $to = doc.resolve(doc.content.size - 1);
    Object.assign(this, { $anchor: $from, $head: $to, ranges: [new SelectionRange($from, $to)] });
  }

  override toJSON(): { type: string } {
    return { type: 'whole' };
  }

  static fromJSON(doc: PMNode): AllSelection {
    return wholeSelection(doc);
  }

  override map(doc: PMNode): AllSelection {
    return wholeSelection(doc);
  }

  override eq(other: Selection): boolean {
    return other instanceof WholeSelection;
  }

  override getBookmark() {
    return WHOLE_BOOKMARK;
  }
}

Selection.jsonID('whole', WholeSelection);

const WHOLE_BOOKMARK = {
  map() {
    return this;
  },
  resolve: (doc: PMNode) => wholeSelection(doc),
};

/** Everything in `doc` selected: within its section when it has one, else the whole document. */
export function wholeSelection(doc: PMNode): AllSelection {
  return doc.childCount === 1 ? new WholeSelection(doc) : new AllSelection(doc);
}
