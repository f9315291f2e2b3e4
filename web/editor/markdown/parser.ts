import MarkdownIt from 'markdown-it';

// CommonMark with GFM tables and strikethrough; raw HTML stays text; bare addresses and
// domain names become links (the http scheme is added to those written without one).
export const markdownParser = new MarkdownIt('default', {
  html: false,
  linkify: true,
  breaks: false,
  typographer: false,
});
markdownParser.linkify.set({ fuzzyLink: true });

/**
 * What every link the finder knows holds: a scheme's ":" or "//", an address's "@", or a dot
 * right before a domain ending. The finder's own search is asked about each run of text in a
 * paragraph and costs far more than this look, which most prose fails.
 */
export const LINK_HINT = /[:@]|\/\/|\.[^\s.]/;

const findLink = markdownParser.linkify.test.bind(markdownParser.linkify);
markdownParser.linkify.test = (text: string) => LINK_HINT.test(text) && findLink(text);
