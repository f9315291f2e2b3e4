import { markdownParser } from './parser';

const { isMdAsciiPunct, isPunctCharCode, isWhiteSpace } = markdownParser.utils;

/** How the inline reader classifies a character next to a "*" or "~" run. */
export function charClass(code: number): 'space' | 'punct' | 'other' {
  if (isWhiteSpace(code)) return 'space';
  if (isMdAsciiPunct(code) || isPunctCharCode(code)) return 'punct';
  return 'other';
}

/** A numeric character reference, which reads back as the character but counts as punctuation. */
export function charRef(char: string): string {
  return `&#${char.codePointAt(0)};`;
}

// "&" followed by what reads as a character reference; a backslash keeps it literal.
const ENTITY_LIKE = /&(?=#[0-9]{1,7};|#[xX][0-9a-fA-F]{1,6};|[A-Za-z][A-Za-z0-9]{0,31};)/g;
const ALNUM = /[A-Za-z0-9]/;

// A run of "_" between two letters or digits cannot open or close emphasis.
function insideWord(text: string, index: number): boolean {
  let start = index;
  while (text[start - 1] === '_') start--;
  let end = index + 1;
  while (text[end] === '_') end++;
  return ALNUM.test(text[start - 1] ?? '') && ALNUM.test(text[end] ?? '');
}

export interface TextEscapeOptions {
  /** Replace "<" and ">" by character references (not in image descriptions). */
  angleBrackets: boolean;
  /** Escape "|" (table cells). */
  pipes: boolean;
  /** Escape "_" inside words too (where "_" also marks italic text). */
  underscores?: boolean;
}

const SPECIAL = /[<>`*\\~[\]_|&\n\r]/g;

/** Backslash escapes and references that keep text from reading as Markdown syntax. */
export function escapeText(text: string, options: TextEscapeOptions): string {
  SPECIAL.lastIndex = 0;
  if (!SPECIAL.test(text)) return text;
  return text.replace(SPECIAL, (char, index: number) => {
    switch (char) {
      case '<':
        return options.angleBrackets ? '&lt;' : '<';
      case '>':
        return options.angleBrackets ? '&gt;' : '>';
      case '_':
        return !options.underscores && insideWord(text, index) ? '_' : '\\_';
      case '|':
        return options.pipes ? '\\|' : '|';
      case '&':
        ENTITY_LIKE.lastIndex = index;
        return ENTITY_LIKE.exec(text)?.index === index ? '\\&' : '&';
      case '\n':
      case '\r':
        // A line break inside text (only a reference can have put it there) stays one.
        return charRef(char);
      default:
        return '\\' + char;
    }
  });
}

// Characters that, escaped, split a bare address so that link detection no longer sees it.
const LINK_BREAKERS = new Set(['.', ':', '/', '@']);
const MAYBE_LINK = /\.[^\s.,;:!?'")\]}>]|@|\/\//;

/**
 * Positions in `text` to escape so that plain text is not detected as a bare link when read
 * back. Detection runs on unescaped runs of text, so one escaped "." or ":" ends it there.
 */
export function linkBreakPositions(text: string): Set<number> {
  const positions = new Set<number>();
  // The reader also looks for an address at each ":" that follows a scheme it knows.
  for (const match of text.matchAll(/(?:^|[^a-z0-9.+-])(?:https?|ftp|mailto):/gi)) {
    positions.add((match.index ?? 0) + match[0].length - 1);
  }
  const linkify = markdownParser.linkify;
  // Detection needs a dot before letters (a domain), an "@" or a "//"; most text has none.
  if (!MAYBE_LINK.test(text) || !linkify.test(text)) return positions;
  for (const match of linkify.match(text) ?? []) {
    for (let i = match.index; i < match.lastIndex; i++) {
      if (LINK_BREAKERS.has(text.charAt(i))) positions.add(i);
    }
  }
  return positions;
}

/** Escapes text as `escapeText` does, with a backslash before each forced position. */
export function escapeTextBreakingLinks(text: string, options: TextEscapeOptions): string {
  const positions = linkBreakPositions(text);
  if (positions.size === 0) return escapeText(text, options);
  let out = '';
  let from = 0;
  for (const position of [...positions].sort((a, b) => a - b)) {
    out += escapeText(text.slice(from, position), options) + '\\' + text[position];
    from = position + 1;
  }
  return out + escapeText(text.slice(from), options);
}
