#include "canvas_model.h"

#include <cstdio>
#include <cstdlib>

#include "pattern/wide.h"

namespace ref {
namespace {

using pattern::Multiply;
using pattern::Wide;

// floor(x / d) for 0 < d < 2^63 and a quotient that fits 64 bits, by long division one bit at a
// time: slow and plainly right, and built by every compiler.
std::uint64_t Divide(Wide x, std::uint64_t d) {
  std::uint64_t q = 0, r = 0;
  for (int bit = 127; bit >= 0; --bit) {
    r = (r << 1) | (((bit >= 64 ? x.high : x.low) >> (bit % 64)) & 1u);  // r < d < 2^63: no loss
    if (r >= d) {
      r -= d;
      q |= std::uint64_t{1} << (bit % 64);  // only at bit < 64, as the quotient fits 64 bits
    }
  }
  return q;
}

Wide Plus(Wide a, std::uint64_t b) {
  const std::uint64_t low = a.low + b;
  return {a.high + (low < b ? 1 : 0), low};
}

// Calls rule(x, y, pixel) for every pixel of s.
template <typename Rule>
void ForEachPixel(pattern::Surface& s, Rule rule) {
  for (std::int32_t y = 0; y < s.Height(); ++y) {
    Pixel* row = s.Row(y);
    for (std::int32_t x = 0; x < s.Width(); ++x)
      rule(x, y, row[x]);
  }
}

std::string Hex(Pixel p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", p);
  return buf;
}

}  // namespace

bool InRect(const Box& box, std::int64_t x, std::int64_t y) {
  return box.x1 <= x && x < box.x2 && box.y1 <= y && y < box.y2;
}

// Along the major axis the step i = |m − m0| must lie in 0 … n − 1 (n the major length: the start
// drawn, the end not), and the minor coordinate must have moved by floor((2·i·|minor| + n) / (2·n))
// towards the end: i · |minor| / n rounded, halves away from the start.
bool OnLine(Point from, Point to, std::int64_t x, std::int64_t y) {
  const std::int64_t dx = std::int64_t{to.x} - from.x;
  const std::int64_t dy = std::int64_t{to.y} - from.y;
  const bool x_major = std::abs(dx) >= std::abs(dy);
  const std::int64_t n = x_major ? std::abs(dx) : std::abs(dy);
  const std::int64_t a = x_major ? std::abs(dy) : std::abs(dx);
  const std::int64_t major = x_major ? x - from.x : y - from.y;
  const std::int64_t minor = x_major ? y - from.y : x - from.x;
  const std::int64_t i = (x_major ? dx : dy) < 0 ? -major : major;
  if (i < 0 || i >= n) return false;
  // 2·i·a passes 2^64 for the longest lines.
  const auto ui = static_cast<std::uint64_t>(i), ua = static_cast<std::uint64_t>(a);
  const auto un = static_cast<std::uint64_t>(n);
  const auto moved = static_cast<std::int64_t>(Divide(Plus(Multiply(2 * ui, ua), un), 2 * un));
  return ((x_major ? dy : dx) < 0 ? -minor : minor) == moved;
}

// With (u, v) the pixel's centre relative to the box's centre in doubled coordinates, an axis
// passes through the pixel when |u| <= 1 or |v| <= 1, and its centre lies in the ellipse when
// (u / w)² + (v / h)² <= 1. Within the box |u| < w and |v| < h, so that inequality, rearranged as
// u²·h² <= w²·(h² − v²), is exact in 128 bits.
bool InEllipse(const Box& box, std::int64_t x, std::int64_t y) {
  if (!InRect(box, x, y)) return false;
  const std::int64_t u = 2 * x + 1 - (std::int64_t{box.x1} + box.x2);
  const std::int64_t v = 2 * y + 1 - (std::int64_t{box.y1} + box.y2);
  if (std::abs(u) <= 1 || std::abs(v) <= 1) return true;
  const auto w = static_cast<std::uint64_t>(std::int64_t{box.x2} - box.x1);
  const auto h = static_cast<std::uint64_t>(std::int64_t{box.y2} - box.y1);
  const auto uu = static_cast<std::uint64_t>(std::abs(u));
  const auto vv = static_cast<std::uint64_t>(std::abs(v));
  // Each square fits 64 bits; the products are exact in 128.
  return Multiply(uu * uu, h * h) <= Multiply(w * w, h * h - vv * vv);
}

bool OnEllipseOutline(const Box& box, std::int64_t x, std::int64_t y) {
  return InEllipse(box, x, y) && (!InEllipse(box, x - 1, y) || !InEllipse(box, x + 1, y) ||
                                  !InEllipse(box, x, y - 1) || !InEllipse(box, x, y + 1));
}

void ModelCanvas::FillRect(std::int32_t left, std::int32_t top, std::int32_t right,
                           std::int32_t bottom) {
  const Box box{left, top, right, bottom};
  ForEachPixel(surface_, [&](std::int64_t x, std::int64_t y, Pixel& p) {
    if (InRect(box, x, y)) p = PixelOf(brush_);
  });
}

void ModelCanvas::LineTo(std::int32_t x, std::int32_t y) {
  const Point to{x, y};
  ForEachPixel(surface_, [&](std::int64_t px, std::int64_t py, Pixel& p) {
    if (OnLine(pen_pos_, to, px, py)) p = PixelOf(pen_);
  });
  pen_pos_ = to;
}

void ModelCanvas::Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  const Box box{x1, y1, x2, y2};
  ForEachPixel(surface_, [&](std::int64_t x, std::int64_t y, Pixel& p) {
    if (InEllipse(box, x, y)) p = PixelOf(OnEllipseOutline(box, x, y) ? pen_ : brush_);
  });
}

std::string Differences(const pattern::Surface& actual, const pattern::Surface& expected) {
  const auto size = [](const pattern::Surface& s) {
    return std::to_string(s.Width()) + "x" + std::to_string(s.Height());
  };
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
    return "size " + size(actual) + ", expected " + size(expected);
  std::size_t wrong = 0;
  std::string first;
  for (std::int32_t y = 0; y < actual.Height(); ++y) {
    for (std::int32_t x = 0; x < actual.Width(); ++x) {
      if (actual.At(x, y) == expected.At(x, y)) continue;
      if (++wrong <= 5) {
        first += " (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                 Hex(actual.At(x, y)) + " not " + Hex(expected.At(x, y)) + ";";
      }
    }
  }
  if (wrong == 0) return {};
  return std::to_string(wrong) + " wrong pixels of " + std::to_string(actual.PixelCount()) +
         " on " + size(actual) + ":" + first;
}

}  // namespace ref
