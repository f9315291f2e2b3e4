// Strict multipart/form-data parsing (RFC 7578) for uploads: anything malformed is refused
// rather than guessed at.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::http {

struct FormPart {
  std::string name;          // the form field name
  std::string filename;      // as sent, unsanitised; "" when the part is not a file
  std::string content_type;  // as sent; "" when absent
  std::string_view body;     // a view into the parsed body, which must outlive it
};

class MultipartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `content_type` is the request's Content-Type header (it carries the boundary).
std::vector<FormPart> parse_multipart(std::string_view content_type, std::string_view body);

}  // namespace korvo::http
