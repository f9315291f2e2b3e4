// Note text: the automatic title, the preview, and the image names a note refers to.
#include <cstdint>
#include <string_view>

#include "images.h"
#include "korvo/utf8.h"
#include "text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto title = korvo::note::automatic_title(text);
  // A title is at most 24 UTF-16 code units and always UTF-8, whatever came in.
  if (korvo::note::utf16_length(title) > 24 || !korvo::utf8::valid(title)) __builtin_trap();
  const auto preview = korvo::note::preview(text);
  if (korvo::note::utf16_length(preview) > 140 || !korvo::utf8::valid(preview)) __builtin_trap();
  for (const auto& name : korvo::note::upload_names_in(text)) {
    if (name.size() > 73) __builtin_trap();
    static_cast<void>(korvo::note::is_upload_name(name));
  }
  return 0;
}
