#include "canvas.h"

#include <algorithm>
#include <cstdint>

#include "ellipse.h"
#include "pixels.h"

namespace pattern {
namespace {

std::int64_t Abs(std::int64_t v) {
  return v < 0 ? -v : v;
}

}  // namespace

void Canvas::Span(std::int64_t y, std::int64_t x0, std::int64_t x1, Pixel p) {
  FillPixels(surface_.Row(static_cast<std::int32_t>(y)) + x0, static_cast<std::size_t>(x1 - x0), p,
             false);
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
    const auto n = static_cast<std::size_t>((b - t) * (r - l));
    const bool stream = n * sizeof(Pixel) >= kStreamBytes;
    FillPixels(surface_.Row(static_cast<std::int32_t>(t)), n, p, stream);
    if (stream) StreamFence();
    return;
  }
  const auto n = static_cast<std::size_t>(r - l);
  for (std::int64_t y = t; y < b; ++y)
    FillPixels(surface_.Row(static_cast<std::int32_t>(y)) + l, n, p, false);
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

  // Minor offset at step i, floor((2·i·a + n) / (2·n)), nondecreasing in i. With i < n and
  // a <= n < 2^32, i·a fits 64 bits: the offset is i·a / n, plus one when the remainder is at
  // least half of n.
  const auto offset = [&](std::int64_t i) {
    const auto ia = static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(a);
    const auto un = static_cast<std::uint64_t>(n);
    return static_cast<std::int64_t>(ia / un + (2 * (ia % un) >= un ? 1 : 0));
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
  EllipseScan rows(x1, y1, x2, y2, top);
  for (std::int64_t y = top; y < bottom; ++y) {
    const EllipseRow row = rows.Next();
    span(y, row.left, row.inner_left, pen);
    span(y, row.inner_left, row.inner_right, brush);
    span(y, row.inner_right, row.right, pen);
  }
}

}  // namespace pattern
