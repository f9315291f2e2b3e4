// A long note is rendered in pieces, cut before headings, so that an edit re-parses only its
// own piece and a rendering can give way to typing between pieces. A cut is made only where
// the pieces parse as the whole would: before an ATX heading that follows a blank line,
// outside fenced code and display math, and never in a note that defines link references or
// footnotes, which may be used across a cut.

/** Pieces are at least this long, so a short note stays one piece. */
export const CHUNK_MIN_LENGTH = 2_000;

const REFERENCE_DEFINITION = /^ {0,3}\[[^\]]+\]:/m;
const FENCE = /^ {0,3}(`{3,}|~{3,}|\${2,})/;
const HEADING = /^#{1,6}(?:[ \t]|$)/;

export function splitAtHeadings(text: string): string[] {
  if (text.length < 2 * CHUNK_MIN_LENGTH || REFERENCE_DEFINITION.test(text)) return [text];
  const chunks: string[] = [];
  let start = 0;
  let fence: string | null = null;
  let previousBlank = true;
  let at = 0;
  while (at < text.length) {
    const lineEnd = text.indexOf('\n', at);
    const next = lineEnd === -1 ? text.length : lineEnd + 1;
    const line = text.slice(at, lineEnd === -1 ? text.length : lineEnd);
    const marker = FENCE.exec(line)?.[1];
    if (fence !== null) {
      // A fence closes with the same character, at least as long, and nothing after it.
      if (marker !== undefined && marker[0] === fence[0] && marker.length >= fence.length) {
        if (line.trim() === marker) fence = null;
      }
    } else if (marker !== undefined) {
      fence = marker;
    } else if (previousBlank && HEADING.test(line) && at - start >= CHUNK_MIN_LENGTH) {
      chunks.push(text.slice(start, at));
      start = at;
    }
    previousBlank = line.trim() === '';
    at = next;
  }
  chunks.push(text.slice(start));
  return chunks;
}
