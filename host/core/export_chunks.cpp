/*
 * Reads the chunked form of the export command's arguments and tracks the order of the pieces.
 * parse_export_chunk_call recognises begin, chunk and finish and decodes chunks with the strict
 * decoder. The backend then drives ExportChunkLedger: open on begin, take before writing a piece,
 * written after it, may_finish before finishing, and close when the export ends. take sets
 * writing_, so only one piece can be in flight at a time.
 */
#include "core/export_chunks.h"

#include <array>
#include <nlohmann/json.hpp>

#include "core/export_request.h"

namespace korvo {

namespace {

using nlohmann::json;

constexpr unsigned char kNotBase64 = 0xFF;

// Builds a 256-entry table at compile time that maps each byte to its 6-bit value, or to
// kNotBase64 for a byte outside the alphabet.
constexpr std::array<unsigned char, 256> base64_values() {
  std::array<unsigned char, 256> values{};
  values.fill(kNotBase64);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values.at(static_cast<unsigned char>(kAlphabet[i])) = static_cast<unsigned char>(i);
  }
  return values;
}

constexpr auto kBase64Values = base64_values();

bool flag(const json& args, const char* name) {
  const auto found = args.find(name);
  return found != args.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

std::optional<std::string> decode_export_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // At most two '=' count as padding. A third stays in body and is refused as outside the
  // alphabet.
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  const std::string_view body = text.substr(0, text.size() - padding);
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  unsigned count = 0;
  for (const char c : body) {
    const unsigned char value = kBase64Values.at(static_cast<unsigned char>(c));
    if (value == kNotBase64) return std::nullopt;
    // Keeping only the low 24 bits is enough, because fewer than 8 pending bits are ever needed
    // beyond the newest character.
    bits = ((bits << 6U) | value) & 0xFFFFFFU;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFFU);
    }
  }
  // Bits left over in the last group must be zero, or the text was not written by an encoder.
  if ((bits & ((1U << count) - 1U)) != 0) return std::nullopt;
  return out;
}

std::optional<std::variant<ExportChunkCall, std::string>> parse_export_chunk_call(
    std::string_view args_json) {
  const json args = json::parse(args_json, nullptr, false);
  if (!args.is_object()) return std::nullopt;
  // begin is checked first, so an object that also sets finish or carries a chunk counts as begin.
  if (flag(args, "begin")) {
    const auto name = args.find("suggestedName");
    if (name == args.end() || !name->is_string() || !is_plain_zip_name(name->get<std::string>())) {
      return std::string("invalid file name");
    }
    return ExportChunkCall{ExportBegin{.suggested_name = name->get<std::string>()}};
  }
  if (flag(args, "finish")) return ExportChunkCall{ExportFinish{}};
  const auto chunk = args.find("chunk");
  // Without a chunk key the arguments are not this form. Nothing is returned, so the caller can
  // read them as another form.
  if (chunk == args.end()) return std::nullopt;
  const auto index = args.find("index");
  if (!chunk->is_string() || index == args.end() || !index->is_number_unsigned()) {
    return std::string(kInvalidExportChunk);
  }
  const auto& text = chunk->get_ref<const std::string&>();
  // The decoded size is bounded from the text length before any decoding, because every 4
  // characters yield at most 3 bytes.
  if (text.size() / 4 * 3 > kMaxExportChunkBytes) return std::string("export chunk too large");
  auto bytes = decode_export_base64(text);
  if (!bytes) return std::string(kInvalidExportChunk);
  return ExportChunkCall{
      ExportChunk{.index = index->get<std::uint64_t>(), .bytes = std::move(*bytes)}};
}

void ExportChunkLedger::open() {
  *this = ExportChunkLedger{};
  open_ = true;
}

std::optional<std::string> ExportChunkLedger::take(std::uint64_t index) {
  if (!open_) return std::string(kNoChunkedExport);
  if (writing_) return std::string(kChunkWhileWriting);
  // A repeated or skipped index is refused, for example index 3 when 2 is expected.
  if (index != next_index_) {
    return "export chunk " + std::to_string(index) + " is out of order: expected " +
           std::to_string(next_index_);
  }
  writing_ = true;
  return std::nullopt;
}

// Only after this may the next index be taken, which is what keeps pieces one at a time and in
// order.
void ExportChunkLedger::written(std::uint64_t bytes) {
  writing_ = false;
  bytes_ += bytes;
  ++next_index_;
}

std::optional<std::string> ExportChunkLedger::may_finish() const {
  if (!open_) return std::string(kNoChunkedExport);
  if (writing_) return std::string(kChunkWhileWriting);
  return std::nullopt;
}

// The counters are left as they are, so bytes() still reports the total after the export ends.
void ExportChunkLedger::close() {
  open_ = false;
  writing_ = false;
}

}  // namespace korvo
