import { Slice, type Node as PMNode } from '@tiptap/pm/model';
import { AllSelection, Selection, type Transaction } from '@tiptap/pm/state';

/**
 * Everything selected, in a document of one section: from the section's start to its end.
 * The whole document's selection ends outside the section, where commands that wrap blocks (a
 * list, a quote) find one section to wrap instead of the blocks; this one's ends lie in the
 * section, as they lie in the document when there are no sections. Otherwise it behaves as the
 * whole document's selection.
 */
export class WholeSelection extends Selection {
  constructor(doc: PMNode) {
    super(doc.resolve(1), doc.resolve(doc.content.size - 1));
  }

  override replace(tr: Transaction, content = Slice.empty): void {
    if (content !== Slice.empty) {
      super.replace(tr, content);
      return;
    }
    tr.delete(0, tr.doc.content.size);
    const start = Selection.atStart(tr.doc);
    if (!start.eq(tr.selection)) tr.setSelection(start);
  }

  override toJSON(): { type: string } {
    return { type: 'whole' };
  }

  static fromJSON(doc: PMNode): Selection {
    return wholeSelection(doc);
  }

  override map(doc: PMNode): Selection {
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
export function wholeSelection(doc: PMNode): Selection {
  return doc.childCount === 1 ? new WholeSelection(doc) : new AllSelection(doc);
}
