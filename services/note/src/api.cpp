/*
 * Maps the note HTTP API onto NoteService. The constructor registers every route through on(),
 * which records an (access, body kind) rule in rules_ in the same order the route is added to
 * router_. on() also wraps each action so the caller is authorized first and a StoreError becomes
 * a 404 or 400. admit() runs on a request head before the body is read: it finds the route,
 * authorizes the caller and picks a body size limit from the route's rule. handle() then
 * dispatches the full request and adds Cache-Control: no-store unless the action set its own,
 * while CallerScope lets authorize() take a principal from the current thread instead of the
 * Authorization header.
 */
#include "api.h"

#include <algorithm>
#include <cmath>

#include "archive.h"
#include "images.h"
#include "json_writer.h"
#include "korvo/crypto.h"
#include "korvo/multipart.h"
#include "mapped_file.h"
#include "render.h"
#include "request_body.h"
#include "text.h"

namespace korvo::note {
namespace {

using http::Error;
using http::Params;
using http::Request;
using http::Response;
using nlohmann::json;

// Path ids are UUIDs; anything else cannot name a record, so it is not found.
const std::string& note_id(const Params& params, const char* name = "id") {
  // params.at throws if the route has no such parameter. A non-UUID id gets the same 404 as an
  // unknown one.
  const auto& id = params.at(name);
  if (!is_uuid(id)) throw Error(404, "Note not found.");
  return id;
}

// Same rule as note_id for the notebook id, with the notebook wording in the 404.
const std::string& notebook_id(const Params& params) {
  const auto& id = params.at("id");
  if (!is_uuid(id)) throw Error(404, "Notebook not found.");
  return id;
}

// Notes are listed as summaries through to_summary_json, not as full records.
json list_json(const std::vector<Note>& notes) {
  json out = json::array();
  for (const auto& note : notes) out.push_back(to_summary_json(note));
  return out;
}

// Full records, such as notebooks and tags, go through each type's own to_json overload.
template <typename T>
json records_json(const std::vector<T>& records) {
  json out = json::array();
  for (const auto& record : records) out.push_back(to_json(record));
  return out;
}

Response zip_response(std::string data, const std::string& file_name) {
  Response response;
  response.set_header("Content-Type", "application/zip");
  // file_name is placed inside the quotes exactly as given; every caller passes a fixed name.
  response.set_header("Content-Disposition", "attachment; filename=\"" + file_name + "\"");
  response.body = std::move(data);
  return response;
}

// The one part named "file" of a multipart upload, a view into `body`.
http::FormPart file_part(const Request& request, std::string_view body) {
  // A parse error and a body with no "file" part give the same 400. Parts with other names are
  // ignored and a second "file" part is refused. The returned part's body points into `body`,
  // which must outlive it.
  std::vector<http::FormPart> parts;
  try {
    parts = http::parse_multipart(request.header("Content-Type"), body);
  } catch (const http::MultipartError&) {
    throw Error(400, "The upload must be multipart form data with a \"file\" field.");
  }
  std::optional<http::FormPart> file;
  for (auto& part : parts) {
    if (part.name != "file") continue;
    if (file) throw Error(400, "Send one file at a time.");
    file = std::move(part);
  }
  if (!file) throw Error(400, "The upload must be multipart form data with a \"file\" field.");
  return std::move(*file);
}

std::string megabytes(std::uint64_t bytes) {
  // Rounds to the nearest whole megabyte by adding half a MiB before dividing. So 1.5 MiB
  // (1,572,864 bytes) gives "2 MB", 1.4 MiB gives "1 MB", and anything under 512 KiB gives "0 MB".
  return std::to_string((bytes + 512ULL * 1024) / (1024ULL * 1024)) + " MB";
}

}  // namespace

NoteApi::NoteApi(NoteService& notes, TokenVerifier& verifier, std::uint64_t upload_limit)
    : notes_(notes), verifier_(verifier), upload_limit_(upload_limit) {
  // Routes with Access::none read no token: authorize returns an empty Principal for them.
  on("GET", "/health", Access::none, [](const Principal&, const Request&, const Params&) {
    return http::json(200, {{"status", "ok"}});
  });
  on("GET", "/capabilities", Access::none, [](const Principal&, const Request&, const Params&) {
    return http::json(200, {{"features",
                             {"notebooks", "notes", "versions", "tags", "sync", "upload", "export",
                              "notebook-export", "import", "render"}},
                            {"api", 1}});
  });

  // --- notebooks
  on("GET", "/notebooks", Access::read,
     [this](const Principal& who, const Request&, const Params&) {
       return http::json(200, records_json(notes_.list_notebooks(who.account)));
     });
  on("POST", "/notebooks", Access::write,
     [this](const Principal& who, const Request& request, const Params&) {
       // http::Error thrown while reading the body, such as parse_body's 400, passes through
       // on()'s wrapper unchanged, since only StoreError is mapped there.
       const auto body = parse_body(request.body);
       return http::json(200,
                         to_json(notes_.create_notebook(who.account, string_field(body, "name"),
                                                        notebook_field(body, "parentId"))));
     });
  // Registered ahead of "/notebooks/{id}/notes". Even if {id} matched "root" or "all", notebook_id
  // would answer 404 because neither is a UUID.
  on("GET", "/notebooks/root/notes", Access::read,
     [this](const Principal& who, const Request&, const Params&) {
       return http::json(200,
                         list_json(notes_.list_notes(who.account, {NoteFilter::Scope::root, {}})));
     });
  on("GET", "/notebooks/all/notes", Access::read,
     [this](const Principal& who, const Request&, const Params&) {
       return http::json(200,
                         list_json(notes_.list_notes(who.account, {NoteFilter::Scope::all, {}})));
     });
  on("GET", "/notebooks/{id}/notes", Access::read,
     [this](const Principal& who, const Request&, const Params& params) {
       return http::json(200, list_json(notes_.list_notes(who.account, {NoteFilter::Scope::notebook,
                                                                        notebook_id(params)})));
     });
  on("GET", "/notebooks/{id}/export", Access::read,
     [this](const Principal& who, const Request&, const Params& params) {
       const auto collection = notes_.export_collection(who.account, notebook_id(params));
       return zip_response(write_archive(collection), "korvonote-notebook.zip");
     });
  on("PUT", "/notebooks/{id}", Access::write,
     [this](const Principal& who, const Request& request, const Params& params) {
       const auto& id = notebook_id(params);
       const auto body = parse_body(request.body);
       double sort_order = 0;
       // A missing or null sortOrder becomes 0; any other value that is not a number is a 400.
       if (const auto it = body.find("sortOrder"); it != body.end() && !it->is_null()) {
         if (!it->is_number()) throw Error(400, "\"sortOrder\" must be a number.");
         sort_order = it->get<double>();
       }
       return http::json(
           200, to_json(notes_.update_notebook(who.account, id, string_field(body, "name"),
                                               sort_order, notebook_field(body, "parentId"))));
     });
  on("DELETE", "/notebooks/{id}", Access::write,
     [this](const Principal& who, const Request&, const Params& params) {
       notes_.delete_notebook(who.account, notebook_id(params));
       return http::no_content();
     });

  // --- notes (literal paths before "/notes/{id}")
  on("GET", "/notes/trash", Access::read,
     [this](const Principal& who, const Request&, const Params&) {
       return http::json(200, list_json(notes_.list_trash(who.account)));
     });
  on("POST", "/notes", Access::write,
     [this](const Principal& who, const Request& request, const Params&) {
       const auto note = new_note_from(parse_body(request.body));
       return http::json(200, to_json(notes_.create_note(who.account, note)));
     });
  on("GET", "/notes/{id}", Access::read,
     [this](const Principal& who, const Request& request, const Params& params) {
       const auto note = notes_.get_note(who.account, note_id(params));
       if (!note) throw Error(404, "Note not found.");
       const auto render = request.query.find("render");
       // Only the exact value "true" renders markdown; "1" or "TRUE" return the note without it.
       const bool rendered = render != request.query.end() && render->second == "true";
       return http::json(
           200,
           to_json(*note, rendered ? std::optional(render_markdown(note->content)) : std::nullopt));
     });
  on("PUT", "/notes/{id}", Access::write,
     [this](const Principal& who, const Request& request, const Params& params) {
       const auto& id = note_id(params);
       const auto edit = note_edit_from(parse_body(request.body));
       const auto result = notes_.update_note(who.account, id, edit);
       // A conflicting edit answers 409 but still sends result.note as the body.
       return http::json(result.conflict ? 409 : 200, to_json(result.note));
     });
  on("PATCH", "/notes/{id}", Access::write,
     [this](const Principal& who, const Request& request, const Params& params) {
       const auto& id = note_id(params);
       const auto body = parse_body(request.body);
       return http::json(200, to_json(notes_.rename_note(who.account, id, title_field(body))));
     });
  on("DELETE", "/notes/{id}", Access::write,
     [this](const Principal& who, const Request&, const Params& params) {
       notes_.delete_note(who.account, note_id(params));
       return http::no_content();
     });
  on("PATCH", "/notes/{id}/notebook", Access::write,
     [this](const Principal& who, const Request& request, const Params& params) {
       const auto& id = note_id(params);
       const auto body = parse_body(request.body);
       // contains() is true even when the value is null. So an explicit null passes this check and
       // is left to notebook_field, and only a missing key is refused here.
       if (!body.contains("notebookId")) throw Error(400, "\"notebookId\" is required.");
       return http::json(
           200, to_json(notes_.move_note(who.account, id, notebook_field(body, "notebookId"))));
     });
  on("PATCH", "/notes/{id}/format", Access::write,
     [this](const Principal& who, const Request& request, const Params& params) {
       const auto& id = note_id(params);
       const auto body = parse_body(request.body);
       return http::json(200,
                         to_json(notes_.set_format(who.account, id, string_field(body, "format"))));
     });
  on("POST", "/notes/{id}/restore", Access::write,
     [this](const Principal& who, const Request&, const Params& params) {
       return http::json(200, to_json(notes_.restore_note(who.account, note_id(params))));
     });
  on("DELETE", "/notes/{id}/purge", Access::write,
     [this](const Principal& who, const Request&, const Params& params) {
       notes_.purge_note(who.account, note_id(params));
       return http::no_content();
     });

  // --- versions
  on("GET", "/notes/{id}/versions", Access::read,
     [this](const Principal& who, const Request&, const Params& params) {
       json out = json::array();
       for (const auto& version : notes_.list_versions(who.account, note_id(params))) {
         out.push_back(to_summary_json(version));
       }
       return http::json(200, out);
     });
  on("GET", "/notes/{id}/versions/{versionId}", Access::read,
     [this](const Principal& who, const Request&, const Params& params) {
       // versionId is passed to the store as given; only the note id goes through note_id.
       const auto version =
           notes_.get_version(who.account, note_id(params), params.at("versionId"));
       if (!version) throw Error(404, "Version not found.");
       return http::json(200, to_json(*version));
     });
  on("POST", "/notes/{id}/versions/{versionId}/restore", Access::write,
     [this](const Principal& who, const Request&, const Params& params) {
       return http::json(200, to_json(notes_.restore_version(who.account, note_id(params),
                                                             params.at("versionId"))));
     });

  // --- tags
  on("GET", "/tags", Access::read, [this](const Principal& who, const Request&, const Params&) {
    return http::json(200, records_json(notes_.list_tags(who.account)));
  });
  on("POST", "/tags", Access::write,
     [this](const Principal& who, const Request& request, const Params&) {
       const auto body = parse_body(request.body);
       return http::json(200, to_json(notes_.create_tag(who.account, string_field(body, "name"))));
     });
  on("DELETE", "/tags/{id}", Access::write,
     [this](const Principal& who, const Request&, const Params& params) {
       // The tag id is passed to the store as given, with no UUID check. An unknown id depends on
       // the store's StoreError, which on() maps.
       notes_.delete_tag(who.account, params.at("id"));
       return http::no_content();
     });

  // --- sync
  on("GET", "/sync", Access::read,
     [this](const Principal& who, const Request& request, const Params&) {
       std::optional<std::string> since;
       // Without a since parameter the service gets nullopt; an empty value is passed as an empty
       // string.
       if (const auto it = request.query.find("since"); it != request.query.end()) {
         since = it->second;
       }
       Response response;
       response.set_header("Content-Type", "application/json");
       // sync_json already produces serialized text, so the response is built by hand with its
       // content type rather than through http::json.
       response.body = sync_json(notes_.changes(who.account, since));
       return response;
     });

  // --- images
  on("POST", "/upload", Access::write,
     [this](const Principal& who, const Request& request, const Params&) {
       const auto file = file_part(request, request.body);
       // Only the part itself is held to upload_limit_; admit() already allowed extra room for the
       // multipart framing.
       if (file.body.size() > upload_limit_) {
         throw Error(
             413, "The image is larger than the upload limit of " + megabytes(upload_limit_) + ".");
       }
       const auto type = sniff_image(file.body);
       if (!type)
         throw Error(400, "Only images can be uploaded (PNG, JPEG, GIF, WebP, AVIF or BMP).");
       // The stored name is a fresh random_token(16) plus the sniffed type's extension, so the
       // client's file name is never used. The data is copied out of the request body.
       const Upload upload{crypto::random_token(16) + "." + type->extension, type->content_type,
                           std::string(file.body)};
       notes_.put_upload(who.account, upload);
       return http::json(200, {{"url", "upload/" + upload.name},
                               {"name", upload.name},
                               {"contentType", upload.content_type},
                               {"size", upload.data.size()}});
     });
  on("GET", "/upload/{name}", Access::read,
     [this](const Principal& who, const Request&, const Params& params) {
       const auto& name = params.at("name");
       // A name that fails is_upload_name never reaches the store and gets the same 404 as a
       // missing image.
       auto upload = is_upload_name(name) ? notes_.get_upload(who.account, name) : std::nullopt;
       if (!upload) throw Error(404, "Image not found.");
       Response response;
       response.set_header("Content-Type", upload->content_type);
       // Setting Cache-Control here stops handle() from replacing it with no-store. The content
       // policy keeps the served file from loading any resources.
       response.set_header("Cache-Control", "private, max-age=31536000, immutable");
       response.set_header("Content-Security-Policy", "default-src 'none'");
       response.body = std::move(upload->data);
       return response;
     });

  // --- archives and account data
  on("GET", "/export", Access::read, [this](const Principal& who, const Request&, const Params&) {
    // std::nullopt exports the whole account rather than one notebook.
    return zip_response(write_archive(notes_.export_collection(who.account, std::nullopt)),
                        "korvonote-export.zip");
  });
  on("POST", "/import", Access::write,
     [this](const Principal& who, const Request& request, const Params&) {
       // The server kept the body in a file; it is read in place, never copied whole, and
       // each entry is stored as it is unpacked.
       const MappedFile body(request.body_file);
       // file.body is a view into the mapped file, so `body` must stay alive until import_archive
       // returns.
       const auto file = file_part(request, body.view());
       // Each note may be as large as a JSON body and each image as large as an upload; other
       // ArchiveLimits fields keep their defaults.
       const ArchiveLimits limits{.max_note_bytes = kJsonLimit, .max_image_bytes = upload_limit_};
       ImportCounts counts;
       try {
         // read_archive feeds entries into the sink that import_archive hands it. An ArchiveError
         // becomes a 400 carrying its message.
         counts = notes_.import_archive(
             who.account, [&](ArchiveSink& sink) { read_archive(file.body, limits, sink); });
       } catch (const ArchiveError& e) {
         throw Error(400, e.what());
       }
       return http::json(
           200,
           {{"notebooks", counts.notebooks}, {"notes", counts.notes}, {"images", counts.images}});
     });
  on("DELETE", "/account/data", Access::write,
     [this](const Principal& who, const Request&, const Params&) {
       notes_.delete_account_data(who.account);
       return http::no_content();
     });
}

void NoteApi::on(const char* method, std::string_view pattern, Access access, Action action) {
  const std::string_view verb = method;
  Body body = Body::json;
  // For example, PATCH "/notes/{id}/format" keeps Body::json and so gets kJsonLimit in admit(),
  // while "/import" gets Body::import whatever the method.
  if (verb == "GET" || verb == "DELETE") body = Body::none;
  if (pattern == "/upload" && verb == "POST") body = Body::upload;
  if (pattern == "/import") body = Body::import;
  // admit() uses router_.find's result as an index into rules_. That works only because each on()
  // call appends to both, in the same order.
  rules_.emplace_back(access, body);
  router_.add(
      method, pattern,
      [this, access, action = std::move(action)](const Request& request, const Params& params) {
        // authorize runs outside the try, so its 401 and 403 errors are never remapped. Only a
        // StoreError from the action becomes a 404 (not_found) or a 400 (any other kind).
        const auto who = authorize(request, access);
        try {
          return action(who, request, params);
        } catch (const StoreError& e) {
          throw Error(e.kind() == StoreError::Kind::not_found ? 404 : 400, e.what());
        }
      });
}

http::Admission NoteApi::admit(const Request& head, std::string_view path) const {
  constexpr std::uint64_t kSmallLimit = 64ULL * 1024;
  constexpr std::uint64_t kMultipartOverhead = 64ULL * 1024;
  // Runs on the head alone, before any body is read, so an unknown route or a refused token is
  // answered without taking the body.
  const auto route = router_.find(head.method, path);
  // No route: the answer is a 404 or 405 that needs no body.
  if (!route) return {std::nullopt, kSmallLimit, false};
  const auto [access, body] = rules_.at(*route);
  // The principal is discarded and the call is kept only for what it throws. The route's own
  // wrapper authorizes again when the full request is dispatched.
  static_cast<void>(authorize(head, access));
  switch (body) {
    case Body::none:
      return {std::nullopt, kSmallLimit, false};
    case Body::json:
      return {std::nullopt, kJsonLimit, false};
    case Body::upload:
      // The upload part may be upload_limit_ bytes, plus 64 KiB for the multipart boundaries and
      // part headers around it.
      return {std::nullopt, upload_limit_ + kMultipartOverhead, false};
    case Body::import:
      // Only the import route sets the third field, and its handler reads request.body_file
      // instead of request.body.
      return {std::nullopt, kImportLimit, true};
  }
  // Reached only if body holds a value outside the four enumerators.
  return {std::nullopt, kSmallLimit, false};
}

namespace {
// The caller set by CallerScope for this thread; null means authorize verifies the Authorization
// header.
thread_local const Principal* scoped_caller = nullptr;
}  // namespace

// Only the address is stored, so `who` must outlive the scope. The destructor resets it to
// nullptr, not to any earlier value.
NoteApi::CallerScope::CallerScope(const Principal& who) { scoped_caller = &who; }
NoteApi::CallerScope::~CallerScope() { scoped_caller = nullptr; }

Principal NoteApi::authorize(const Request& request, Access access) const {
  // Public routes get an empty Principal, and no token is read.
  if (access == Access::none) return {};
  // A scoped caller takes the place of the Authorization header but still goes through the same
  // read and write checks below.
  auto who =
      scoped_caller != nullptr ? *scoped_caller : verifier_.verify(request.header("Authorization"));
  if (access == Access::read && !who.can_read) {
    throw Error(401, "The access token does not allow reading notes.");
  }
  if (access == Access::write) {
    if (!who.can_write) throw Error(401, "The access token does not allow changing notes.");
    // A missing permission is a 401. A token that may write but has an unverified email gets a
    // 403, whose extra fields let the client ask for verification.
    if (!who.email_verified) {
      throw Error(403, "Verify your email address before making changes.",
                  {{"needVerify", true}, {"code", "email_not_verified"}});
    }
  }
  return who;
}

http::Response NoteApi::handle(const http::Request& request, std::string_view path) const {
  auto response = router_.dispatch(request, path);
  // No matching route gives a plain 404 error.
  if (!response) return http::error(404, "Not found.");
  const bool cached =
      std::any_of(response->headers.begin(), response->headers.end(),
                  [](const auto& header) { return header.first == "Cache-Control"; });
  // Every response defaults to no-store unless the action set its own Cache-Control, as the image
  // route does.
  if (!cached) response->set_header("Cache-Control", "no-store");
  return std::move(*response);
}

}  // namespace korvo::note
