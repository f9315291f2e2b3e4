// Which store the note service runs on: SQLite in the data folder unless a PostgreSQL URL
// is given.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "store.h"

namespace korvo::note {

// `database` empty: notes.db in `data`. Otherwise a postgres:// URL, with at most
// `connections` connections open at once. Logs where the notes are, never a password.
std::unique_ptr<NoteStore> open_store(const std::string& database,
                                      const std::filesystem::path& data, std::size_t connections);

}  // namespace korvo::note
