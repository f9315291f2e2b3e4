import type { AnyExtension } from '@tiptap/core';
import { Blockquote } from '@tiptap/extension-blockquote';
import { Bold } from '@tiptap/extension-bold';
import { Code } from '@tiptap/extension-code';
import { CodeBlock } from '@tiptap/extension-code-block';
import { Document } from '@tiptap/extension-document';
import { HardBreak } from '@tiptap/extension-hard-break';
import { Heading } from '@tiptap/extension-heading';
import { HorizontalRule } from '@tiptap/extension-horizontal-rule';
import { Image } from '@tiptap/extension-image';
import { Italic } from '@tiptap/extension-italic';
import { Link } from '@tiptap/extension-link';
import { BulletList, ListItem, OrderedList, TaskItem, TaskList } from '@tiptap/extension-list';
import { Paragraph } from '@tiptap/extension-paragraph';
import { Strike } from '@tiptap/extension-strike';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import { Text } from '@tiptap/extension-text';
import { isPermittedHref } from './links';

// Lists remember whether they were written with blank lines between items, so that a loose
// list read from a note is written loose again.
const tightAttribute = {
  tight: {
    default: true,
    keepOnSplit: true,
    parseHTML: (element: HTMLElement) => element.getAttribute('data-tight') !== 'false',
    renderHTML: (attributes: Record<string, unknown>) => ({
      'data-tight': attributes.tight === false ? 'false' : 'true',
    }),
  },
};

const LooseAwareBulletList = BulletList.extend({
  addAttributes() {
    return { ...this.parent?.(), ...tightAttribute };
  },
});

const LooseAwareOrderedList = OrderedList.extend({
  addAttributes() {
    return { ...this.parent?.(), ...tightAttribute };
  },
});

// A heading is one line of Markdown, so a line break inside it could not be written back.
const SingleLineHeading = Heading.extend({ content: 'text*' });

// Images are blocks of their own; their width travels as a "#w=" suffix of the source, so the
// node keeps only the three attributes Markdown can carry.
const BlockImage = Image.extend({
  draggable: true,
  addAttributes() {
    return {
      src: { default: null },
      alt: { default: null },
      title: { default: null },
    };
  },
}).configure({ inline: false, allowBase64: false });

export const LINK_TARGET = '_blank';
export const LINK_REL = 'noopener noreferrer nofollow';

/** The nodes and marks of a note document: what the Markdown conversion reads and writes. */
export function documentExtensions(): AnyExtension[] {
  return [
    Document,
    Paragraph,
    Text,
    SingleLineHeading,
    Blockquote,
    LooseAwareBulletList,
    LooseAwareOrderedList,
    ListItem,
    TaskList,
    TaskItem.configure({ nested: true }),
    CodeBlock.configure({ enableTabIndentation: false }),
    HorizontalRule,
    BlockImage,
    Table.configure({ resizable: true, allowTableNodeSelection: true }),
    TableRow,
    TableHeader,
    TableCell,
    HardBreak,
    Bold,
    Italic,
    Strike,
    Code,
    Link.configure({
      openOnClick: false,
      autolink: true,
      linkOnPaste: true,
      defaultProtocol: 'http',
      HTMLAttributes: { target: LINK_TARGET, rel: LINK_REL },
      isAllowedUri: (url) => isPermittedHref(url),
      shouldAutoLink: (url) => isPermittedHref(url),
    }),
  ];
}
