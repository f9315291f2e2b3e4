// Request bytes as a client sends them: the HTTP parser, the query and the router.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <string_view>

#include "korvo/http_server.h"

namespace bhttp = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once, on the first call. It has a literal path, a one-parameter path and a two-parameter
  // path, and every route answers with no_content.
  static const korvo::http::Router router = [] {
    korvo::http::Router r;
    const auto ok = [](const korvo::http::Request&, const korvo::http::Params&) {
      return korvo::http::no_content();
    };
    r.add("GET", "/notes/trash", ok);
    r.add("GET", "/notes/{id}", ok);
    r.add("POST", "/notes/{id}/versions/{versionId}/restore", ok);
    return r;
  }();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bhttp::request_parser<bhttp::string_body> parser;
  // The header is limited to 16 KiB and the body to 64 KiB. Eager mode makes put read the body in
  // the same call as the header.
  parser.header_limit(16 * 1024);
  parser.body_limit(64 * 1024);
  parser.eager(true);
  boost::beast::error_code ec;
  // Parse errors land in ec and are ignored; only a finished header matters.
  parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
  if (!parser.is_header_done()) return 0;
  const auto& head = parser.get();
  korvo::http::Request request;
  request.method = std::string(head.method_string());
  request.target = std::string(head.target());
  const auto question = request.target.find('?');
  // With no '?', substr(0, npos) keeps the whole target as the path.
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) {
    request.query = korvo::http::parse_query(std::string_view(request.target).substr(question + 1));
  }
  // The results are discarded; only crashes and sanitizer reports count.
  static_cast<void>(korvo::http::percent_decode(request.path));
  static_cast<void>(router.find(request.method, request.path));
  static_cast<void>(router.dispatch(request, request.path));
  return 0;
}
