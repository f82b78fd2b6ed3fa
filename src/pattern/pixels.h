// Runs of pixels written at memory speed: the one place where the engine stores pixels in bulk.
#pragma once

#include <cstddef>

#include "types.h"

namespace pattern {

// Writes larger than the caches cannot stay there anyway: stream them past the cache, which spares
// reading every line from memory before it is overwritten.
inline constexpr std::size_t kStreamBytes = std::size_t{16} << 20;

// n pixels from dst take p. With stream, the long part of the run bypasses the cache; streamed
// stores must be followed by StreamFence() before anything else looks at the pixels.
void FillPixels(Pixel* dst, std::size_t n, Pixel p, bool stream);
// n pixels from src to dst (not overlapping), streamed as FillPixels.
void CopyPixels(Pixel* dst, const Pixel* src, std::size_t n, bool stream);
// Streamed stores made so far are seen before anything that follows.
void StreamFence();

}  // namespace pattern
