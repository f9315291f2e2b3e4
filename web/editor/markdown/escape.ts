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
const WORD_CHAR = /[A-Za-z0-9_]/;

export interface TextEscapeOptions {
  /** Replace "<" and ">" by character references (not in image descriptions). */
  angleBrackets: boolean;
  /** Escape "|" (table cells). */
  pipes: boolean;
  /** Escape "_" inside words too (where "_" also marks italic text). */
  underscores?: boolean;
}

/** Backslash escapes and references that keep text from reading as Markdown syntax. */
export function escapeText(text: string, options: TextEscapeOptions): string {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const char = text[i];
    switch (char) {
      case '<':
        out += options.angleBrackets ? '&lt;' : '<';
        break;
      case '>':
        out += options.angleBrackets ? '&gt;' : '>';
        break;
      case '`':
      case '*':
      case '\\':
      case '~':
      case '[':
      case ']':
        out += '\\' + char;
        break;
      case '_':
        out +=
          !options.underscores &&
          WORD_CHAR.test(text[i - 1] ?? '') &&
          WORD_CHAR.test(text[i + 1] ?? '')
            ? '_'
            : '\\_';
        break;
      case '|':
        out += options.pipes ? '\\|' : '|';
        break;
      case '\n':
      case '\r':
        // A line break inside text (only a reference can have put it there) stays one.
        out += charRef(char);
        break;
      case '&':
        ENTITY_LIKE.lastIndex = i;
        out += ENTITY_LIKE.exec(text)?.index === i ? '\\&' : '&';
        break;
      default:
        out += char;
    }
  }
  return out;
}

// Characters that, escaped, split a bare address so that link detection no longer sees it.
const LINK_BREAKERS = new Set(['.', ':', '/', '@']);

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
  if (!linkify.test(text)) return positions;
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
