// Fields every screen shows but no record stores: titles, the preview line, the
// list summary, and the order of note lists.
import type { Note, NoteSummary } from './noteRecords';

const HEADING_TITLE_LIMIT = 200;
const PREVIEW_LIMIT = 140;
const AUTO_TITLE_UNITS = 24;
const AUTO_TITLE_TOKENS = 10;

// The lazy text leaves a closing run of "#" to the optional tail, even with no space before it.
const ATX_HEADING = /^\s{0,3}#{1,6}\s+(.+?)\s*#*\s*$/;
const IMAGE = /!\[[^\]]*\]\([^)]*\)/g;
const LINK = /\[([^\]]*)\]\([^)]*\)/g;
const EMPHASIS = /[*_`~]/g;
// Each CJK ideograph, kana or Hangul syllable counts as a word of its own.
const TITLE_TOKEN =
  /[\u3400-\u9FFF\u3040-\u30FF\uAC00-\uD7AF]|[A-Za-z0-9]+(?:['\u2019-][A-Za-z0-9]+)*/g;

function splitLines(text: string): string[] {
  return text.split('\n').map((line) => (line.endsWith('\r') ? line.slice(0, -1) : line));
}

function cleanTitle(text: string): string {
  return text
    .replace(IMAGE, '')
    .replace(LINK, '$1')
    .replace(EMPHASIS, '')
    .trim()
    .slice(0, HEADING_TITLE_LIMIT);
}

export function headingTitle(content: string): string {
  const lines = splitLines(content);
  for (const line of lines) {
    const heading = ATX_HEADING.exec(line);
    if (heading?.[1] !== undefined) return cleanTitle(heading[1]);
  }
  const first = lines.map((line) => line.trim()).find((line) => line !== '');
  if (first === undefined) return '';
  return cleanTitle(first.replace(/^#+\s*/, ''));
}

export function shortenTitle(title: string): string {
  const tokens = [...title.matchAll(TITLE_TOKEN)];
  if (tokens.length <= AUTO_TITLE_TOKENS && title.length <= AUTO_TITLE_UNITS) return title;
  let cut = -1;
  for (const token of tokens.slice(0, AUTO_TITLE_TOKENS)) {
    const end = token.index + token[0].length;
    if (end > AUTO_TITLE_UNITS) break;
    cut = end;
  }
  if (cut < 0) cut = Math.min(AUTO_TITLE_UNITS, title.length);
  return title.slice(0, cut).trimEnd();
}

export function automaticTitle(content: string): string {
  return shortenTitle(headingTitle(content));
}

export function previewLine(content: string): string {
  const first = content
    .replace(/\r\n/g, '\n')
    .split('\n')
    .map((line) => line.trim())
    .find((line) => line !== '');
  return (first ?? '').slice(0, PREVIEW_LIMIT);
}

export function toSummary(note: Note): NoteSummary {
  return {
    id: note.id,
    notebookId: note.notebookId,
    title: note.title,
    format: note.format,
    preview: previewLine(note.contentMarkdown),
    tagIds: note.tagIds,
    updatedAt: note.updatedAt,
    isDeleted: note.isDeleted,
  };
}

/** Newest first; the sort is stable, so equal times keep the store's (id) order. */
export function newestFirst<T extends { updatedAt: string }>(items: readonly T[]): T[] {
  return [...items].sort((a, b) =>
    a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0,
  );
}
