const PERMITTED_SCHEMES = new Set([
  'http',
  'https',
  'ftp',
  'ftps',
  'mailto',
  'tel',
  'callto',
  'sms',
  'cid',
  'xmpp',
]);

// Browsers ignore whitespace and control characters inside a scheme ("java\tscript:"), so
// they are removed before the scheme is looked at.
function ignoredInScheme(char: string): boolean {
  const code = char.charCodeAt(0);
  return code <= 0x20 || (code >= 0x7f && code <= 0xa0) || /\s/.test(char);
}

/** The characters of `text` a browser reads, in order. */
function compact(text: string): string {
  let out = '';
  for (const char of text) if (!ignoredInScheme(char)) out += char;
  return out;
}

/** Whether a link target is a permitted URI: a listed scheme or a relative reference. */
export function isPermittedHref(href: string): boolean {
  // Only what stands before the first ":" can make a scheme; a note's Markdown holds many links,
  // so the rest of each address is not looked at.
  const colon = href.indexOf(':');
  if (colon === -1) return compact(href) !== '';
  const scheme = /^([a-z][a-z0-9+.-]*):$/i.exec(compact(href.slice(0, colon + 1)));
  return scheme === null || PERMITTED_SCHEMES.has((scheme[1] ?? '').toLowerCase());
}
