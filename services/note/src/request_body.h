// The JSON bodies of the note API read into the service's request types. Every refusal is an
// http::Error 400 whose message names the field, so a client can show it as it stands.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "note_service.h"

namespace korvo::note {

// The body as a JSON object; UTF-8 text only.
nlohmann::json parse_body(std::string_view text);

std::string string_field(const nlohmann::json& body, const char* name);
// Absent or null gives `fallback` (nullopt when it is empty).
std::optional<std::string> optional_string_field(const nlohmann::json& body, const char* name,
                                                 const std::string& fallback = "");
// A notebook reference: null for the root, else a UUID.
std::optional<std::string> notebook_field(const nlohmann::json& body, const char* name);
std::string title_field(const nlohmann::json& body);
std::optional<bool> optional_bool_field(const nlohmann::json& body, const char* name);
std::optional<std::vector<std::string>> tag_ids_field(const nlohmann::json& body);

// POST /notes.
NewNote new_note_from(const nlohmann::json& body);
// PUT /notes/{id}.
NoteEdit note_edit_from(const nlohmann::json& body);

}  // namespace korvo::note
