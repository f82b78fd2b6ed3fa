/*
 * Builds the surfaces the pattern routines are expected to leave by evaluating a colour rule at
 * each pixel, without any drawing calls. HatchFor, WhiteFirstFor and the other For functions turn
 * a size into geometry, while the picture functions take that geometry as an argument, so a test
 * can pass derived values or worked constants. Where shapes overlap, the rules are tested from the
 * topmost shape down and the first match wins.
 */
#include "reference.h"

#include <algorithm>
#include <string>

namespace ref {
namespace {

// Gradation helpers in terms of the position along the bands and the position across them.
Pixel WhiteFirstAt(std::int32_t pos, std::int32_t across, std::int32_t across_len, const Bands& b) {
  if (pos == b.marker && across < across_len - 1) return kRed;
  // Length 640 has width 2: positions 0 and 1 give 255, 510 and 511 give 0, and black follows
  // except for the marker at 514.
  if (b.width > 0 && pos < 256 * b.width) return Grey(255 - pos / b.width);
  return kBlack;
}

Pixel BlackFirstAt(std::int32_t pos, std::int32_t length, std::int32_t across,
                   std::int32_t across_len, const Bands& b) {
  const std::int32_t leftover = length - 256 * b.width;
  if (pos == b.marker && across < across_len - 1) return kRed;
  // With width 0 the leftover is the whole length, so this returns before the division by the
  // width below.
  if (pos < leftover) return kBlack;
  return Grey((pos - leftover) / b.width);
}

}  // namespace

pattern::Surface Blank(std::int32_t w, std::int32_t h) {
  pattern::Surface s(w, h);
  std::ranges::fill(s.Pixels(), kUnpainted);
  return s;
}

pattern::Surface Picture(std::int32_t w, std::int32_t h,
                         const std::function<Pixel(std::int32_t, std::int32_t)>& f) {
  pattern::Surface s(w, h);
  for (std::int32_t y = 0; y < h; ++y) {
    Pixel* row = s.Row(y);
    for (std::int32_t x = 0; x < w; ++x)
      row[x] = f(x, y);
  }
  return s;
}

::testing::AssertionResult SameSurface(const pattern::Surface& actual,
                                       const pattern::Surface& expected) {
  const std::string differences = Differences(actual, expected);
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences;
}

Hatch HatchFor(std::int32_t w, std::int32_t h) {
  // At width 1365, 1285 is 26 × 48 + 37: 26 columns, with 18 of the 37 on the left. Below 80 the
  // count is zero or negative, which in_squares treats as no squares.
  return {((w - 80) % 48) / 2, ((h - 80) % 48) / 2, (w - 80) / 48, (h - 80) / 48};
}

pattern::Surface CrossHatch(std::int32_t w, std::int32_t h, const Hatch& g) {
  // Inside a square along one axis: at most `count` squares of 32 starting at origin + 48,
  // pitch 48.
  const auto in_squares = [](std::int32_t p, std::int32_t offset, std::int32_t count) {
    const std::int32_t q = p - (offset + 48);
    return q >= 0 && q % 48 < 32 && q / 48 < count;
  };
  return Picture(w, h, [&](std::int32_t x, std::int32_t y) {
    // On 1 × 1 all four frame lines have zero length and draw nothing.
    if (w == 1 && h == 1) return kBlack;
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return kRed;
    // Tested after the frame, which takes the outermost of these 32 pixels and leaves 31 black.
    if (x < 32 || y < 32 || x >= w - 32 || y >= h - 32) return kBlack;
    if (in_squares(x, g.ox, g.columns) && in_squares(y, g.oy, g.rows)) return kBlack;
    return kWhite;
  });
}

Bands WhiteFirstFor(std::int32_t length) {
  const std::int32_t w = length / 256;
  // Length 1024 has width 4, and 1028 lies past its end, hence −1. Lengths 1 to 255 have width 0
  // and the marker at 0.
  return {w, length > 257 * w ? 257 * w : -1};
}

Bands BlackFirstFor(std::int32_t length) {
  const std::int32_t r = length % 256;
  return {length / 256, r > 0 ? r - 1 : -1};
}

pattern::Surface WhiteFirst(std::int32_t w, std::int32_t h, bool along_x, const Bands& b) {
  return Picture(w, h, [&](std::int32_t x, std::int32_t y) {
    return along_x ? WhiteFirstAt(x, y, h, b) : WhiteFirstAt(y, x, w, b);
  });
}

pattern::Surface BlackFirst(std::int32_t w, std::int32_t h, bool along_x, const Bands& b) {
  return Picture(w, h, [&](std::int32_t x, std::int32_t y) {
    return along_x ? BlackFirstAt(x, w, y, h, b) : BlackFirstAt(y, h, x, w, b);
  });
}

Box NearBoxFor(std::int32_t w, std::int32_t h) {
  if (w > h) return {(w - h) / 2, 0, w - (w - h) / 2, h};
  return {0, (h - w) / 2, w, h - (h - w) / 2};
}

std::int32_t NearInsetFor(std::int32_t w, std::int32_t h) {
  return std::min(w, h) / 8;
}

pattern::Surface Near(std::int32_t w, std::int32_t h, const Box& box, const Box& square,
                      const NearColours& c) {
  return Picture(w, h, [&](std::int32_t x, std::int32_t y) {
    // The square must come first: it hides the circle's outline and its corners can reach into the
    // background.
    if (InRect(square, x, y)) return c.square;
    if (!InEllipse(box, x, y)) return c.background;
    return OnEllipseOutline(box, x, y) ? c.outline : c.inside;
  });
}

}  // namespace ref
