import type { Node as PMNode } from '@tiptap/pm/model';
import { TableMap } from '@tiptap/pm/tables';
import { escapeText } from './escape';
import { codeSpan, escapeTitle, writeInline } from './inline';

/**
 * Written Markdown of blocks, by node and by the context that shapes it. Unchanged nodes are
 * the same objects from one editor state to the next, so after a keystroke only the blocks on
 * the path to the change are written again.
 */
const written = new WeakMap<PMNode, { key: string; text: string }>();

/** Writes a note document as Markdown. */
export function writeMarkdown(doc: PMNode): string {
  return writeTopLevel(children(doc).filter((block) => !isEmptyParagraph(block)));
}

/** Writes the blocks of a fragment (the content of a copied slice) as Markdown. */
export function writeMarkdownBlocks(blocks: readonly PMNode[]): string {
  return joinBlocks(
    blocks.filter((block) => !isEmptyParagraph(block)),
    false,
  );
}

/** A paragraph that writes nothing: empty, or holding only line breaks (which are dropped at the end). */
function isEmptyParagraph(node: PMNode | undefined): boolean {
  if (node?.type.name !== 'paragraph') return false;
  // Asked of every block at every write: a paragraph's first text answers it.
  for (let index = 0; index < node.childCount; index++) {
    if (node.child(index).type.name !== 'hardBreak') return false;
  }
  return true;
}

function children(node: PMNode): PMNode[] {
  const out: PMNode[] = [];
  node.forEach((child) => out.push(child));
  return out;
}

function writeBlocks(container: PMNode): string {
  return joinBlocks(
    children(container).filter((block) => !isEmptyParagraph(block)),
    false,
  );
}

type ListFamily = 'bullet' | 'ordered' | null;

function familyOf(node: PMNode): ListFamily {
  switch (node.type.name) {
    case 'bulletList':
    case 'taskList':
      return 'bullet';
    case 'orderedList':
      return 'ordered';
    default:
      return null;
  }
}

/** Where a join stands after a block: what the next block's separator and marker depend on. */
interface JoinState {
  /** Whether a block was written before (the next one is preceded by a separator). */
  started: boolean;
  /** The list family of the block before. */
  family: ListFamily;
  /** How many lists of that family came right before it (its marker alternates with this). */
  run: number;
}

const START: JoinState = { started: false, family: null, run: 0 };

/**
 * Joins sibling blocks. Lists of one kind that follow each other alternate their marker
 * ("-" and "*", "." and ")"), since the same marker after a blank line continues the list.
 */
function joinBlocks(blocks: readonly PMNode[], direct: boolean): string {
  return joinFrom(blocks, direct, START).text;
}

function joinFrom(
  blocks: readonly PMNode[],
  direct: boolean,
  from: JoinState,
): { text: string; state: JoinState } {
  const out: string[] = [];
  let state = from;
  for (const block of blocks) {
    const family = familyOf(block);
    const run = family !== null && state.started && state.family === family ? state.run + 1 : 0;
    if (state.started) {
      out.push(family !== null && run > 0 ? '\n\n\n' : direct ? '\n' : '\n\n');
    }
    out.push(writeBlock(block, run % 2 === 1));
    state = { started: true, family, run };
  }
  return { text: out.join(''), state };
}

/** The top-level blocks are joined in runs of this many, and each run's text is remembered. */
const RUN_LENGTH = 32;

/** A run of top-level blocks as last written, by its first block. */
const writtenRuns = new WeakMap<
  PMNode,
  { blocks: readonly PMNode[]; entry: string; text: string; state: JoinState }
>();

// A note has a thousand top-level blocks and more; joining all their remembered texts again
// after every keystroke cost more than writing the changed block. Runs whose blocks are all
// the same objects as before, entered in the same state, keep their joined text.
function writeTopLevel(blocks: readonly PMNode[]): string {
  const parts: string[] = [];
  let state = START;
  for (let start = 0; start < blocks.length; start += RUN_LENGTH) {
    const run = blocks.slice(start, start + RUN_LENGTH);
    // Only the parity of `run` reaches the text; the separator needs just whether it is past 0.
    const entry = state.started ? `${state.family ?? ''}:${state.run % 2}` : '';
    const first = run[0] as PMNode;
    const cached = writtenRuns.get(first);
    if (cached !== undefined && cached.entry === entry && sameNodes(cached.blocks, run)) {
      parts.push(cached.text);
      state = cached.state;
      continue;
    }
    const joined = joinFrom(run, false, state);
    writtenRuns.set(first, { blocks: run, entry, text: joined.text, state: joined.state });
    parts.push(joined.text);
    state = joined.state;
  }
  return parts.join('');
}

function sameNodes(a: readonly PMNode[], b: readonly PMNode[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function writeBlock(node: PMNode, alternate: boolean): string {
  const key = alternate ? 'alt' : '';
  const cached = written.get(node);
  if (cached !== undefined && cached.key === key) return cached.text;
  const text = writeBlockFresh(node, alternate);
  written.set(node, { key, text });
  return text;
}

function writeBlockFresh(node: PMNode, alternate: boolean): string {
  switch (node.type.name) {
    case 'paragraph':
      return writeInline(node, 'paragraph');
    case 'heading': {
      const inline = writeInline(node, 'heading');
      return '#'.repeat(node.attrs.level as number) + (inline === '' ? '' : ' ' + inline);
    }
    case 'blockquote':
      return prefixLines(writeBlocks(node), '> ', '> ');
    case 'bulletList':
    case 'taskList':
      return writeList(node, alternate ? '*' : '-');
    case 'orderedList':
      return writeList(node, alternate ? ')' : '.');
    case 'codeBlock':
      return writeCodeBlock(node);
    case 'horizontalRule':
      return '---';
    case 'image':
      return writeImage(node);
    case 'table':
      return writeTable(node);
    default:
      return writeBlocks(node);
  }
}

/** Prefixes every line; blank lines get the prefix without its trailing spaces. */
function prefixLines(text: string, first: string, rest: string): string {
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; i++) {
    const prefix = i === 0 ? first : rest;
    lines[i] = lines[i] === '' ? prefix.trimEnd() : prefix + lines[i];
  }
  return lines.join('\n');
}

function writeList(list: PMNode, marker: string): string {
  const items = children(list);
  const { tight } = listLayout(list);
  const ordered = list.type.name === 'orderedList';
  const start = ordered ? Number(list.attrs.start ?? 1) : 1;
  const width = ordered ? String(start + items.length - 1).length : 0;
  const out: string[] = [];
  items.forEach((item, index) => {
    let head: string;
    if (ordered) head = String(start + index).padStart(width, ' ') + marker + ' ';
    else if (item.type.name === 'taskItem') head = `${marker} [${item.attrs.checked ? 'x' : ' '}] `;
    else head = marker + ' ';
    const indent = ' '.repeat(ordered ? width + 2 : 2);
    out.push(writeItem(item, head, indent, tight));
  });
  return out.join(tight ? '\n' : '\n\n');
}

function writeItem(item: PMNode, head: string, indent: string, tight: boolean): string {
  const key = `${head}|${tight ? 't' : 'l'}`;
  const cached = written.get(item);
  if (cached !== undefined && cached.key === key) return cached.text;
  const blocks = itemBlocks(item);
  let result: string;
  if (startsBlank(item, blocks)) {
    // An item that begins with an empty line holds the rest directly below its marker.
    result =
      head.trimEnd() + '\n' + prefixLines(joinBlocks(blocks.slice(1), tight), indent, indent);
  } else {
    const body = joinBlocks(blocks, tight);
    result = body === '' ? head.trimEnd() : prefixLines(body, head, indent);
  }
  written.set(item, { key, text: result });
  return result;
}

/** Whether a block can directly follow `previous` inside an item, with no blank line between. */
function followsDirectly(previous: PMNode, next: PMNode): boolean {
  const before = previous.type.name;
  // After a one-line heading, a fence or a rule nothing continues, so anything can follow.
  if (before === 'heading' || before === 'codeBlock' || before === 'horizontalRule') return true;
  // Text below a table or an image would join it.
  if (before === 'table' || before === 'image') return false;
  switch (next.type.name) {
    case 'heading':
    case 'codeBlock':
      return true;
    case 'blockquote':
      return before !== 'blockquote';
    case 'bulletList':
    case 'taskList':
    case 'orderedList':
      return listInterrupts(next) && familyOf(previous) !== familyOf(next);
    default:
      return false;
  }
}

// A list can begin right below a paragraph only when its first item is not empty and, for a
// numbered list, when it starts at 1.
function listInterrupts(list: PMNode): boolean {
  if (list.type.name === 'orderedList' && Number(list.attrs.start ?? 1) !== 1) return false;
  const first = list.firstChild?.firstChild;
  if (list.type.name === 'taskList') return true;
  return first !== null && first !== undefined && first.childCount > 0;
}

/**
 * The blocks of an item as written: empty paragraphs after the first go, and an empty first
 * paragraph before another paragraph goes too (the reader could not tell it apart).
 */
export function itemBlocks(item: PMNode): PMNode[] {
  const [first, ...others] = children(item);
  const rest = others.filter((block) => !isEmptyParagraph(block));
  if (first === undefined) return rest;
  const task = item.type.name === 'taskItem';
  if (!task && isEmptyParagraph(first) && rest[0]?.type.name === 'paragraph') return rest;
  return [first, ...rest];
}

// The first line of a checklist item always holds its box, so only a plain item can begin
// with an empty line.
function startsBlank(item: PMNode, blocks: PMNode[]): boolean {
  return item.type.name === 'listItem' && blocks.length > 1 && isEmptyParagraph(blocks[0]);
}

function blocksInMarkdown(item: PMNode, blocks: PMNode[]): number {
  return startsBlank(item, blocks) ? blocks.length - 1 : blocks.length;
}

/**
 * The tightness a list has when read back: a list whose items hold blocks that need a blank
 * line between them is loose, and a list of one item holding one block is tight. Tightness
 * shows only on paragraphs, so a list whose items hold none reads as tight.
 */
export function listReadsTight(list: PMNode): boolean {
  return listLayout(list).readsTight;
}

/** How a list is written (`tight`: items and their blocks one line apart) and how it reads back. */
function listLayout(list: PMNode): { tight: boolean; readsTight: boolean } {
  let needsBlank = false;
  let multiBlock = false;
  let paragraphs = false;
  list.forEach((item) => {
    const blocks = itemBlocks(item);
    const skip = startsBlank(item, blocks) ? 1 : 0;
    blocks.forEach((block, i) => {
      const previous = blocks[i - 1];
      if (i > skip && previous !== undefined && !followsDirectly(previous, block))
        needsBlank = true;
    });
    if (blocksInMarkdown(item, blocks) > 1) multiBlock = true;
    const visible = (block: PMNode, index: number) =>
      block.type.name === 'image' ||
      (block.type.name === 'paragraph' &&
        (!isEmptyParagraph(block) || (index === 0 && item.type.name === 'taskItem')));
    if (blocks.some(visible)) paragraphs = true;
  });
  const declared = list.type.name === 'taskList' ? true : list.attrs.tight !== false;
  const tight = declared && !needsBlank;
  if (!paragraphs) return { tight, readsTight: true };
  if (!tight) return { tight, readsTight: !(list.childCount > 1 || multiBlock) };
  return { tight, readsTight: true };
}

function writeCodeBlock(node: PMNode): string {
  const text = node.textContent;
  const language = (node.attrs.language as string | null) ?? '';
  let longest = 0;
  const char = language.includes('`') ? '~' : '`';
  const runs = char === '`' ? /`{3,}/g : /~{3,}/g;
  for (const run of text.match(runs) ?? []) longest = Math.max(longest, run.length);
  const fence = char.repeat(Math.max(3, longest + 1));
  // The reader takes the last line break before the closing fence as the fence's own.
  return `${fence}${language}\n${text}\n${fence}`;
}

function writeImage(node: PMNode): string {
  const alt = escapeText((node.attrs.alt as string | null) ?? '', {
    angleBrackets: false,
    pipes: false,
  });
  // Whitespace would end the address; the reader percent-encodes it anyway.
  const src = ((node.attrs.src as string | null) ?? '')
    .replace(/[()\\]/g, '\\$&')
    .replace(/\s/g, (space) => encodeURIComponent(space));
  const title = node.attrs.title as string | null;
  return `![${alt}](${src}${title ? ` "${escapeTitle(title)}"` : ''})`;
}

function isSimpleTable(table: PMNode): boolean {
  let simple = true;
  table.forEach((row, _offset, rowIndex) => {
    row.forEach((cell) => {
      const header = cell.type.name === 'tableHeader';
      if (header !== (rowIndex === 0)) simple = false;
      if (cell.attrs.colspan !== 1 || cell.attrs.rowspan !== 1) simple = false;
      if (cell.childCount !== 1 || cell.firstChild?.type.name !== 'paragraph') simple = false;
    });
  });
  return simple;
}

/**
 * A table is written as a pipe table. Shapes a pipe table cannot hold are written with their
 * content kept: the first row is the header row, a merged cell's text stands in its first
 * column and row with empty cells beside it, and a cell's blocks are joined with spaces.
 */
function writeTable(table: PMNode): string {
  const map = TableMap.get(table);
  const simple = isSimpleTable(table);
  const cellText = new Map<number, string>();
  table.forEach((row, rowOffset) => {
    row.forEach((cell, cellOffset) => {
      cellText.set(
        rowOffset + 1 + cellOffset,
        simple ? writeInline(cell.firstChild as PMNode, 'cell') : flattenCell(cell),
      );
    });
  });
  const lines: string[] = [];
  const seen = new Set<number>();
  for (let row = 0; row < map.height; row++) {
    const cells: string[] = [];
    for (let col = 0; col < map.width; col++) {
      const position = map.map[row * map.width + col] ?? -1;
      cells.push(seen.has(position) ? '' : (cellText.get(position) ?? ''));
      seen.add(position);
    }
    lines.push(`| ${cells.join(' | ')} |`);
    if (row === 0) lines.push(`| ${new Array<string>(map.width).fill('---').join(' | ')} |`);
  }
  return lines.join('\n');
}

function flattenCell(cell: PMNode): string {
  const parts: string[] = [];
  cell.descendants((node) => {
    if (node.type.name === 'codeBlock') {
      parts.push(codeSpan(node.textContent.replace(/\n/g, ' '), true));
      return false;
    }
    if (node.type.name === 'image') {
      parts.push(writeImage(node).replace(/\|/g, '\\|'));
      return false;
    }
    if (node.isTextblock) {
      const inline = writeInline(node, 'cell');
      if (inline !== '') parts.push(inline);
      return false;
    }
    return true;
  });
  return parts.join(' ');
}
