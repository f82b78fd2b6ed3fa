#include "ellipse.h"

#include <algorithm>
#include <cmath>
#include <compare>

#include "wide.h"

namespace pattern {
namespace {

std::int64_t Abs(std::int64_t v) {
  return v < 0 ? -v : v;
}

}  // namespace

EllipseScan::EllipseScan(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                         std::int64_t top)
    : x1_(x1), y1_(y1), x2_(x2), y2_(y2), y_(top), above_(At(top - 1)), row_(At(top)) {}

// Computed in doubled coordinates so the box's centre and half-sizes are integers: u = 2x + 1 −
// (x1 + x2) and v = 2y + 1 − (y1 + y2) put the pixel centre relative to the box centre, and the
// centre is in the ellipse when u²·h² + v²·w² <= w²·h² (w, h the box's width and height). The
// pixels that the ellipse's two axes pass through (|u| <= 1 or |v| <= 1) count as inside too: a
// narrow ellipse has no pixel centre near its ends, and without them it would stop short of the
// box's sides.
EllipseScan::Span EllipseScan::At(std::int64_t y) const {
  if (y < y1_ || y >= y2_) return {};
  const std::uint64_t w = static_cast<std::uint64_t>(x2_ - x1_);
  const std::uint64_t h = static_cast<std::uint64_t>(y2_ - y1_);
  const std::uint64_t v = static_cast<std::uint64_t>(Abs(2 * y + 1 - (y1_ + y2_)));
  // u has the parity of w + 1: odd widths put a pixel centre on the axis, even ones do not.
  const std::uint64_t parity = (w + 1) & 1u;
  std::uint64_t umax = w - 1;  // the row(s) through the horizontal axis span the box
  if (v > 1) {
    // The largest u with u² · h² <= w² · (h² − v²). 32-bit arguments keep w, h <= 2^32 − 1 and
    // v < h, so each factor fits 64 bits and the products are exact in 128. A floating-point
    // estimate, corrected by the exact test, saves a division per row.
    const std::uint64_t h2 = h * h;
    const Wide limit = Multiply(w * w, h2 - v * v);
    const auto fits = [&](std::uint64_t u) { return Multiply(u * u, h2) <= limit; };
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

EllipseRow EllipseScan::Next() {
  const Span below = At(y_ + 1);
  // A pixel is on the outline when its upper or lower neighbour is outside, or it ends the row.
  // The spans are nested (the ellipse is convex), so the outline of a row is its two ends out to
  // the narrower neighbouring span.
  const bool open = above_.Empty() || below.Empty();
  std::int64_t inner_left = open ? row_.right : std::max(above_.left, below.left);
  std::int64_t inner_right = open ? row_.right : std::min(above_.right, below.right);
  inner_left = std::clamp(std::max(inner_left, row_.left + 1), row_.left, row_.right);
  inner_right = std::clamp(std::min(inner_right, row_.right - 1), inner_left, row_.right);
  const EllipseRow r{row_.left, inner_left, inner_right, row_.right};
  above_ = row_;
  row_ = below;
  ++y_;
  return r;
}

}  // namespace pattern
