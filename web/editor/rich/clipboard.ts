import { Fragment, Slice, type Node as PMNode, type Schema } from '@tiptap/pm/model';
import { readMarkdownBlocks } from '../markdown/read';
import { nodeTypes } from '../markdown/schema';
import { writeMarkdownBlocks } from '../markdown/write';

/** The Markdown of a copied slice, for the clipboard's plain text. */
export function sliceToMarkdown(slice: Slice): string {
  const blocks: PMNode[] = [];
  let inline: PMNode[] = [];
  const flush = () => {
    if (inline.length > 0) blocks.push(nodeTypes.paragraph.create(null, inline));
    inline = [];
  };
  slice.content.forEach((node) => {
    if (node.isInline) inline.push(node);
    else {
      flush();
      blocks.push(node);
    }
  });
  flush();
  return writeMarkdownBlocks(blocks);
}

/**
 * Pasted plain text read as Markdown. The first paragraph joins the paragraph at the cursor
 * (unless the text begins with a blank line), with the whitespace the reading would drop.
 */
export function markdownToSlice(text: string): Slice {
  const blocks = readMarkdownBlocks(text);
  const first = blocks[0];
  if (first === undefined)
    return new Slice(Fragment.from(nodeTypes.paragraph.create(null, textNodes(text))), 1, 1);
  if (text.startsWith('\n\n') || first.type !== nodeTypes.paragraph) {
    return new Slice(Fragment.from(blocks), 0, 0);
  }
  const lead = /^[ \t]*/.exec(text)?.[0] ?? '';
  const trail = blocks.length === 1 ? (/[ \t]*$/.exec(text)?.[0] ?? '') : '';
  const paragraph = nodeTypes.paragraph.create(null, [
    ...textNodes(lead),
    ...children(first),
    ...textNodes(trail),
  ]);
  const rest = blocks.slice(1);
  const last = rest.at(-1);
  const openEnd = last === undefined || last.type === nodeTypes.paragraph ? 1 : 0;
  return new Slice(Fragment.from([paragraph, ...rest]), 1, openEnd);
}

function textNodes(text: string): PMNode[] {
  return text === '' ? [] : [nodeTypes.doc.schema.text(text)];
}

function children(node: PMNode): PMNode[] {
  const out: PMNode[] = [];
  node.forEach((child) => out.push(child));
  return out;
}

/**
 * A slice read from the clipboard in the editor's own schema. The conversion reads into the note
 * schema, whose node types are other objects than the editor's; the editor cannot place them, and
 * a paste built of them inserted nothing.
 */
export function inSchema(slice: Slice, schema: Schema): Slice {
  return Slice.fromJSON(schema, slice.toJSON());
}

/** Text pasted with the platform's plain-paste gesture: one paragraph per line, as typed. */
export function plainTextSlice(text: string): Slice {
  const paragraphs = text
    .split(/\r?\n/)
    .map((line) => nodeTypes.paragraph.create(null, textNodes(line)));
  return new Slice(Fragment.from(paragraphs), 1, 1);
}
