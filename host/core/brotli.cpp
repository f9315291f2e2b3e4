#include "core/brotli.h"

#include <brotli/decode.h>

namespace korvo {

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                             std::size_t size) {
  std::string out(size, '\0');
  // One spare byte: a stream longer than promised must fail rather than fit by luck.
  out.push_back('\0');
  std::size_t decoded = out.size();
  const auto status = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != size) return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace korvo
