// Expected pictures, computed pixel by pixel straight from the drawing rules, never by replaying
// canvas operations. The tests compare whole surfaces against these.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>

#include "pattern/pattern.h"

namespace ref {

using pattern::Pixel;

// Surface pixels written out by hand (0xFFRRGGBB), independent of the engine's conversions.
inline constexpr Pixel kBlack = 0xFF000000;
inline constexpr Pixel kWhite = 0xFFFFFFFF;
inline constexpr Pixel kRed = 0xFFFF0000;
// Left in surfaces before drawing: a pixel still holding it was not painted.
inline constexpr Pixel kUnpainted = 0xFF123456;
constexpr Pixel Grey(int k) {
  const auto v = static_cast<Pixel>(k);
  return 0xFF000000u | (v << 16) | (v << 8) | v;
}

// A surface filled with kUnpainted.
pattern::Surface Blank(std::int32_t w, std::int32_t h);
// A W × H surface whose pixel (x, y) is f(x, y).
pattern::Surface Picture(std::int32_t w, std::int32_t h,
                         const std::function<Pixel(std::int32_t, std::int32_t)>& f);
// Every pixel equal; on failure names the number of wrong pixels and the first few.
::testing::AssertionResult SameSurface(const pattern::Surface& actual,
                                       const pattern::Surface& expected);

// Cross-hatch geometry: the leftover shares and the number of squares across and down.
struct Hatch {
  std::int32_t ox, oy, columns, rows;
};
Hatch HatchFor(std::int32_t w, std::int32_t h);
pattern::Surface CrossHatch(std::int32_t w, std::int32_t h, const Hatch& g);

// A gradation along one axis of length L: band width, and the marker's position or −1 for none.
struct Bands {
  std::int32_t width, marker;
};
Bands WhiteFirstFor(std::int32_t length);
Bands BlackFirstFor(std::int32_t length);
// along_x: bands are columns (Horz routines); otherwise rows (Vert routines).
pattern::Surface WhiteFirst(std::int32_t w, std::int32_t h, bool along_x, const Bands& b);
pattern::Surface BlackFirst(std::int32_t w, std::int32_t h, bool along_x, const Bands& b);

// Near colours: the circle's box, the inset and the colours.
struct Box {
  std::int32_t x1, y1, x2, y2;
  friend bool operator==(const Box&, const Box&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x1 << ", " << b.y1 << ", " << b.x2 << ", " << b.y2 << ")";
  }
};
struct NearColours {
  Pixel background, outline, inside, square;
};
inline constexpr NearColours kNearWhite{Grey(255), Grey(254), Grey(254), Grey(252)};
inline constexpr NearColours kNearBlack{Grey(0), Grey(1), Grey(3), Grey(6)};
Box NearBoxFor(std::int32_t w, std::int32_t h);
std::int32_t NearInsetFor(std::int32_t w, std::int32_t h);
pattern::Surface Near(std::int32_t w, std::int32_t h, const Box& box, const Box& square,
                      const NearColours& c);

// Whether pixel (x, y) belongs to the ellipse inscribed in box: its centre is in the ellipse or
// an axis of the ellipse passes through it. Exact for any 32-bit box.
bool InEllipse(const Box& box, std::int64_t x, std::int64_t y);
// The surface after Ellipse(box) on a surface of kUnpainted.
pattern::Surface EllipseOn(std::int32_t w, std::int32_t h, const Box& box, Pixel pen, Pixel brush);

}  // namespace ref
