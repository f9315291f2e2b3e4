/*
 * Renders note Markdown to HTML with cmark-gfm. render_markdown registers the core extensions once
 * per process, builds a parser with the GFM extensions attached, and parses the whole input. It
 * then calls escape_raw_html to turn raw HTML nodes into text before rendering. The small deleter
 * structs let unique_ptr release the parser, the document, the iterator and the rendered string on
 * every path, including when an exception is thrown.
 */
#include "render.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <memory>
#include <mutex>
#include <vector>

namespace korvo::note {
namespace {

struct ParserFree {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeFree {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterFree {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};
struct CharsFree {
  void operator()(char* text) const {
    free(text);  // NOLINT(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
  }
};

// An extension name that is not registered is skipped without error, and the parser runs without
// it.
void attach(cmark_parser* parser, const char* name) {
  if (auto* extension = cmark_find_syntax_extension(name)) {
    cmark_parser_attach_syntax_extension(parser, extension);
  }
}

// Turns raw HTML nodes into text nodes, which the renderer escapes.
void escape_raw_html(cmark_node* document) {
  // The nodes are only collected during the walk and are replaced after it ends, so the tree does
  // not change under the iterator.
  std::vector<cmark_node*> raw;
  const std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(document));
  for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
       event = cmark_iter_next(iter.get())) {
    auto* node = cmark_iter_get_node(iter.get());
    const auto type = cmark_node_get_type(node);
    // Only the enter event is used, so each HTML node is collected once.
    if (event == CMARK_EVENT_ENTER &&
        (type == CMARK_NODE_HTML_BLOCK || type == CMARK_NODE_HTML_INLINE)) {
      raw.push_back(node);
    }
  }
  for (auto* node : raw) {
    const bool block = cmark_node_get_type(node) == CMARK_NODE_HTML_BLOCK;
    auto* text = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(text, cmark_node_get_literal(node));
    // An HTML block sits where a block must go, so its text is wrapped in a paragraph. Inline HTML
    // is swapped for the text node directly.
    if (block) {
      auto* paragraph = cmark_node_new(CMARK_NODE_PARAGRAPH);
      cmark_node_append_child(paragraph, text);
      cmark_node_replace(node, paragraph);
    } else {
      cmark_node_replace(node, text);
    }
    // cmark_node_replace unlinks the old node but does not free it, so it is freed here.
    cmark_node_free(node);
  }
}

}  // namespace

std::string render_markdown(std::string_view markdown) {
  static std::once_flag registered;
  // call_once makes registration happen once, even when several threads render at the same time.
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

  // CMARK_OPT_VALIDATE_UTF8 makes cmark replace invalid UTF-8 with U+FFFD. The same options are
  // passed to the renderer below.
  const int options = CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8;
  const std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(options));
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist", "tagfilter"}) {
    attach(parser.get(), name);
  }
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  const std::unique_ptr<cmark_node, NodeFree> document(cmark_parser_finish(parser.get()));
  escape_raw_html(document.get());
  // The parser's extension list is passed to the renderer so that extension nodes such as tables
  // are rendered. The string is allocated with malloc and freed by CharsFree. A null result gives
  // an empty string.
  const std::unique_ptr<char, CharsFree> html(
      cmark_render_html(document.get(), options, cmark_parser_get_syntax_extensions(parser.get())));
  return html ? std::string(html.get()) : std::string();
}

}  // namespace korvo::note
