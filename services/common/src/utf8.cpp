/*
 * Checks that a byte string is well-formed UTF-8. ASCII bytes pass on their own, and each lead
 * byte sets the sequence length and the allowed range of the second byte, which rules out overlong
 * forms, surrogates and values past U+10FFFF.
 */
#include "korvo/utf8.h"

namespace korvo::utf8 {

bool valid(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // allowed range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
      // Lone continuation bytes 0x80–0xBF and the leads 0xC0, 0xC1 and 0xF5–0xFF are refused here.
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      // Example: ED A0 80 fails because after 0xED the second byte may be at most 0x9F.
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace korvo::utf8
