import { getSchema } from '@tiptap/core';
import type { MarkType, NodeType } from '@tiptap/pm/model';
import { documentExtensions } from '../rich/documentExtensions';

/** The schema of note documents, shared by the editor and the Markdown conversion. */
export const noteSchema = getSchema(documentExtensions({ editing: false }));

const NODE_NAMES = [
  'doc',
  'paragraph',
  'heading',
  'blockquote',
  'bulletList',
  'orderedList',
  'listItem',
  'taskList',
  'taskItem',
  'codeBlock',
  'horizontalRule',
  'image',
  'table',
  'tableRow',
  'tableHeader',
  'tableCell',
  'hardBreak',
] as const;
const MARK_NAMES = ['bold', 'italic', 'strike', 'code', 'link'] as const;

function pick<T, K extends string>(from: Record<string, T>, names: readonly K[]): Record<K, T> {
  const out = {} as Record<K, T>;
  for (const name of names) {
    const value = from[name];
    if (value === undefined) throw new Error(`The note schema lacks ${name}`);
    out[name] = value;
  }
  return out;
}

export const nodeTypes: Record<(typeof NODE_NAMES)[number], NodeType> = pick(
  noteSchema.nodes,
  NODE_NAMES,
);
export const markTypes: Record<(typeof MARK_NAMES)[number], MarkType> = pick(
  noteSchema.marks,
  MARK_NAMES,
);
