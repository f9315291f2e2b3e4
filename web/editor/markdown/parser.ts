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
