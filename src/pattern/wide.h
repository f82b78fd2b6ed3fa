// Exact products of two 64-bit numbers, comparable as 128-bit numbers, in plain 64-bit arithmetic
// so that every compiler builds them (the ellipse's row test; the tests' canvas model).
#pragma once

#include <compare>
#include <cstdint>

namespace pattern {

struct Wide {
  std::uint64_t high, low;
  friend constexpr auto operator<=>(const Wide&, const Wide&) = default;
};

// a × b in four 32-bit partial products.
constexpr Wide Multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // The middle column collects three 32-bit parts, so it cannot overflow 64 bits.
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

}  // namespace pattern
