// The authority's own HTML pages. Every value is escaped; forms carry the CSRF token and
// the address to continue at.
#pragma once

#include <string>
#include <string_view>

#include "scopes.h"
#include "store.h"

namespace korvo::authority::pages {

std::string escape(std::string_view text);

struct FormContext {
  std::string csrf;
  std::string return_to;  // a path on this authority
};

std::string sign_in(const FormContext& form, std::string_view email, std::string_view error,
                    bool can_cancel);
std::string sign_up(const FormContext& form, std::string_view email, std::string_view name,
                    std::string_view error);
std::string consent(const FormContext& form, std::string_view client_id, const Scopes& scopes,
                    std::string_view email);
std::string account_centre(const Account& account, std::string_view data_url,
                           std::string_view back_url);
std::string message(std::string_view title, std::string_view text);

}  // namespace korvo::authority::pages
