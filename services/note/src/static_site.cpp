/*
 * Serves the built web UI from a canonical root to GET requests only. The percent-decoded path is
 * split into segments, dropping empty and "." ones and refusing "..", then resolved and checked to
 * stay under the root. A path with no regular file behind it gets index.html, unless it has an
 * extension. Headers follow the served file's extension, and long caching applies only to files
 * that exist under "assets".
 */
#include "static_site.h"

#include <fstream>
#include <map>
#include <sstream>

namespace korvo::note {
namespace {

// Extension matching is case-sensitive, so ".PNG" and files with no extension get
// application/octet-stream.
std::string content_type_of(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".webmanifest", "application/manifest+json"},
      {".map", "application/json"}};
  const auto it = types.find(file.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

// Reads the whole file as bytes; nullopt only when it cannot be opened.
std::optional<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

StaticSite::StaticSite(const std::filesystem::path& root)
    : root_(std::filesystem::weakly_canonical(root)) {}

http::Response StaticSite::serve(const http::Request& request) const {
  if (request.method != "GET") {
    return http::error(405, "Method not allowed");
  }
  const auto decoded = http::percent_decode(request.path);
  if (!decoded || decoded->empty() || decoded->front() != '/')
    return http::error(404, "Not found.");

  std::filesystem::path relative;
  // Starting at 1 skips the leading '/'. For "/a//b", the segments are "a", "" and "b", which
  // gives the relative path a/b. For "/", the only segment is empty and the loop ends with an
  // empty path.
  for (std::size_t start = 1; start <= decoded->size();) {
    const auto end = std::min(decoded->find('/', start), decoded->size());
    const auto segment = decoded->substr(start, end - start);
    if (segment == "..") return http::error(404, "Not found.");
    if (!segment.empty() && segment != ".") relative /= segment;
    start = end + 1;
  }

  std::error_code ec;
  auto file = std::filesystem::weakly_canonical(root_ / relative, ec);
  // Symbolic links may point anywhere; only what resolves inside the root is served.
  const auto within = file.lexically_relative(root_);
  // An empty lexically_relative result means the path cannot be expressed under the root. The root
  // itself gives ".", which is not a regular file, so "/" falls back to index.html.
  const bool inside = !ec && !within.empty() && *within.begin() != "..";
  const bool is_file = inside && std::filesystem::is_regular_file(file, ec);
  // "/notes/x" falls back to the page, while a missing "/app.js" is a 404.
  const bool is_asset = relative.has_extension();
  if (!is_file) {
    // A missing asset is an error; any other path is a page of the app.
    if (is_asset) return http::error(404, "Not found.");
    file = root_ / "index.html";
  }
  auto content = read_file(file);
  if (!content) return http::error(404, "Not found.");

  http::Response response;
  response.set_header("Content-Type", content_type_of(file));
  // Vite names built assets by content hash, so they never change; the page itself must.
  const bool hashed = relative.begin() != relative.end() && *relative.begin() == "assets";
  response.set_header("Cache-Control",
                      hashed && is_file ? "public, max-age=31536000, immutable" : "no-cache");
  if (file.extension() == ".html") {
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Referrer-Policy", "no-referrer");
  }
  response.body = std::move(*content);
  return response;
}

}  // namespace korvo::note
