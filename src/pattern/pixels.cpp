/*
 * Fills and copies runs of pixels, choosing a method by run length and by the caller's stream
 * flag. With SSE2, a long fill or streamed copy is split into a head up to a 16-byte boundary,
 * whole blocks of four pixels, and a tail of at most three. Streamed stores are weakly ordered, so
 * a caller ends its batch with the fence.
 */
#include "pixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define CHIRARIN_SSE2 1
#include <emmintrin.h>
#endif

namespace pattern {
namespace {

// Runs this short are the common case (gradation bands a few pixels wide): covered with 16-byte
// stores, the last one overlapping, instead of a loop per pixel.
constexpr std::size_t kShortRun = 64;

#if defined(CHIRARIN_SSE2)
// Pixels before dst reaches a 16-byte boundary (all of them when n is smaller).
std::size_t HeadOf(const Pixel* dst, std::size_t n) {
  const auto misaligned = reinterpret_cast<std::uintptr_t>(dst) % 16;
  // Pixels are 4-byte aligned, so the division is exact: 4 bytes past a boundary gives (16 − 4) /
  // 4 = 3 pixels.
  return std::min(n, misaligned == 0 ? 0 : (16 - misaligned) / sizeof(Pixel));
}
#endif

}  // namespace

void FillPixels(Pixel* dst, std::size_t n, Pixel p, bool stream) {
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i)
      dst[i] = p;
    return;
  }
  if (n <= kShortRun) {
    const Pixel block[4] = {p, p, p, p};
    // Stops short of the final block, which the store after the loop places to end exactly at n:
    // for n = 10, blocks start at 0 and 4, then at 6.
    for (std::size_t i = 0; i + 4 < n; i += 4)
      std::memcpy(dst + i, block, sizeof block);
    std::memcpy(dst + n - 4, block, sizeof block);
    return;
  }
#if defined(CHIRARIN_SSE2)
  const std::size_t head = HeadOf(dst, n);
  std::fill_n(dst, head, p);
  dst += head;
  n -= head;
  const __m128i v = _mm_set1_epi32(static_cast<int>(p));
  auto* out = reinterpret_cast<__m128i*>(dst);
  const std::size_t blocks = n / 4;
  if (stream) {
    for (std::size_t i = 0; i < blocks; ++i)
      _mm_stream_si128(out + i, v);
  } else {
    for (std::size_t i = 0; i < blocks; ++i)
      _mm_store_si128(out + i, v);
  }
  std::fill_n(dst + 4 * blocks, n % 4, p);
#else
  (void)stream;
  std::fill_n(dst, n, p);
#endif
}

void CopyPixels(Pixel* dst, const Pixel* src, std::size_t n, bool stream) {
#if defined(CHIRARIN_SSE2)
  if (stream && n > kShortRun) {
    const std::size_t head = HeadOf(dst, n);
    std::memcpy(dst, src, head * sizeof(Pixel));
    dst += head;
    src += head;
    n -= head;
    auto* out = reinterpret_cast<__m128i*>(dst);
    const auto* in = reinterpret_cast<const __m128i*>(src);
    const std::size_t blocks = n / 4;
    // The head aligned only dst, as the streaming store requires; src may sit at any offset, hence
    // the unaligned load.
    for (std::size_t i = 0; i < blocks; ++i)
      _mm_stream_si128(out + i, _mm_loadu_si128(in + i));
    std::memcpy(dst + 4 * blocks, src + 4 * blocks, n % 4 * sizeof(Pixel));
    return;
  }
#endif
  (void)stream;
  std::memcpy(dst, src, n * sizeof(Pixel));
}

void StreamFence() {
#if defined(CHIRARIN_SSE2)
  _mm_sfence();
#endif
}

}  // namespace pattern
