// An archive the page sends to the host piece by piece, when it fetched the archive itself over
// a channel the host does not speak: the page begins (the host asks where to save), sends the
// pieces in order, each answered once it is written, and finishes or cancels. Reading those
// calls and keeping their order is here, with no GTK in it; the writing is the backend's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvo {

// The largest piece the host takes in one call, decoded. The page sends a few MiB at a time;
// the host holds one piece in memory while it writes it.
inline constexpr std::size_t kMaxExportChunkBytes = std::size_t{16} << 20U;

inline constexpr std::string_view kNoChunkedExport = "no chunked export is open";
inline constexpr std::string_view kChunkWhileWriting =
    "export chunk sent before the previous one was written";
inline constexpr std::string_view kInvalidExportChunk = "invalid export chunk";

struct ExportBegin {
  std::string suggested_name;  // one plain file name ending in ".zip"
};

struct ExportChunk {
  std::uint64_t index = 0;  // counts from 0
  std::string bytes;        // decoded
};

struct ExportFinish {};

using ExportChunkCall = std::variant<ExportBegin, ExportChunk, ExportFinish>;

// The export command's arguments, when they are a call of the chunked form:
// {"begin": true, "suggestedName": …}, {"chunk": base64, "index": N} or {"finish": true}.
// Nothing when they are another form; the error text when they are this form but malformed.
std::optional<std::variant<ExportChunkCall, std::string>> parse_export_chunk_call(
    std::string_view args_json);

// Strict standard base64 (padding required); nothing when the text is not.
std::optional<std::string> decode_export_base64(std::string_view text);

// Where a chunked export stands, so that pieces are written in order, one at a time.
class ExportChunkLedger {
 public:
  // The file is open: pieces may come.
  void open();
  // The refusal text for a piece that may not be written now, or nothing: then it is being
  // written until `written`.
  [[nodiscard]] std::optional<std::string> take(std::uint64_t index);
  void written(std::uint64_t bytes);
  // The refusal text when the export may not finish now (none open, or a piece still being
  // written).
  [[nodiscard]] std::optional<std::string> may_finish() const;
  // The export ended (finished, cancelled or failed); a piece after this is refused.
  void close();

  [[nodiscard]] bool is_open() const { return open_; }
  [[nodiscard]] bool is_writing() const { return writing_; }
  [[nodiscard]] std::uint64_t bytes() const { return bytes_; }

 private:
  bool open_ = false;
  bool writing_ = false;
  std::uint64_t next_index_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace korvo
