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

/** Whether a link target is a permitted URI: a listed scheme or a relative reference. */
export function isPermittedHref(href: string): boolean {
  const compact = [...href].filter((char) => !ignoredInScheme(char)).join('');
  if (compact === '') return false;
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(compact);
  if (scheme === null) return true;
  return PERMITTED_SCHEMES.has((scheme[1] ?? '').toLowerCase());
}
