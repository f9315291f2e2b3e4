// Form bodies, query strings and cookie headers as the authority reads them.
#include <cstdint>
#include <string_view>

#include "korvo/form.h"
#include "korvo/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto fields = korvo::form::parse(text)) {
    if (korvo::form::is_utf8(*fields)) {
      // What was read encodes and reads back the same.
      if (korvo::form::parse(korvo::form::encode(*fields)) != fields) __builtin_trap();
    }
  }
  static_cast<void>(korvo::form::parse_cookies(text));
  static_cast<void>(korvo::utf8::valid(text));
  return 0;
}
