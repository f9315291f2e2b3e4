/*
 * Only https URLs with a non-empty host are in scope; any port passes.
 */
#include "core/http_scope.h"

namespace korvo {

bool in_http_scope(const Url& url) {
  return url.scheme == "https" && url.host.has_value() && !url.host->empty();
}

}  // namespace korvo
