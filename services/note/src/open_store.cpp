#include "open_store.h"

#include <iostream>

#include "postgres_store.h"
#include "sqlite_store.h"

namespace korvo::note {

std::unique_ptr<NoteStore> open_store(const std::string& database,
                                      const std::filesystem::path& data, std::size_t connections) {
  if (database.empty()) return std::make_unique<SqliteStore>(data / "notes.db");
  std::cerr << "korvo-note: notes in PostgreSQL at " << pg::redact_url(database) << "\n";
  return std::make_unique<PostgresStore>(database, connections);
}

}  // namespace korvo::note
