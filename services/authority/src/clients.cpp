/*
 * Builds a fixed client list: three desktop ids that share one custom-scheme callback and logout
 * address, and a web client whose addresses are derived from the web origin. find matches ids
 * exactly, and data_management_url picks a custom-scheme or web address by the desktop flag.
 */
#include "clients.h"

#include "korvo/form.h"

namespace korvo::authority {

ClientRegistry::ClientRegistry(std::string_view web_origin) : web_origin_(web_origin) {
  for (const char* id : {"note-windows", "note-mac", "note-linux"}) {
    clients_.push_back({id, "app.korvonote://auth/callback", "app.korvonote://auth/logout", true});
  }
  clients_.push_back({"note-web", web_origin_ + "/auth/callback", web_origin_ + "/", false});
}

const Client* ClientRegistry::find(std::string_view client_id) const {
  for (const auto& client : clients_) {
    if (client.id == client_id) return &client;
  }
  return nullptr;
}

std::string ClientRegistry::data_management_url(const Client& client,
                                                std::string_view account_id) const {
  const std::string id = form::encode_component(account_id);
  if (client.desktop) return "app.korvonote://data?account_id=" + id;
  return web_origin_ + "/?settings=data&account_id=" + id;
}

}  // namespace korvo::authority
