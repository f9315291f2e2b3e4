import type { Mark, Node as PMNode, NodeType } from '@tiptap/pm/model';
import type { Token } from 'markdown-it';
import { isPermittedHref } from '../rich/links';
import { markdownParser } from './parser';
import { markTypes, noteSchema, nodeTypes } from './schema';
import { withTrailingParagraph } from './trailingParagraph';

const TASK_MARKER = /^\[([ xX])\](?=[ \t]|$)/;

interface BlockFrame {
  kind: 'doc' | 'blockquote' | 'bullet' | 'ordered' | 'item' | 'table' | 'row' | 'cell';
  children: PMNode[];
  start?: number;
  header?: boolean;
  /** List frames: a paragraph of an item was separated by blank lines. */
  loose?: boolean;
  /** Item frames: whether the item began with "[ ]" or "[x]", and which. */
  task?: 'checked' | 'unchecked' | null;
  sawFirstChild?: boolean;
}

/** Reads Markdown into a note document. */
export function readMarkdown(markdown: string): PMNode {
  const blocks = readMarkdownBlocks(markdown);
  return withTrailingParagraph(
    nodeTypes.doc.create(null, blocks.length > 0 ? blocks : [nodeTypes.paragraph.create()]),
  );
}

/** Reads Markdown into the blocks of a note document, without the trailing-paragraph rule. */
export function readMarkdownBlocks(markdown: string): PMNode[] {
  return new TokenReader().read(markdownParser.parse(markdown, {}));
}

class TokenReader {
  private readonly root: BlockFrame = { kind: 'doc', children: [] };
  private readonly stack: BlockFrame[] = [this.root];

  read(tokens: Token[]): PMNode[] {
    let paragraphDepth: 'paragraph' | 'heading' | null = null;
    let headingLevel = 1;
    for (const token of tokens) {
      switch (token.type) {
        case 'paragraph_open':
          paragraphDepth = 'paragraph';
          if (!token.hidden) this.markLooseParent();
          break;
        case 'heading_open':
          paragraphDepth = 'heading';
          headingLevel = Number(token.tag.slice(1));
          break;
        case 'paragraph_close':
        case 'heading_close':
          paragraphDepth = null;
          break;
        case 'inline':
          this.readInlineToken(token, paragraphDepth ?? 'paragraph', headingLevel);
          break;
        case 'blockquote_open':
          this.open('blockquote');
          break;
        case 'bullet_list_open':
          this.open('bullet');
          break;
        case 'ordered_list_open': {
          const frame = this.open('ordered');
          frame.start = Number(token.attrGet('start') ?? 1);
          break;
        }
        case 'list_item_open':
          this.open('item').task = null;
          break;
        case 'table_open':
          this.open('table');
          break;
        case 'tr_open':
          this.open('row');
          break;
        case 'th_open':
          this.open('cell').header = true;
          break;
        case 'td_open':
          this.open('cell').header = false;
          break;
        case 'blockquote_close':
        case 'bullet_list_close':
        case 'ordered_list_close':
        case 'list_item_close':
        case 'table_close':
        case 'tr_close':
        case 'th_close':
        case 'td_close':
          this.close();
          break;
        case 'fence':
        case 'code_block': {
          const language =
            token.type === 'fence' ? token.info.trim().split(/\s+/)[0] || null : null;
          const text = token.content.endsWith('\n') ? token.content.slice(0, -1) : token.content;
          this.add(nodeTypes.codeBlock.create({ language }, text ? noteSchema.text(text) : null));
          break;
        }
        case 'hr':
          this.add(nodeTypes.horizontalRule.create());
          break;
        default:
          // thead/tbody wrappers carry nothing; raw HTML is off, so no HTML blocks arrive.
          break;
      }
    }
    return this.root.children;
  }

  private get top(): BlockFrame {
    return this.stack[this.stack.length - 1] ?? this.root;
  }

  private open(kind: BlockFrame['kind']): BlockFrame {
    const frame: BlockFrame = { kind, children: [] };
    this.stack.push(frame);
    return frame;
  }

  private add(node: PMNode): void {
    const frame = this.top;
    frame.children.push(node);
  }

  private markLooseParent(): void {
    const item = this.top;
    if (item.kind !== 'item') return;
    const list = this.stack[this.stack.length - 2];
    if (list !== undefined) list.loose = true;
  }

  private close(): void {
    const frame = this.stack.pop();
    if (frame === undefined) return;
    const node = this.build(frame);
    if (node !== null) this.add(node);
  }

  private build(frame: BlockFrame): PMNode | null {
    const nodes = nodeTypes;
    switch (frame.kind) {
      case 'blockquote':
        return nodes.blockquote.create(null, nonEmptyBlocks(frame.children, nodes.paragraph));
      case 'item':
        return nodes.listItem.create(null, itemContent(frame.children, nodes.paragraph));
      case 'bullet': {
        if (
          frame.children.length > 0 &&
          frame.children.every((item) => taskMarkerOf(item) !== null)
        ) {
          return nodes.taskList.create(
            null,
            frame.children.map((item) => toTaskItem(item, nodes.taskItem)),
          );
        }
        return nodes.bulletList.create({ tight: !frame.loose }, frame.children);
      }
      case 'ordered':
        return nodes.orderedList.create(
          { start: frame.start ?? 1, tight: !frame.loose },
          frame.children,
        );
      case 'table':
        return frame.children.length > 0 ? nodes.table.create(null, frame.children) : null;
      case 'row':
        return nodes.tableRow.create(null, frame.children);
      case 'cell':
        return (frame.header ? nodes.tableHeader : nodes.tableCell).create(
          null,
          nonEmptyBlocks(frame.children, nodes.paragraph),
        );
      case 'doc':
        return null;
    }
  }

  private readInlineToken(token: Token, container: 'paragraph' | 'heading', level: number): void {
    const pieces = readInline(token.children ?? [], container === 'heading');
    if (container === 'heading') {
      const heading = nodeTypes.heading.create(
        { level },
        pieces.flatMap((p) => (p.image ? [] : p.inline)),
      );
      this.add(heading);
      for (const piece of pieces) if (piece.image) this.add(piece.image);
      return;
    }
    for (const piece of pieces) {
      if (piece.image) this.add(piece.image);
      else if (piece.inline.length > 0) this.add(nodeTypes.paragraph.create(null, piece.inline));
    }
  }
}

function nonEmptyBlocks(blocks: PMNode[], paragraph: NodeType): PMNode[] {
  return blocks.length > 0 ? blocks : [paragraph.create()];
}

// An item's content starts with a paragraph; an item that begins with another block gets an
// empty one in front of it.
function itemContent(blocks: PMNode[], paragraph: NodeType): PMNode[] {
  if (blocks[0]?.type === paragraph) return blocks;
  return [paragraph.create(), ...blocks];
}

function taskMarkerOf(item: PMNode): string | null {
  const first = item.firstChild;
  const text = first?.firstChild;
  if (first === null || first.type.name !== 'paragraph' || !text?.isText) return null;
  const match = TASK_MARKER.exec(text.text ?? '');
  return match?.[1] ?? null;
}

function toTaskItem(item: PMNode, taskItem: NodeType): PMNode {
  const marker = taskMarkerOf(item) ?? ' ';
  const paragraph = item.firstChild as PMNode;
  const text = (paragraph.firstChild as PMNode).text ?? '';
  const cut = /^\[[ xX]\][ \t]?/.exec(text)?.[0].length ?? 3;
  const rest = paragraph.cut(cut);
  const content = [rest];
  item.forEach((child, _offset, index) => {
    if (index > 0) content.push(child);
  });
  return taskItem.create({ checked: marker !== ' ' }, content);
}

interface InlinePiece {
  inline: PMNode[];
  image?: PMNode;
}

/**
 * Maps inline tokens onto inline nodes. Images are blocks in the document, so the result is
 * split around each image; whitespace and line breaks next to an image go with the split.
 */
export function readInline(tokens: Token[], inHeading: boolean): InlinePiece[] {
  const pieces: InlinePiece[] = [];
  let current: PMNode[] = [];
  let marks: readonly Mark[] = [];
  const linkStack: (Mark | null)[] = [];

  const text = (value: string, extra: readonly Mark[] = marks) => {
    if (value !== '') current.push(noteSchema.text(value, extra));
  };
  const pushMark = (mark: Mark) => {
    marks = mark.addToSet(marks);
  };
  const popMark = (name: string) => {
    marks = marks.filter((mark) => mark.type.name !== name);
  };

  for (const token of tokens) {
    switch (token.type) {
      case 'text':
      case 'text_special':
        text(token.content);
        break;
      case 'softbreak':
        text(' ');
        break;
      case 'hardbreak':
        if (inHeading) text(' ');
        else current.push(nodeTypes.hardBreak.create());
        break;
      case 'code_inline':
        text(token.content, [markTypes.code.create()]);
        break;
      case 'strong_open':
        pushMark(markTypes.bold.create());
        break;
      case 'strong_close':
        popMark('bold');
        break;
      case 'em_open':
        pushMark(markTypes.italic.create());
        break;
      case 'em_close':
        popMark('italic');
        break;
      case 's_open':
        pushMark(markTypes.strike.create());
        break;
      case 's_close':
        popMark('strike');
        break;
      case 'link_open': {
        const href = String(token.attrGet('href') ?? '');
        const link = isPermittedHref(href)
          ? markTypes.link.create({ href, title: String(token.attrGet('title') ?? '') || null })
          : null;
        linkStack.push(link);
        if (link) pushMark(link);
        break;
      }
      case 'link_close': {
        const link = linkStack.pop();
        if (link) marks = link.removeFromSet(marks);
        break;
      }
      case 'image': {
        const src = String(token.attrGet('src') ?? '');
        if (/^\s*data:/i.test(src)) break;
        pieces.push({ inline: trimEnd(current) });
        current = [];
        const alt = plainText(token.children ?? []);
        const image = nodeTypes.image.create({
          src,
          alt: alt === '' ? null : alt,
          title: String(token.attrGet('title') ?? '') || null,
        });
        pieces.push({ inline: [], image });
        break;
      }
      default:
        break;
    }
  }
  pieces.push({ inline: current });
  let previous: InlinePiece | undefined;
  for (const piece of pieces) {
    if (!piece.image && previous?.image) piece.inline = trimStart(piece.inline);
    previous = piece;
  }
  return pieces;
}

function plainText(tokens: Token[]): string {
  let out = '';
  for (const token of tokens) {
    if (token.type === 'softbreak' || token.type === 'hardbreak') out += ' ';
    else if (token.type === 'image') out += plainText(token.children ?? []);
    else out += token.content;
  }
  return out;
}

function trimEnd(nodes: PMNode[]): PMNode[] {
  const out = nodes.slice();
  for (let last = out.at(-1); last !== undefined; last = out.at(-1)) {
    if (last.type === nodeTypes.hardBreak) {
      out.pop();
      continue;
    }
    const trimmed = (last.text ?? '').replace(/[ \t]+$/, '');
    if (trimmed === last.text) break;
    out.pop();
    if (trimmed !== '') {
      out.push(noteSchema.text(trimmed, last.marks));
      break;
    }
  }
  return out;
}

function trimStart(nodes: PMNode[]): PMNode[] {
  const out = nodes.slice();
  for (let first = out[0]; first !== undefined; first = out[0]) {
    if (first.type === nodeTypes.hardBreak) {
      out.shift();
      continue;
    }
    const trimmed = (first.text ?? '').replace(/^[ \t]+/, '');
    if (trimmed === first.text) break;
    out.shift();
    if (trimmed !== '') {
      out.unshift(noteSchema.text(trimmed, first.marks));
      break;
    }
  }
  return out;
}
