#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvo {

// Decompresses one brotli stream whose decompressed length is known in advance. Empty when the
// stream is damaged or does not decompress to exactly `size` bytes.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                             std::size_t size);

}  // namespace korvo
