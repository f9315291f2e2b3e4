// The applications allowed to sign in here and the addresses each may be sent back to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::authority {

struct Client {
  std::string id;
  std::string redirect_uri;
  std::string post_logout_redirect_uri;
  bool desktop = false;
};

class ClientRegistry {
 public:
  // `web_origin` is the note service's origin, where the browser client lives.
  explicit ClientRegistry(std::string_view web_origin);

  [[nodiscard]] const Client* find(std::string_view client_id) const;
  // Where the account centre sends the user to manage their KorvoNote data.
  [[nodiscard]] std::string data_management_url(const Client& client,
                                                std::string_view account_id) const;

 private:
  std::string web_origin_;
  std::vector<Client> clients_;
};

}  // namespace korvo::authority
