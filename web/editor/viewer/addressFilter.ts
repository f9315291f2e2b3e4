// The viewer's rule for every URL-bearing attribute: a relative address, or one of a few plain
// schemes. Everything else (javascript:, data:, blob:, vbscript:, …) becomes empty. Markdown's
// character references are decoded before this runs, so an obfuscated scheme is seen as such.
const ALLOWED_SCHEME = /^(?:https?|ircs?|mailto|xmpp)$/i;

export function filterAddress(value: string): string {
  const colon = value.indexOf(':');
  if (colon === -1) return value;
  // A colon after the first "/", "?" or "#" belongs to a relative address's path or query.
  const firstDelimiter = value.search(/[/?#]/);
  if (firstDelimiter !== -1 && colon > firstDelimiter) return value;
  return ALLOWED_SCHEME.test(value.slice(0, colon)) ? value : '';
}
