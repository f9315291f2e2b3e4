import type { Node as PMNode } from '@tiptap/pm/model';
import { inlineItems } from './inlineItems';
import { markTypes, noteSchema as schema, nodeTypes } from './schema';
import { itemBlocks, listReadsTight } from './write';

/**
 * The document as Markdown holds it, which is what reading the written Markdown gives (the
 * README lists these forms): whitespace at the edges of a marked span is unmarked, line
 * breaks at the end of a paragraph and empty paragraphs go, and a list has the tightness
 * it can be written with.
 */
export function canonicalForm(node: PMNode): PMNode {
  if (node.isTextblock && node.type.name !== 'codeBlock') {
    const inline = inlineItems(node).map((item) =>
      item.kind === 'break'
        ? nodeTypes.hardBreak.create()
        : schema.text(item.text, item.code ? [markTypes.code.create()] : item.marks),
    );
    return node.type.create(node.attrs, inline);
  }
  if (node.isLeaf || node.type.name === 'codeBlock') return node;
  const inner: PMNode[] = [];
  node.forEach((child) => inner.push(canonicalForm(child)));
  const withInner = node.type.create(node.attrs, inner);
  let blocks = inner;
  if (node.type.name === 'listItem' || node.type.name === 'taskItem')
    blocks = itemBlocks(withInner);
  if (['doc', 'blockquote'].includes(node.type.name)) {
    blocks = blocks.filter((child) => !(child.type.name === 'paragraph' && child.childCount === 0));
    if (blocks.length === 0) blocks = [nodeTypes.paragraph.create()];
  }
  let attrs = node.attrs;
  if (node.type.name === 'bulletList' || node.type.name === 'orderedList') {
    attrs = { ...attrs, tight: listReadsTight(withInner) };
  }
  const rebuilt = node.type.create(attrs, blocks);
  if (node.type.name !== 'doc') return rebuilt;
  const last = rebuilt.lastChild;
  return last && ['paragraph', 'heading'].includes(last.type.name)
    ? rebuilt
    : rebuilt.copy(rebuilt.content.addToEnd(nodeTypes.paragraph.create()));
}
