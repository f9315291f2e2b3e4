import type { Node as PMNode } from '@tiptap/pm/model';
import { nodeTypes } from './schema';

/** Blocks after which the document always has an empty paragraph to type into. */
export const NEEDS_PARAGRAPH_AFTER = new Set([
  'table',
  'image',
  'horizontalRule',
  'codeBlock',
  'blockquote',
  'bulletList',
  'orderedList',
  'taskList',
]);

export function withTrailingParagraph(doc: PMNode): PMNode {
  const last = doc.lastChild;
  if (last === null || !NEEDS_PARAGRAPH_AFTER.has(last.type.name)) return doc;
  return doc.copy(doc.content.addToEnd(nodeTypes.paragraph.create()));
}
