/*
 * Dispatches the command line to serve, the user subcommands or token issue. Each of these reads
 * its own flags with parse_flags and works on the Store in the data folder. serve records its
 * issuer in that folder, builds the App and hands it to the HTTP server both for head admission
 * and for handling. The offline token command reads that issuer back. Usage mistakes exit with
 * status 2 and print the usage text, while a missing account or an exception exits with 1.
 */
#include "command_line.h"

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app.h"
#include "korvo/http_server.h"

namespace korvo::authority {
namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  korvo-authority serve --data DIR --cert FILE --key FILE --issuer URL --web-origin URL "
    "[--port 7443]\n"
    "  korvo-authority user create --data DIR --email E --password P [--name N] [--unverified]\n"
    "  korvo-authority user verify|unverify --data DIR --email E\n"
    "  korvo-authority user set --data DIR --email E [--locale en|zh] [--font sans|serif|mono]\n"
    "  korvo-authority token issue --data DIR --email E --scope \"note.read note.write\" "
    "[--jkt THUMBPRINT] [--ttl SECONDS]\n";

constexpr const char* kDatabase = "authority.db";
// `serve` records its issuer here so that tokens minted offline name the same one.
constexpr const char* kIssuerFile = "issuer";

void write_issuer(const std::filesystem::path& data, const std::string& issuer) {
  std::ofstream(data / kIssuerFile, std::ios::trunc) << issuer;
}

std::string read_issuer(const std::filesystem::path& data) {
  std::ifstream in(data / kIssuerFile);
  std::string issuer;
  std::getline(in, issuer);
  // Before serve has written the file, or when its first line is empty, the default local issuer
  // is used.
  return issuer.empty() ? "https://localhost:7443" : issuer;
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int usage(const std::string& message) {
  std::cerr << "korvo-authority: " << message << "\n" << kUsage;
  return 2;
}

std::filesystem::path prepare_data(const std::string& dir) {
  std::filesystem::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  return dir;
}

std::optional<std::int64_t> parse_integer(const std::string& text, std::int64_t min,
                                          std::int64_t max) {
  try {
    std::size_t used = 0;
    const long long value = std::stoll(text, &used);
    // The whole text must be a number within range: for "80x", used is 2 of 3, so it is refused,
    // as is anything stoll throws on.
    if (used != text.size() || value < min || value > max) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int serve(const Flags& flags) {
  // The port defaults to 7443 and must lie in 1..65535, so the cast to uint16_t below cannot wrap.
  const auto port =
      parse_integer(flags.values.count("port") ? flags.values.at("port") : "7443", 1, 65535);
  if (!port) return usage("--port must be a port number");
  const auto data = prepare_data(flags.values.at("data"));
  Store store(data / kDatabase);
  const auto signer = TokenSigner::open_or_create(data, flags.values.at("issuer"));
  write_issuer(data, flags.values.at("issuer"));
  App app({flags.values.at("issuer"), flags.values.at("web-origin")}, store, signer, now_seconds);

  http::ServerOptions options;
  options.port = static_cast<std::uint16_t>(*port);
  options.cert_file = flags.values.at("cert");
  options.key_file = flags.values.at("key");
  // admit lets the server run App::admit on each request head before its body is read.
  options.admit = [&app](const http::Request& head) { return app.admit(head); };
  options.threads = 4;
  // Password checks take one core at most, whatever the sign-in load: the other stays with
  // token refreshes and pages.
  options.heavy_threads = 1;
  std::cerr << "korvo-authority: serving " << flags.values.at("issuer") << " on port " << *port
            << "\n";
  http::serve(options, [&app](const http::Request& request) { return app.handle(request); });
  return 0;
}

int user_command(const std::string& action, const std::vector<std::string>& rest) {
  // These start with what every user action shares and are widened per action before parsing, so
  // --password is an unknown option for verify.
  std::set<std::string> valued = {"data", "email"};
  std::set<std::string> switches;
  std::set<std::string> required = {"data", "email"};
  if (action == "create") {
    valued.insert({"password", "name"});
    switches.insert("unverified");
    required.insert("password");
  } else if (action == "set") {
    valued.insert({"locale", "font"});
  } else if (action != "verify" && action != "unverify") {
    return usage("unknown user command '" + action + "'");
  }
  const auto parsed = parse_flags(rest, valued, switches, required);
  if (const auto* error = std::get_if<UsageError>(&parsed)) return usage(error->message);
  const auto& flags = std::get<Flags>(parsed);
  const auto email = normalize_email(flags.values.at("email"));
  if (!email) return usage("--email is not an email address");
  Store store(prepare_data(flags.values.at("data")) / kDatabase);

  if (action == "create") {
    const std::string& password = flags.values.at("password");
    if (password.size() < 8) return usage("--password needs at least 8 characters");
    const std::string name =
        flags.values.count("name") ? flags.values.at("name") : email->substr(0, email->find('@'));
    const auto account = store.create_account(
        *email, name, password, !flags.switches.contains("unverified"), now_seconds());
    // create_account gives nothing when the email is already taken; otherwise the new id is
    // printed on stdout.
    if (!account) {
      std::cerr << "korvo-authority: an account with that email already exists\n";
      return 1;
    }
    std::cout << account->id << "\n";
    return 0;
  }
  bool changed = false;
  if (action == "set") {
    std::optional<std::string> locale;
    std::optional<std::string> font;
    if (flags.values.count("locale")) locale = flags.values.at("locale");
    if (flags.values.count("font")) font = flags.values.at("font");
    if (locale && *locale != "en" && *locale != "zh") return usage("--locale must be en or zh");
    if (font && *font != "sans" && *font != "serif" && *font != "mono") {
      return usage("--font must be sans, serif or mono");
    }
    // Each given value is checked before the store is touched, and at least one of the two must be
    // present.
    if (!locale && !font) return usage("give --locale or --font");
    changed = store.set_preferences(*email, locale, font);
  } else {
    changed = store.set_verified(*email, action == "verify");
  }
  // Both store calls return false when no account has the email.
  if (!changed) {
    std::cerr << "korvo-authority: no account has that email\n";
    return 1;
  }
  return 0;
}

// Mints an access token directly; whoever can run this can read the signing key anyway.
int token_command(const std::vector<std::string>& rest) {
  const auto parsed =
      parse_flags(rest, {"data", "email", "scope", "jkt", "ttl"}, {}, {"data", "email", "scope"});
  if (const auto* error = std::get_if<UsageError>(&parsed)) return usage(error->message);
  const auto& flags = std::get<Flags>(parsed);
  const auto scopes = parse_scopes(flags.values.at("scope"));
  if (!scopes) return usage("--scope names an unknown scope");
  // ttl defaults to 900 seconds and must lie between -86400 and 2592000, which is 30 days.
  const auto ttl = parse_integer(flags.values.count("ttl") ? flags.values.at("ttl") : "900", -86400,
                                 30LL * 86400);
  if (!ttl) return usage("--ttl must be a number of seconds");
  const auto email = normalize_email(flags.values.at("email"));
  if (!email) return usage("--email is not an email address");
  const std::filesystem::path data = flags.values.at("data");
  Store store(data / kDatabase);
  const auto account = store.account_by_email(*email);
  if (!account) {
    std::cerr << "korvo-authority: no account has that email\n";
    return 1;
  }
  // The issuer is the one serve wrote to the data folder, or the default when there is none.
  const auto signer = TokenSigner::open_existing(data, read_issuer(data));
  // The token is issued for the note-linux client, carries the account's verified flag and is
  // bound to no key unless --jkt is given.
  AccessTokenRequest request{account->id,  "note-linux", *scopes,
                             std::nullopt, *ttl,         account->email_verified};
  if (flags.values.count("jkt")) request.jkt = flags.values.at("jkt");
  std::cout << signer.access_token(request, now_seconds()) << "\n";
  return 0;
}

}  // namespace

std::variant<Flags, UsageError> parse_flags(const std::vector<std::string>& args,
                                            const std::set<std::string>& valued,
                                            const std::set<std::string>& switches,
                                            const std::set<std::string>& required) {
  Flags flags;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Every argument must start with --. A value is taken only right after a valued name, so
    // "--data --email" makes "--email" the value of data.
    if (!args[i].starts_with("--")) return UsageError{"unexpected argument '" + args[i] + "'"};
    const std::string name = args[i].substr(2);
    if (switches.contains(name)) {
      flags.switches.insert(name);
    } else if (valued.contains(name)) {
      if (i + 1 >= args.size()) return UsageError{"--" + name + " needs a value"};
      // emplace fails on a second occurrence, so repeating a flag is an error rather than the last
      // one winning.
      if (!flags.values.emplace(name, args[++i]).second) {
        return UsageError{"--" + name + " is given twice"};
      }
    } else {
      return UsageError{"unknown option --" + name};
    }
  }
  // Required names are checked only after every argument is read, so an unknown or repeated option
  // is reported before a missing one.
  for (const auto& name : required) {
    if (!flags.values.contains(name)) return UsageError{"--" + name + " is required"};
  }
  return flags;
}

int run_command_line(const std::vector<std::string>& args) {
  ::umask(077);  // the database and keys are for the owner only
  try {
    if (args.empty()) return usage("no command given");
    // rest drops the command word; user and token then pass rest on without their subcommand word
    // too.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "serve") {
      const auto parsed = parse_flags(rest, {"port", "data", "cert", "key", "issuer", "web-origin"},
                                      {}, {"data", "cert", "key", "issuer", "web-origin"});
      if (const auto* error = std::get_if<UsageError>(&parsed)) return usage(error->message);
      return serve(std::get<Flags>(parsed));
    }
    if (args[0] == "user" && !rest.empty()) {
      return user_command(rest[0], {rest.begin() + 1, rest.end()});
    }
    if (args[0] == "token" && !rest.empty() && rest[0] == "issue") {
      return token_command({rest.begin() + 1, rest.end()});
    }
    return usage("unknown command");
  } catch (const std::exception& error) {
    std::cerr << "korvo-authority: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace korvo::authority
