import type { AnyExtension, NodeViewRenderer } from '@tiptap/core';
import { Heading } from '@tiptap/extension-heading';
import { Image } from '@tiptap/extension-image';
import { Link } from '@tiptap/extension-link';
import { BulletList, OrderedList, TaskItem, TaskList } from '@tiptap/extension-list';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import { StarterKit } from '@tiptap/starter-kit';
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

// The link finder builds its scanner once per page, at its first use (20–40 ms); the stock link
// mark throws it away whenever an editor closes, so the first space typed after opening the next
// note paid for it again. No custom schemes are registered, so there is nothing to undo.
const KeptScannerLink = Link.extend({
  onDestroy() {},
});

// A heading is one line of Markdown, so a line break inside it could not be written back.
const SingleLineHeading = Heading.extend({ content: 'text*' });

export const LINK_TARGET = '_blank';
export const LINK_REL = 'noopener noreferrer nofollow';

export interface DocumentOptions {
  /** The editor's behaviour (history, cursors, trailing paragraph); off for the conversion. */
  editing: boolean;
  imageNodeView?: NodeViewRenderer;
}

/** The nodes and marks of a note document, and with `editing` the editor's behaviour. */
export function documentExtensions({ editing, imageNodeView }: DocumentOptions): AnyExtension[] {
  // Images are blocks of their own; their width travels as a "#w=" suffix of the source, so the
  // node keeps only the three attributes Markdown can carry.
  const BlockImage = Image.extend({
    draggable: true,
    addAttributes() {
      return { src: { default: null }, alt: { default: null }, title: { default: null } };
    },
    ...(imageNodeView ? { addNodeView: () => imageNodeView } : {}),
  }).configure({ inline: false, allowBase64: false });

  return [
    StarterKit.configure({
      heading: false,
      bulletList: false,
      orderedList: false,
      underline: false,
      codeBlock: { enableTabIndentation: false },
      link: false,
      ...(editing
        ? {
            undoRedo: { depth: 100, newGroupDelay: 500 },
            dropcursor: { color: 'var(--color-accent)', width: 2 },
            // A heading or a paragraph at the end leaves room to type; other blocks get one.
            trailingNode: { node: 'paragraph', notAfter: ['paragraph', 'heading'] },
          }
        : {
            undoRedo: false,
            dropcursor: false,
            gapcursor: false,
            trailingNode: false,
            listKeymap: false,
          }),
    }),
    KeptScannerLink.configure({
      openOnClick: false,
      autolink: true,
      linkOnPaste: true,
      defaultProtocol: 'http',
      HTMLAttributes: { target: LINK_TARGET, rel: LINK_REL },
      isAllowedUri: (url) => isPermittedHref(url),
      shouldAutoLink: (url) => isPermittedHref(url),
    }),
    SingleLineHeading,
    LooseAwareBulletList,
    LooseAwareOrderedList,
    TaskList,
    TaskItem.configure({ nested: true }),
    BlockImage,
    Table.configure({ resizable: editing, allowTableNodeSelection: true }),
    TableRow,
    TableHeader,
    TableCell,
  ];
}
