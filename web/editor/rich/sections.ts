import { Node, type JSONContent } from '@tiptap/core';
import { Fragment, Slice, type Node as PMNode } from '@tiptap/pm/model';

// The editor holds a note's blocks in sections of a few dozen, so that the editing surface has a
// few dozen children instead of one per block: the browser's work at a keystroke (visibility
// checks, the surface's layout, paint) and the view's update grow with the surface's children.
// Sections exist only in the editor: the Markdown conversion, the clipboard and the written text
// see the blocks alone (`flattenSections`, `withoutSections`).

/** How many blocks a section is made with. */
export const SECTION_BLOCKS = 32;

const SECTION_CLASS = 'note-section';

export const Section = Node.create({
  name: 'section',
  content: 'block+',
  selectable: false,
  // Commands meet a section's edge as the document's: Enter in an empty paragraph split the
  // section around it (as it splits a quote) instead of making a paragraph.
  isolating: true,
  // Never read from pasted HTML: pasted blocks join the section where they land.
  parseHTML: () => [],
  renderHTML: () => ['div', { class: SECTION_CLASS }, 0],
});

/** The editor's top node: sections of blocks. */
export const SectionedDocument = Node.create({
  name: 'doc',
  topNode: true,
  content: 'section+',
});

/** A flat note document (the conversion's) as the editor's content, in sections. */
export function sectionedJSON(doc: PMNode): JSONContent {
  const blocks: JSONContent[] = [];
  doc.forEach((block) => blocks.push(block.toJSON() as JSONContent));
  if (blocks.length === 0) blocks.push({ type: 'paragraph' });
  const sections: JSONContent[] = [];
  for (let start = 0; start < blocks.length; start += SECTION_BLOCKS) {
    sections.push({ type: 'section', content: blocks.slice(start, start + SECTION_BLOCKS) });
  }
  return { type: 'doc', content: sections };
}

/**
 * The editor's document without its sections: the same block objects under one top node, so
 * the writer's memory of unchanged blocks still holds.
 */
export function flattenSections(doc: PMNode): PMNode {
  const blocks: PMNode[] = [];
  doc.forEach((section) => section.forEach((block) => blocks.push(block)));
  return doc.type.create(null, Fragment.fromArray(blocks));
}

/** A slice of the editor's document with the sections it holds replaced by their blocks. */
export function withoutSections(slice: Slice): Slice {
  const first = slice.content.firstChild;
  if (first === null || first.type.name !== 'section') return slice;
  const blocks: PMNode[] = [];
  slice.content.forEach((section) => section.forEach((block) => blocks.push(block)));
  return new Slice(
    Fragment.fromArray(blocks),
    Math.max(0, slice.openStart - 1),
    Math.max(0, slice.openEnd - 1),
  );
}
