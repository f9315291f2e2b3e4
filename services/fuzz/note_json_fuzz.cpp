// The JSON bodies of note creation and edits, read as the API reads them.
#include <cstdint>
#include <string_view>

#include "korvo/http_server.h"
#include "records.h"
#include "request_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto body = korvo::note::parse_body(text);
    try {
      // Refusals from new_note_from are expected and swallowed, so the edit path still runs.
      static_cast<void>(korvo::note::new_note_from(body));
    } catch (const korvo::http::Error&) {
    }
    const auto edit = korvo::note::note_edit_from(body);
    korvo::note::Note note;
    note.title = edit.title;
    note.content = edit.content;
    // The edited title and content must serialize without throwing.
    static_cast<void>(korvo::note::to_json(note).dump());
  } catch (const korvo::http::Error& e) {
    // Any refusal from parse_body, note_edit_from or serialization must be a 400; any other status
    // traps.
    if (e.status() != 400) __builtin_trap();
  }
  return 0;
}
