/*
 * Tests the asset table against a small bundle built in memory. It covers path resolution with its
 * fallbacks, decompressed bodies with their MIME types, and refusal of entries whose sizes, bytes
 * or bounds do not match the blob. It also covers the mapping from extension to type. Bundle
 * compresses each file with Brotli into one blob and records an entry per file; its accessors let
 * a test damage a fresh copy before serving.
 */
#include "core/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mime_types.h"

namespace korvo {
namespace {

std::string compress(const std::string& data) {
  // Sized for Brotli's worst case. `size` goes in as the buffer's capacity and comes back as the
  // bytes written, so the string is trimmed to it.
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        data.size(), reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// A small web build compressed the way the build compresses the real one.
class Bundle {
 public:
  explicit Bundle(const std::vector<std::pair<std::string, std::string>>& files) {
    paths_.reserve(files.size());  // entries point into these strings
    for (const auto& [path, content] : files) {
      const std::string packed = compress(content);
      // Each offset is the blob's length before that stream is appended, so entries lie back to
      // back in file order. Reserving `paths_` first keeps the referenced strings from moving as
      // the vector grows.
      entries_.push_back({.path = paths_.emplace_back(path),
                          .offset = blob_.size(),
                          .compressed_size = packed.size(),
                          .size = content.size()});
      blob_.insert(blob_.end(), packed.begin(), packed.end());
    }
  }
  [[nodiscard]] AssetTable table() const { return {entries_, blob_}; }
  std::vector<AssetEntry>& entries() { return entries_; }
  std::vector<std::uint8_t>& blob() { return blob_; }

 private:
  std::vector<std::string> paths_;
  std::vector<AssetEntry> entries_;
  std::vector<std::uint8_t> blob_;
};

Bundle web_build() {
  return Bundle({
      {"/about.html", "<p>about</p>"},
      {"/assets/index-1a2b.js", "console.log('app');"},
      {"/docs/index.html", "<p>docs</p>"},
      {"/icon.png", std::string("\x89PNG\r\n\x1a\n", 8)},
      {"/index.html", "<!doctype html><div id=root></div>"},
  });
}

// Each request must resolve to some entry: the path itself, a ".html" or "/index.html" completion,
// and otherwise the page, as these cases pin down.
TEST(AssetTable, ResolvesThroughTheFallbackChain) {
  const Bundle bundle = web_build();
  const AssetTable table = bundle.table();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "/index.html"},                                // the bare origin means the page
      {"", "/index.html"},                                 //
      {"/index.html", "/index.html"},                      //
      {"/assets/index-1a2b.js", "/assets/index-1a2b.js"},  // as it stands
      {"/about", "/about.html"},                           // + ".html"
      {"/docs", "/docs/index.html"},                       // + "/index.html"
      {"/docs/", "/docs/index.html"},                      //
      {"/auth/callback", "/index.html"},                   // client-side route → the page
      {"/assets/gone-9z.js", "/index.html"},               // unknown file → the page
      {"/about.html/", "/index.html"},                     //
  };
  for (const auto& [request, expected] : cases) {
    const AssetEntry* entry = table.resolve(request);
    ASSERT_NE(entry, nullptr) << request;
    EXPECT_EQ(entry->path, expected) << request;
  }
}

// Serving goes through the same resolution, so a client-side route gets the page's HTML, and the
// binary PNG bytes must come back unchanged.
TEST(AssetTable, ServesDecompressedBodiesWithTheirType) {
  const Bundle bundle = web_build();
  const AssetTable table = bundle.table();
  struct Case {
    std::string request, body, type;
  };
  const std::vector<Case> cases = {
      {"/", "<!doctype html><div id=root></div>", "text/html"},
      {"/auth/callback", "<!doctype html><div id=root></div>", "text/html"},
      {"/assets/index-1a2b.js", "console.log('app');", "text/javascript"},
      {"/icon.png", std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
  };
  for (const auto& c : cases) {
    const auto served = table.serve(c.request);
    ASSERT_TRUE(served.has_value()) << c.request;
    EXPECT_EQ(served->body, c.body) << c.request;
    EXPECT_EQ(served->mime_type, c.type) << c.request;
  }
}

TEST(AssetTable, RefusesDamagedEntriesAndAMissingPage) {
  {
    Bundle bundle = web_build();
    // Index 1 is the script, following the order in which web_build lists the files.
    bundle.entries()[1].size += 1;  // the stream decodes to fewer bytes than promised
    EXPECT_FALSE(bundle.table().serve("/assets/index-1a2b.js").has_value());
  }
  {
    Bundle bundle = web_build();
    // Index 4 is /index.html, the entry "/" resolves to.
    bundle.entries()[4].size -= 1;  // ... or to more
    EXPECT_FALSE(bundle.table().serve("/").has_value());
  }
  {
    Bundle bundle = web_build();
    // Flipping the first byte of the about page's stream must make serving fail.
    bundle.blob()[bundle.entries()[0].offset] ^= 0xff;
    EXPECT_FALSE(bundle.table().serve("/about").has_value());
  }
  {
    Bundle bundle = web_build();
    // Starting from entry 2's nonzero offset, a length equal to the whole blob reaches past its
    // end.
    bundle.entries()[2].compressed_size = bundle.blob().size();  // runs past the blob
    EXPECT_FALSE(bundle.table().serve("/docs").has_value());
  }
  // Without /index.html there is no fallback: unknown paths resolve to nothing, and even the bare
  // origin is not served.
  const Bundle without_page(std::vector<std::pair<std::string, std::string>>{{"/app.js", "x"}});
  EXPECT_EQ(without_page.table().resolve("/somewhere"), nullptr);
  EXPECT_FALSE(without_page.table().serve("/").has_value());
}

TEST(MimeTypes, ByExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},
      {"/assets/a.js", "text/javascript"},
      {"/assets/a.css", "text/css"},
      {"/assets/KaTeX_Main-Regular.woff2", "font/woff2"},
      {"/assets/KaTeX_Main-Regular.ttf", "font/ttf"},
      {"/ICON.PNG", "image/png"},
      {"/logo.svg", "image/svg+xml"},
      {"/LICENSE", "application/octet-stream"},
      {"/v1.2/README", "application/octet-stream"},  // a dot in a folder is no extension
  };
  // Matching ignores case, and only a dot in the last path segment starts an extension.
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

}  // namespace
}  // namespace korvo
