import type { Mark, Node as PMNode } from '@tiptap/pm/model';
import { charClass, charRef, escapeText, escapeTextBreakingLinks } from './escape';
import { inlineItems, type InlineItem } from './inlineItems';
import { escapeLineStart } from './lineStart';
import { markdownParser } from './parser';

export type InlineMode = 'paragraph' | 'heading' | 'cell';

type Piece =
  | { kind: 'text'; s: string }
  | { kind: 'delim'; s: string; open: boolean }
  | { kind: 'syntax'; s: string }
  | { kind: 'break' };

const DELIMITERS: Partial<Record<string, string>> = { bold: '**', italic: '*', strike: '~~' };
const AUTOLINK = /^[a-zA-Z][a-zA-Z0-9+.-]{1,31}:[^<>]*$/;
const hasControlOrSpace = (text: string) => [...text].some((char) => char.charCodeAt(0) <= 0x20);

/** Writes the inline content of a textblock as Markdown. */
export function writeInline(block: PMNode, mode: InlineMode): string {
  const items = inlineItems(block);
  const pieces = new PieceWriter(items, mode).write();
  fixFlanking(pieces);
  const text = joinLines(pieces, mode);
  // A run of "#" at the end of a heading would read as its closing sequence.
  return mode === 'heading' ? text.replace(/(^|[ \t])(#+)$/, '$1\\$2') : text;
}

class PieceWriter {
  private readonly pieces: Piece[] = [];
  private readonly stack: Mark[] = [];
  /** For each item, how many items from it on carry each of its marks. */
  private readonly reach: Map<Mark, number>[];
  private readonly autolinked = new Set<number>();
  private readonly openDelimiters = new Map<Mark, string>();
  private readonly hasBold: boolean;
  private readonly usesUnderscore: boolean;
  private lineStart = true;
  private afterBreak = false;

  constructor(
    private readonly items: InlineItem[],
    private readonly mode: InlineMode,
  ) {
    this.hasBold = items.some((item) => item.marks.some((mark) => mark.type.name === 'bold'));
    this.usesUnderscore =
      this.hasBold && items.some((item) => item.marks.some((mark) => mark.type.name === 'italic'));
    this.reach = new Array(items.length);
    for (let i = items.length - 1; i >= 0; i--) {
      const map = new Map<Mark, number>();
      const next = this.reach[i + 1];
      for (const mark of items[i]?.marks ?? []) {
        let further = 0;
        if (next) for (const [other, count] of next) if (other.eq(mark)) further = count;
        map.set(mark, 1 + further);
      }
      this.reach[i] = map;
    }
  }

  write(): Piece[] {
    this.items.forEach((item, i) => {
      this.setMarks(i, item.marks);
      if (item.kind === 'break') {
        this.pieces.push({ kind: 'break' });
        this.lineStart = true;
        this.afterBreak = true;
      } else if (item.code) {
        this.pieces.push({ kind: 'syntax', s: codeSpan(item.text, this.mode === 'cell') });
        this.lineStart = false;
      } else if (!this.autolinked.has(i)) {
        this.text(item.text, i);
      }
    });
    this.setMarks(this.items.length, []);
    return this.pieces;
  }

  private text(text: string, index: number): void {
    const inLink = this.stack.some((mark) => mark.type.name === 'link');
    const options = {
      angleBrackets: true,
      pipes: this.mode === 'cell',
      underscores: this.usesUnderscore,
    };
    let head = '';
    let rest = text;
    if (this.lineStart && this.mode === 'paragraph') {
      const escaped = escapeLineStart(text, this.afterBreak ? 'afterBreak' : 'paragraph');
      head = escaped.head;
      rest = text.slice(escaped.consumed);
    }
    let body = inLink ? escapeText(rest, options) : escapeTextBreakingLinks(rest, options);
    const next = this.items[index + 1];
    if (text.endsWith('!') && next && this.opensLink(index + 1)) {
      body = body.slice(0, -1) + '\\!';
    }
    this.pieces.push({ kind: 'text', s: head + body });
    this.lineStart = false;
  }

  private opensLink(index: number): boolean {
    const marks = this.items[index]?.marks ?? [];
    return marks.some((mark) => mark.type.name === 'link' && !mark.isInSet(this.stack));
  }

  private setMarks(index: number, wanted: readonly Mark[]): void {
    const keep = this.stack.findIndex((mark) => !mark.isInSet(wanted));
    if (keep >= 0) {
      for (const mark of this.stack.splice(keep).reverse()) this.close(mark, index);
    }
    const reach = this.reach[index];
    const opening = wanted
      .filter((mark) => !mark.isInSet(this.stack))
      .sort((a, b) => (reach?.get(b) ?? 0) - (reach?.get(a) ?? 0));
    for (const mark of opening) {
      this.open(mark, index);
      this.stack.push(mark);
    }
  }

  private open(mark: Mark, index: number): void {
    if (mark.type.name === 'link') {
      const address = this.autolink(mark, index);
      if (address !== null) {
        this.pieces.push({ kind: 'syntax', s: this.cellSafe(`<${address}>`) });
        this.autolinked.add(index);
      } else {
        this.pieces.push({ kind: 'syntax', s: '[' });
      }
      this.lineStart = false;
      return;
    }
    const delimiter = this.delimiterFor(mark);
    this.openDelimiters.set(mark, delimiter);
    this.pieces.push({ kind: 'delim', s: delimiter, open: true });
  }

  // Runs of one character that close a span and open another can pair up wrongly, so when a
  // paragraph has bold text its italic spans are written with "_": every character then
  // marks one kind of span, whose runs can only alternate between opening and closing.
  private delimiterFor(mark: Mark): string {
    if (mark.type.name === 'italic' && this.hasBold) return '_';
    return DELIMITERS[mark.type.name] ?? '';
  }

  private close(mark: Mark, index: number): void {
    if (mark.type.name === 'link') {
      if (!this.autolinked.has(this.linkStart(mark, index))) {
        this.pieces.push({ kind: 'syntax', s: this.cellSafe(`](${linkDestination(mark)})`) });
      }
      return;
    }
    this.pieces.push({
      kind: 'delim',
      s: this.openDelimiters.get(mark) ?? DELIMITERS[mark.type.name] ?? '',
      open: false,
    });
  }

  private cellSafe(syntax: string): string {
    return this.mode === 'cell' ? syntax.replace(/\|/g, '\\|') : syntax;
  }

  private linkStart(mark: Mark, end: number): number {
    let i = end - 1;
    while (i > 0 && mark.isInSet(this.items[i - 1]?.marks ?? [])) i--;
    return i;
  }

  /** The address when the link at `index` can be written in angle brackets. */
  private autolink(mark: Mark, index: number): string | null {
    const item = this.items[index];
    const href = mark.attrs.href as string;
    if (mark.attrs.title || item?.kind !== 'text' || item.code) return null;
    if (item.marks.length !== 1 || item.text !== href) return null;
    const next = this.items[index + 1];
    if (next !== undefined && mark.isInSet(next.marks)) return null;
    if (!AUTOLINK.test(href) || hasControlOrSpace(href)) return null;
    if (markdownParser.normalizeLinkText(href) !== href) return null;
    return href;
  }
}

function linkDestination(mark: Mark): string {
  const href = (mark.attrs.href as string).replace(/[()"\\]/g, '\\$&');
  const title = mark.attrs.title as string | null;
  return title ? `${href} "${escapeTitle(title)}"` : href;
}

export function escapeTitle(title: string): string {
  return title.replace(/["\\]/g, '\\$&').replace(/&(?=#?[A-Za-z0-9]+;)/g, '\\&');
}

/** A code span: a backtick run longer than any inside, padded when the text would lose a space. */
export function codeSpan(text: string, inCell: boolean): string {
  let longest = 0;
  for (const run of text.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  const fence = '`'.repeat(longest + 1);
  const padded = longest > 0 || (text.startsWith(' ') && text.endsWith(' ') && text.trim() !== '');
  const body = inCell ? text.replace(/\|/g, '\\|') : text;
  return padded ? `${fence} ${body} ${fence}` : `${fence}${body}${fence}`;
}

function lastChar(s: string): string {
  const code = s.codePointAt(s.length - 1) ?? 0;
  return code >= 0xdc00 && code <= 0xdfff ? s.slice(-2) : s.slice(-1);
}

function firstChar(s: string): string {
  return String.fromCodePoint(s.codePointAt(0) ?? 0x20);
}

function classOf(char: string | null): 'space' | 'punct' | 'other' {
  if (char === null) return 'space';
  return charClass(char.codePointAt(0) ?? 0x20);
}

// Places "*" and "~" runs where the reader lets them open and close: where punctuation inside
// a marker meets a letter outside it, that letter is written as a character reference, which
// reads back as the same letter but counts as punctuation. A reference can unsettle the run
// on its other side, so passes repeat until none changes anything.
function fixFlanking(pieces: Piece[]): void {
  for (let pass = 0; pass < 8; pass++) {
    let changed = false;
    let i = 0;
    while (i < pieces.length) {
      const piece = pieces[i];
      if (piece?.kind !== 'delim') {
        i++;
        continue;
      }
      let end = i;
      for (
        let next = pieces[end + 1];
        next?.kind === 'delim' && next.s[0] === piece.s[0];
        next = pieces[end + 1]
      ) {
        end++;
      }
      const run = pieces.slice(i, end + 1) as { kind: 'delim'; open: boolean }[];
      const opens = run.some((p) => p.open);
      const closes = run.some((p) => !p.open);
      if (settleRun(pieces, i, end, opens, closes, piece.s[0] === '_')) changed = true;
      i = end + 1;
    }
    if (!changed) return;
  }
}

// "_" neither opens nor closes inside a word, so it needs punctuation on the side it faces away from.
function settleRun(
  pieces: Piece[],
  start: number,
  end: number,
  opens: boolean,
  closes: boolean,
  strict: boolean,
): boolean {
  let changed = false;
  for (let attempt = 0; attempt < 3; attempt++) {
    const prev = classOf(neighbour(pieces, start - 1, 'before'));
    const next = classOf(neighbour(pieces, end + 1, 'after'));
    const left = next !== 'space' && (next !== 'punct' || prev !== 'other');
    const right = prev !== 'space' && (prev !== 'punct' || next !== 'other');
    const canOpen = left && (!strict || !right || prev === 'punct');
    const canClose = right && (!strict || !left || next === 'punct');
    let fixed = false;
    if (opens && !canOpen) {
      fixed =
        next === 'space' ? refEdge(pieces, end + 1, 'start') : refEdge(pieces, start - 1, 'end');
    } else if (closes && !canClose) {
      fixed =
        prev === 'space' ? refEdge(pieces, start - 1, 'end') : refEdge(pieces, end + 1, 'start');
    }
    if (!fixed) break;
    changed = true;
  }
  return changed;
}

function neighbour(pieces: Piece[], index: number, side: 'before' | 'after'): string | null {
  const piece = pieces[index];
  if (piece === undefined) return null;
  if (piece.kind === 'break') return side === 'before' ? '\n' : '\\';
  if (piece.s === '') return neighbour(pieces, side === 'before' ? index - 1 : index + 1, side);
  return side === 'before' ? lastChar(piece.s) : firstChar(piece.s);
}

function refEdge(pieces: Piece[], index: number, edge: 'start' | 'end'): boolean {
  const piece = pieces[index];
  if (piece === undefined || piece.kind !== 'text' || piece.s === '') return false;
  const char = edge === 'end' ? lastChar(piece.s) : firstChar(piece.s);
  // Punctuation already counts as such; only letters and spaces need a reference.
  if (classOf(char) === 'punct') return false;
  // An "_" left inside a word is no longer inside one once its neighbour is a reference.
  if (edge === 'end') {
    const rest = piece.s.slice(0, -char.length);
    piece.s = rest.replace(/(?<!\\)_+$/, (run) => run.replace(/_/g, '\\_')) + charRef(char);
  } else {
    const rest = piece.s.slice(char.length);
    piece.s = charRef(char) + rest.replace(/^_+/, (run) => run.replace(/_/g, '\\_'));
  }
  return true;
}

// The reader drops whitespace at the edges of a line, so whitespace there is written as a
// character reference.
function joinLines(pieces: Piece[], mode: InlineMode): string {
  const lines: string[] = [];
  let line: Piece[] = [];
  const flush = () => {
    const first = line[0];
    if (first?.kind === 'text' && /^\s/.test(first.s)) {
      const char = firstChar(first.s);
      first.s = charRef(char) + first.s.slice(char.length);
    }
    const last = line[line.length - 1];
    if (last?.kind === 'text' && /\s$/.test(last.s)) {
      const char = lastChar(last.s);
      last.s = last.s.slice(0, -char.length) + charRef(char);
    }
    lines.push(line.map((piece) => (piece.kind === 'break' ? '' : piece.s)).join(''));
    line = [];
  };
  for (const piece of pieces) {
    if (piece.kind === 'break') {
      flush();
      continue;
    }
    line.push(piece);
  }
  flush();
  if (mode !== 'paragraph') return lines.join(' ');
  return lines.join('\\\n');
}
