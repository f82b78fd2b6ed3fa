// The routines' expected pictures, computed pixel by pixel straight from the drawing rules, never
// by replaying canvas operations. The tests compare whole surfaces against these. The canvas
// operations' own rules are in canvas_model.h, which the fuzzer shares.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "canvas_model.h"
#include "pattern/pattern.h"

namespace ref {

// Left in surfaces before drawing: a pixel still holding it was not painted.
inline constexpr Pixel kUnpainted = 0xFF123456;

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

// Near colours: the circle's box and the inset.
Box NearBoxFor(std::int32_t w, std::int32_t h);
std::int32_t NearInsetFor(std::int32_t w, std::int32_t h);
pattern::Surface Near(std::int32_t w, std::int32_t h, const Box& box, const Box& square,
                      const NearColours& c);

}  // namespace ref
