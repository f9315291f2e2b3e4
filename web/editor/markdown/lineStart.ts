/**
 * Escapes for text at the start of a line that would otherwise read as a block marker: a list
 * item, an ATX heading, a setext underline or a table delimiter row. Returns the escaped head
 * and how many characters of the raw text it covers.
 */
export function escapeLineStart(
  raw: string,
  where: 'paragraph' | 'afterBreak',
): { head: string; consumed: number } {
  const ordered = /^([0-9]{1,9})([.)])(?=[ \t]|$)/.exec(raw);
  if (ordered) return { head: `${ordered[1]}\\${ordered[2]}`, consumed: ordered[0].length };
  if (/^\+(?=[ \t]|$)/.test(raw)) return { head: '\\+', consumed: 1 };
  if (raw.startsWith('-')) return { head: '\\-', consumed: 1 };
  if (/^#{1,6}(?=[ \t]|$)/.test(raw)) return { head: '\\#', consumed: 1 };
  if (where === 'afterBreak' && /^[=|:]/.test(raw)) return { head: '\\' + raw[0], consumed: 1 };
  return { head: '', consumed: 0 };
}
