// Uploads: the first line is the Content-Type header, the rest the multipart body.
#include <cstdint>
#include <string_view>

#include "korvo/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const auto type = input.substr(0, newline);
  const auto body =
      newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);
  try {
    for (const auto& part : korvo::http::parse_multipart(type, body)) {
      // Every part is a view into the body it came from.
      if (!part.body.empty() && (part.body.data() < body.data() ||
                                 part.body.data() + part.body.size() > body.data() + body.size())) {
        __builtin_trap();
      }
    }
  } catch (const korvo::http::MultipartError&) {
  }
  return 0;
}
