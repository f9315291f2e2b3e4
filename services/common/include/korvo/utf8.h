// Text that comes in from forms and JSON is checked at the door: stored text must be UTF-8,
// or every later answer that carries it fails.
#pragma once

#include <string_view>

namespace korvo::utf8 {

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or code points
// beyond U+10FFFF.
bool valid(std::string_view text);

}  // namespace korvo::utf8
