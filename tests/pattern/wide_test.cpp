// The engine's exact 64 × 64-bit products: worked values at the edges of the 64-bit range, and
// against the compiler's own 128-bit type where there is one.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "pattern/wide.h"

namespace {

using pattern::Multiply;
using pattern::Wide;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(Wide, ProductsAtTheEdges) {
  struct Case {
    std::uint64_t a, b;
    Wide product;
  };
  const Case cases[] = {
      {0, kMax, {0, 0}},
      {1, kMax, {0, kMax}},
      {kMax, kMax, {kMax - 1, 1}},  // (2^64 − 1)² = 2^128 − 2^65 + 1
      {std::uint64_t{1} << 32, std::uint64_t{1} << 32, {1, 0}},  // 2^64
      {0xFFFFFFFFu, 0xFFFFFFFFu, {0, 0xFFFFFFFE00000001u}},
      // (2^32 − 1)² · (2^32 − 1)², the largest the ellipse's row test forms
      {0xFFFFFFFE00000001u, 0xFFFFFFFE00000001u, {0xFFFFFFFC00000005u, 0xFFFFFFFC00000001u}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Multiply(c.a, c.b), c.product) << c.a << " × " << c.b;
  EXPECT_LT((Wide{0, kMax}), (Wide{1, 0}));
  EXPECT_LT((Wide{1, 0}), (Wide{1, 1}));
}

#if defined(__SIZEOF_INT128__)
TEST(Wide, ProductsAreTheCompilers) {
  __extension__ using u128 = unsigned __int128;
  std::mt19937_64 random(8);
  for (int i = 0; i < 100'000; ++i) {
    // Mostly full-width values, now and then small ones, where carries behave differently.
    const std::uint64_t a = i % 7 == 0 ? random() >> (random() % 64) : random();
    const std::uint64_t b = i % 5 == 0 ? random() >> (random() % 64) : random();
    const u128 p = static_cast<u128>(a) * b;
    ASSERT_EQ(Multiply(a, b),
              (Wide{static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)}))
        << a << " × " << b;
  }
}
#endif

}  // namespace
