#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pattern {
namespace {

__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

std::int64_t Abs(std::int64_t v) {
  return v < 0 ? -v : v;
}

// A row's columns inside the ellipse, as the half-open range [left, right); empty for rows outside
// the box, never for rows inside it. Computed in doubled coordinates so the box's centre and
// half-sizes are integers: u = 2x + 1 − (x1 + x2) and v = 2y + 1 − (y1 + y2) put the pixel centre
// relative to the box centre, and the centre is in the ellipse when u²·h² + v²·w² <= w²·h² (w, h
// the box's width and height). The pixels that the ellipse's two axes pass through (|u| <= 1 or |v|
// <= 1) count as inside too: a narrow ellipse has no pixel centre near its ends, and without them
// it would stop short of the box's sides.
struct RowSpan {
  std::int64_t left = 0;
  std::int64_t right = 0;
};

class EllipseRows {
 public:
  EllipseRows(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2)
      : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

  RowSpan At(std::int64_t y) const {
    if (y < y1_ || y >= y2_) return {};
    const std::uint64_t w = static_cast<std::uint64_t>(x2_ - x1_);
    const std::uint64_t h = static_cast<std::uint64_t>(y2_ - y1_);
    const std::uint64_t v = static_cast<std::uint64_t>(Abs(2 * y + 1 - (y1_ + y2_)));
    // u has the parity of w + 1: odd widths put a pixel centre on the axis, even ones do not.
    const std::uint64_t parity = (w + 1) & 1u;
    std::uint64_t umax = w - 1;  // the row(s) through the horizontal axis span the box
    if (v > 1) {
      // The largest u with u² · h² <= w² · (h² − v²). 32-bit arguments keep w, h <= 2^32 − 1, so
      // both sides stay below 2^128: exact in 128 bits. A floating-point estimate, corrected by
      // the exact test, saves a 128-bit division per row.
      const u128 h2 = static_cast<u128>(h) * h;
      const u128 limit = static_cast<u128>(w) * w * (h2 - static_cast<u128>(v) * v);
      const auto fits = [&](std::uint64_t u) { return static_cast<u128>(u) * u * h2 <= limit; };
      const long double hl = static_cast<long double>(h), vl = static_cast<long double>(v);
      umax = static_cast<std::uint64_t>(static_cast<long double>(w) *
                                        std::sqrt((hl - vl) * (hl + vl)) / hl);
      umax = std::min(umax, w);
      while (umax > 0 && !fits(umax))
        --umax;
      while (umax < w && fits(umax + 1))
        ++umax;
      if ((umax & 1u) != parity && umax > 0) --umax;
      umax = std::max(umax, parity);  // the column(s) through the vertical axis
    }
    const std::int64_t s = x1_ + x2_ - 1;
    const auto u = static_cast<std::int64_t>(umax);
    return {(s - u) / 2, (s + u) / 2 + 1};
  }

 private:
  std::int64_t x1_, y1_, x2_, y2_;
};

// Fills larger than the caches cannot stay there anyway: write them past the cache, which spares
// reading every line from memory before it is overwritten.
constexpr std::size_t kStreamBytes = std::size_t{16} << 20;

// Fills n pixels from dst with p. Short runs are the common case (gradation bands a few pixels
// wide, one per row): cover them with 16-byte stores, the last one overlapping, instead of a loop
// per pixel. Long runs are written with aligned 16-byte stores, as spans start anywhere in a row.
void FillPixels(Pixel* dst, std::size_t n, Pixel p) {
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i)
      dst[i] = p;
    return;
  }
  if (n <= 64) {
    const Pixel block[4] = {p, p, p, p};
    for (std::size_t i = 0; i + 4 < n; i += 4)
      std::memcpy(dst + i, block, sizeof block);
    std::memcpy(dst + n - 4, block, sizeof block);
    return;
  }
#if defined(__SSE2__)
  for (; reinterpret_cast<std::uintptr_t>(dst) % 16 != 0; --n)
    *dst++ = p;
  const __m128i v = _mm_set1_epi32(static_cast<int>(p));
  auto* out = reinterpret_cast<__m128i*>(dst);
  const std::size_t blocks = n / 4;
  if (n * sizeof(Pixel) >= kStreamBytes) {
    for (std::size_t i = 0; i < blocks; ++i)
      _mm_stream_si128(out + i, v);
    _mm_sfence();  // the streamed stores are seen before anything that follows
  } else {
    for (std::size_t i = 0; i < blocks; ++i)
      _mm_store_si128(out + i, v);
  }
  std::fill_n(dst + 4 * blocks, n % 4, p);
#else
  std::fill_n(dst, n, p);
#endif
}

}  // namespace

void Canvas::Span(std::int64_t y, std::int64_t x0, std::int64_t x1, Pixel p) {
  FillPixels(surface_.Row(static_cast<std::int32_t>(y)) + x0, static_cast<std::size_t>(x1 - x0), p);
}

void Canvas::FillRect(std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom) {
  const std::int64_t l = std::max<std::int64_t>(left, 0);
  const std::int64_t t = std::max<std::int64_t>(top, 0);
  const std::int64_t r = std::min<std::int64_t>(right, surface_.Width());
  const std::int64_t b = std::min<std::int64_t>(bottom, surface_.Height());
  if (l >= r || t >= b) return;
  const Pixel p = ToPixel(brush_);
  if (l == 0 && r == surface_.Width()) {
    // Whole rows are contiguous: one fill for the lot.
    FillPixels(surface_.Row(static_cast<std::int32_t>(t)),
               static_cast<std::size_t>((b - t) * (r - l)), p);
    return;
  }
  const auto n = static_cast<std::size_t>(r - l);
  Pixel* row = surface_.Row(static_cast<std::int32_t>(t)) + l;
  const std::size_t stride = static_cast<std::size_t>(surface_.Width());
  // Narrow rectangles touch a new line in every row, far apart: ask for the lines 16 rows ahead
  // so that the misses overlap.
  const bool prefetch = n <= 64;
  for (std::int64_t y = t; y < b; ++y, row += stride) {
    if (prefetch && y + 16 < b) {
      __builtin_prefetch(row + 16 * stride, 1);
      __builtin_prefetch(row + 16 * stride + n - 1, 1);
    }
    FillPixels(row, n, p);
  }
}

void Canvas::LineTo(std::int32_t x, std::int32_t y) {
  const Point from = pen_pos_;
  const Point to{x, y};
  pen_pos_ = to;
  const Pixel p = ToPixel(pen_);
  const std::int64_t W = surface_.Width();
  const std::int64_t H = surface_.Height();
  if (from == to) return;
  if (from.y == to.y) {
    if (from.y < 0 || from.y >= H) return;
    // From x0 towards x1, x1 excluded: [x0, x1) going right, (x1, x0] going left.
    std::int64_t a = from.x < to.x ? from.x : std::int64_t{to.x} + 1;
    std::int64_t b = from.x < to.x ? to.x : std::int64_t{from.x} + 1;
    a = std::max<std::int64_t>(a, 0);
    b = std::min(b, W);
    if (a < b) Span(from.y, a, b, p);
    return;
  }
  if (from.x == to.x) {
    if (from.x < 0 || from.x >= W) return;
    std::int64_t a = from.y < to.y ? from.y : std::int64_t{to.y} + 1;
    std::int64_t b = from.y < to.y ? to.y : std::int64_t{from.y} + 1;
    a = std::max<std::int64_t>(a, 0);
    b = std::min(b, H);
    for (std::int64_t row = a; row < b; ++row)
      surface_.Row(static_cast<std::int32_t>(row))[from.x] = p;
    return;
  }
  SlantedLine(from, to, p);
}

void Canvas::SlantedLine(Point from, Point to, Pixel p) {
  const std::int64_t dx = std::int64_t{to.x} - from.x;
  const std::int64_t dy = std::int64_t{to.y} - from.y;
  const bool x_major = Abs(dx) >= Abs(dy);
  // Work in (major, minor) coordinates; limits are the surface's extent along each.
  const std::int64_t n = x_major ? Abs(dx) : Abs(dy);
  const std::int64_t a = x_major ? Abs(dy) : Abs(dx);
  const std::int64_t m0 = x_major ? from.x : from.y;
  const std::int64_t k0 = x_major ? from.y : from.x;
  const std::int64_t ms = (x_major ? dx : dy) < 0 ? -1 : 1;
  const std::int64_t ks = (x_major ? dy : dx) < 0 ? -1 : 1;
  const std::int64_t mlim = x_major ? surface_.Width() : surface_.Height();
  const std::int64_t klim = x_major ? surface_.Height() : surface_.Width();

  // Minor offset at step i; nondecreasing in i.
  const auto offset = [&](std::int64_t i) {
    return static_cast<std::int64_t>((2 * static_cast<i128>(i) * a + n) /
                                     (2 * static_cast<i128>(n)));
  };
  // Steps whose major coordinate is inside: m0 + ms·i in [0, mlim).
  std::int64_t lo = 0;
  std::int64_t hi = n;  // exclusive
  if (ms > 0) {
    lo = std::max(lo, -m0);
    hi = std::min(hi, mlim - m0);
  } else {
    lo = std::max(lo, m0 - mlim + 1);
    hi = std::min(hi, m0 + 1);
  }
  if (lo >= hi) return;
  // Steps whose minor coordinate is inside: k0 + ks·offset(i) in [0, klim), i.e. offset(i) within
  // [kmin, kmax]; offset is monotone, so the steps form one range found by bisection.
  const std::int64_t kmin = ks > 0 ? -k0 : k0 - klim + 1;
  const std::int64_t kmax = ks > 0 ? klim - 1 - k0 : k0;
  if (kmin > kmax) return;
  const auto first_at_least = [&](std::int64_t target, std::int64_t l, std::int64_t h) {
    while (l < h) {
      const std::int64_t mid = l + (h - l) / 2;
      if (offset(mid) >= target)
        h = mid;
      else
        l = mid + 1;
    }
    return l;
  };
  lo = first_at_least(kmin, lo, hi);
  hi = first_at_least(kmax + 1, lo, hi);
  Surface& s = surface_;
  for (std::int64_t i = lo; i < hi; ++i) {
    const std::int64_t m = m0 + ms * i;
    const std::int64_t k = k0 + ks * offset(i);
    const std::int64_t x = x_major ? m : k;
    const std::int64_t y = x_major ? k : m;
    s.Row(static_cast<std::int32_t>(y))[x] = p;
  }
}

void Canvas::Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  if (x2 <= x1 || y2 <= y1) return;
  const EllipseRows rows(x1, y1, x2, y2);
  const std::int64_t W = surface_.Width();
  const std::int64_t top = std::max<std::int64_t>(y1, 0);
  const std::int64_t bottom = std::min<std::int64_t>(y2, surface_.Height());
  const Pixel pen = ToPixel(pen_);
  const Pixel brush = ToPixel(brush_);
  const auto span = [&](std::int64_t y, std::int64_t a, std::int64_t b, Pixel p) {
    a = std::max<std::int64_t>(a, 0);
    b = std::min(b, W);
    if (a < b) Span(y, a, b, p);
  };
  RowSpan above = rows.At(top - 1);
  RowSpan row = rows.At(top);
  for (std::int64_t y = top; y < bottom; ++y) {
    const RowSpan below = rows.At(y + 1);
    // A pixel is on the outline when its upper or lower neighbour is outside, or it ends the row.
    // The spans are nested (the ellipse is convex), so the outline of a row is its two ends out
    // to the narrower neighbouring span.
    const bool open = above.left >= above.right || below.left >= below.right;
    std::int64_t inner_left = open ? row.right : std::max(above.left, below.left);
    std::int64_t inner_right = open ? row.right : std::min(above.right, below.right);
    inner_left = std::clamp(std::max(inner_left, row.left + 1), row.left, row.right);
    inner_right = std::clamp(std::min(inner_right, row.right - 1), inner_left, row.right);
    span(y, row.left, inner_left, pen);
    span(y, inner_left, inner_right, brush);
    span(y, inner_right, row.right, pen);
    above = row;
    row = below;
  }
}

}  // namespace pattern
