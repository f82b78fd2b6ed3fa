// The canvas operations' pixel contracts, including arguments anywhere in the 32-bit range: the
// engine against the canvas model, and against what makes a sound line or ellipse.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "pattern/pattern.h"
#include "reference.h"

namespace {

using pattern::Canvas;
using pattern::Point;
using pattern::Surface;
using ref::Box;

constexpr pattern::Color kPen = pattern::RGB(200, 10, 20);
constexpr pattern::Color kBrush = pattern::RGB(30, 40, 250);
constexpr ref::Pixel kPenPixel = 0xFFC80A14;
constexpr ref::Pixel kBrushPixel = 0xFF1E28FA;

// Runs `draw` on the engine's canvas and on the model, each over a w × h surface of kUnpainted:
// both must give the same pixels and leave the same current point.
template <typename Draw>
::testing::AssertionResult LikeTheModel(std::int32_t w, std::int32_t h, Draw draw) {
  Surface actual = ref::Blank(w, h);
  Surface expected = ref::Blank(w, h);
  Canvas canvas(actual);
  ref::ModelCanvas model(expected);
  draw(canvas);
  draw(model);
  if (!(canvas.PenPos() == model.PenPos())) {
    return ::testing::AssertionFailure()
           << "current point (" << canvas.PenPos().x << ", " << canvas.PenPos().y << "), expected ("
           << model.PenPos().x << ", " << model.PenPos().y << ")";
  }
  return ref::SameSurface(actual, expected);
}

// The w × h part of s whose top-left pixel is (ox, oy).
Surface Window(const Surface& s, std::int32_t ox, std::int32_t oy, std::int32_t w, std::int32_t h) {
  return ref::Picture(w, h, [&](std::int32_t x, std::int32_t y) { return s.At(x + ox, y + oy); });
}

// --- Colours -----------------------------------------------------------------------------------

TEST(Colour, PackedValueMapsToSurfacePixel) {
  // The packed value keeps red in the low byte; the surface keeps it in the third. The model's
  // conversion, which the fuzzer relies on, is held to the same values.
  for (const auto& [colour, pixel] : {std::pair<pattern::Color, ref::Pixel>{0x0000FF, ref::kRed},
                                      {0x00FF00, 0xFF00FF00},
                                      {0xFF0000, 0xFF0000FF},
                                      {kPen, kPenPixel},
                                      {kBrush, kBrushPixel},
                                      {0xAB010203, 0xFF030201}}) {  // bits above the colour ignored
    EXPECT_EQ(pattern::ToPixel(colour), pixel) << std::hex << colour;
    EXPECT_EQ(ref::PixelOf(colour), pixel) << std::hex << colour;
  }
  EXPECT_EQ(pattern::ToColor(kBrushPixel), kBrush);
}

TEST(SurfaceSize, NegativeCountsAsZeroAndNewPixelsAreBlack) {
  EXPECT_EQ(Surface(-5, 10).PixelCount(), 0u);
  EXPECT_EQ(Surface(10, INT_MIN).PixelCount(), 0u);
  const Surface s(7, 3);
  EXPECT_TRUE(std::ranges::all_of(s.Pixels(), [](auto p) { return p == ref::kBlack; }));
}

// --- FillRect ----------------------------------------------------------------------------------

class FillRectCase : public ::testing::TestWithParam<Box> {};

TEST_P(FillRectCase, PaintsExactlyTheHalfOpenRectangle) {
  const Box r = GetParam();
  EXPECT_TRUE(LikeTheModel(9, 7, [&](auto& c) {
    c.SetBrushColor(kBrush);
    c.FillRect(r.x1, r.y1, r.x2, r.y2);
  }));
}

INSTANTIATE_TEST_SUITE_P(Rectangles, FillRectCase,
                         ::testing::Values(Box{2, 1, 5, 4}, Box{0, 0, 9, 7}, Box{3, 3, 4, 4},
                                           Box{3, 2, 3, 6},  // empty: right == left
                                           Box{1, 4, 8, 4},  // empty: bottom == top
                                           Box{6, 1, 2, 5}, Box{1, 5, 6, 2},  // inverted
                                           Box{-3, -2, 2, 3},
                                           Box{7, 5, 12, 11},  // overlapping an edge
                                           Box{-20, 2, -1, 5}, Box{9, 0, 40, 7},  // wholly outside
                                           Box{INT_MIN, INT_MIN, INT_MAX, INT_MAX},  // everything
                                           Box{INT_MIN, 3, 4, INT_MAX},
                                           Box{INT_MAX, INT_MAX, INT_MIN, INT_MIN},
                                           Box{INT_MAX - 1, 0, INT_MAX, 7}));

// --- Horizontal and vertical lines -------------------------------------------------------------

struct Line {
  Point from, to;
};
std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "(" << l.from.x << ", " << l.from.y << ") to (" << l.to.x << ", " << l.to.y << ")";
}

// Draws l in the pen colour, on either canvas.
auto Stroke(const Line& l) {
  return [l](auto& c) {
    c.SetPenColor(kPen);
    c.MoveTo(l.from.x, l.from.y);
    c.LineTo(l.to.x, l.to.y);
  };
}

class StraightLine : public ::testing::TestWithParam<Line> {};

// Exact runs on the segment's row or column, the start included and the end not; the current
// point moves to the end.
TEST_P(StraightLine, FromIncludedToExcluded) {
  EXPECT_TRUE(LikeTheModel(9, 7, Stroke(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(
    Directions, StraightLine,
    ::testing::Values(Line{{1, 2}, {6, 2}}, Line{{6, 2}, {1, 2}},  // right, left
                      Line{{4, 0}, {4, 6}}, Line{{4, 6}, {4, 0}},  // down, up
                      Line{{3, 3}, {3, 3}},                        // zero length
                      Line{{0, 0}, {1, 0}}, Line{{0, 6}, {0, 5}},  // one pixel
                      Line{{-5, 1}, {4, 1}}, Line{{12, 5}, {3, 5}}, Line{{2, -9}, {2, 30}},
                      Line{{INT_MIN, 3}, {INT_MAX, 3}}, Line{{INT_MAX, 4}, {INT_MIN, 4}},
                      Line{{8, INT_MAX}, {8, INT_MIN}}, Line{{0, INT_MIN}, {0, INT_MAX}},
                      Line{{-1, 0}, {-1, 6}}, Line{{0, 7}, {8, 7}},  // beside the surface
                      Line{{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}}));

// --- Slanted lines -----------------------------------------------------------------------------

Surface DrawLine(std::int32_t w, std::int32_t h, const Line& l) {
  Surface s = ref::Blank(w, h);
  Canvas c(s);
  Stroke(l)(c);
  return s;
}

class SlantedLine : public ::testing::TestWithParam<Line> {};

// Lines that lie wholly on a 40 × 40 surface, checked for what makes a sound line, without the
// rounding rule: one pixel per step of the major axis, 8-connected, within ½ pixel of the ideal.
TEST_P(SlantedLine, IsASoundBresenhamLine) {
  const Line l = GetParam();
  const Surface s = DrawLine(40, 40, l);
  const double dx = l.to.x - l.from.x, dy = l.to.y - l.from.y;
  const bool x_major = std::abs(dx) >= std::abs(dy);
  const int n = static_cast<int>(x_major ? std::abs(dx) : std::abs(dy));
  const int step = (x_major ? dx : dy) < 0 ? -1 : 1;
  std::vector<int> minor;  // the one drawn minor coordinate at each step
  for (int i = 0; i < n; ++i) {
    const int m = (x_major ? l.from.x : l.from.y) + step * i;
    std::vector<int> hits;
    for (int k = 0; k < 40; ++k) {
      if ((x_major ? s.At(m, k) : s.At(k, m)) == kPenPixel) hits.push_back(k);
    }
    ASSERT_EQ(hits.size(), 1u) << "step " << i;
    const double ideal = (x_major ? l.from.y + dy * i / n : l.from.x + dx * i / n);
    EXPECT_LE(std::abs(hits[0] - ideal), 0.5) << "step " << i;
    minor.push_back(hits[0]);
  }
  ASSERT_EQ(minor.front(), x_major ? l.from.y : l.from.x);  // the start is drawn
  for (std::size_t i = 1; i < minor.size(); ++i)
    EXPECT_LE(std::abs(minor[i] - minor[i - 1]), 1) << "step " << i;
  EXPECT_EQ(std::ranges::count(s.Pixels(), kPenPixel), n);  // nothing else, the end excluded
  EXPECT_EQ(s.At(l.to.x, l.to.y), ref::kUnpainted);
}

INSTANTIATE_TEST_SUITE_P(Lines, SlantedLine,
                         ::testing::Values(Line{{2, 3}, {30, 11}}, Line{{30, 11}, {2, 3}},
                                           Line{{5, 35}, {17, 1}}, Line{{17, 1}, {5, 35}},
                                           Line{{0, 0}, {39, 39}}, Line{{39, 0}, {0, 39}},
                                           Line{{10, 10}, {14, 12}}, Line{{14, 12}, {10, 10}},
                                           Line{{3, 20}, {36, 19}}, Line{{20, 3}, {21, 36}},
                                           Line{{8, 8}, {9, 9}}, Line{{1, 1}, {2, 39}}));

// Clipping must not move a line: drawn on a small surface, a line gives exactly the window of
// the same line on a large surface around it.
TEST_P(SlantedLine, ClippedLineIsTheWindowOfTheWholeLine) {
  const Line l = GetParam();
  const Surface whole = DrawLine(40, 40, l);
  for (const auto [ox, oy, w, h] : {std::array{10, 10, 12, 9}, std::array{0, 0, 5, 40},
                                    std::array{25, 2, 15, 30}, std::array{3, 30, 30, 3}}) {
    const Line shifted{{l.from.x - ox, l.from.y - oy}, {l.to.x - ox, l.to.y - oy}};
    EXPECT_TRUE(ref::SameSurface(DrawLine(w, h, shifted), Window(whole, ox, oy, w, h)))
        << "window at " << ox << "," << oy;
  }
}

// Lines with ends far outside: exactly the pixels that the rule puts on the surface.
class FarSlantedLine : public ::testing::TestWithParam<Line> {};

TEST_P(FarSlantedLine, DrawsExactlyTheClippedPart) {
  EXPECT_TRUE(LikeTheModel(31, 17, Stroke(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Extremes, FarSlantedLine,
                         ::testing::Values(Line{{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}},
                                           Line{{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}},
                                           Line{{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}},
                                           Line{{-1000000000, 5}, {1000000000, 12}},
                                           Line{{15, -2000000000}, {16, 2000000000}},
                                           Line{{-40, -30}, {70, 50}}, Line{{-100, 8}, {200, 9}},
                                           Line{{5, -3}, {25, 40}},
                                           Line{{INT_MIN, 0}, {INT_MIN + 1, 1}},  // far away, short
                                           Line{{100, 100}, {2000000000, 2000000001}}
                                           // never reaches the surface
                                           ));

// --- Ellipse -----------------------------------------------------------------------------------

// Draws the ellipse in box b, on either canvas, with a current point that it must leave alone.
auto EllipseIn(const Box& b) {
  return [b](auto& c) {
    c.SetPenColor(kPen);
    c.SetBrushColor(kBrush);
    c.MoveTo(-7, 9);
    c.Ellipse(b.x1, b.y1, b.x2, b.y2);
  };
}

Surface DrawEllipse(std::int32_t w, std::int32_t h, const Box& b) {
  Surface s = ref::Blank(w, h);
  Canvas c(s);
  EllipseIn(b)(c);
  EXPECT_EQ(c.PenPos(), (Point{-7, 9}));
  return s;
}

class EllipseShape : public ::testing::TestWithParam<Box> {};

// Drawn with a margin of 3 around the box: the properties every inscribed ellipse must have,
// whatever its exact rasterisation.
TEST_P(EllipseShape, InscribedSymmetricWithOnePixelOutline) {
  const Box b = GetParam();
  const std::int32_t w = b.x2 + 3, h = b.y2 + 3;
  const Surface s = DrawEllipse(w, h, b);
  const auto painted = [&](std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && x < w && y < h && s.At(x, y) != ref::kUnpainted;
  };
  bool top = false, bottom = false, left = false, right = false;
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const ref::Pixel p = s.At(x, y);
      const bool in_box = x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2;
      if (!in_box) {
        ASSERT_EQ(p, ref::kUnpainted) << "outside the box at " << x << "," << y;
        continue;
      }
      // Mirror images about both axes of the box.
      const std::int32_t mx = b.x1 + b.x2 - 1 - x, my = b.y1 + b.y2 - 1 - y;
      ASSERT_EQ(p, s.At(mx, y)) << x << "," << y;
      ASSERT_EQ(p, s.At(x, my)) << x << "," << y;
      if (p == ref::kUnpainted) continue;
      ASSERT_TRUE(p == kPenPixel || p == kBrushPixel) << x << "," << y;
      const bool edge =
          !painted(x - 1, y) || !painted(x + 1, y) || !painted(x, y - 1) || !painted(x, y + 1);
      ASSERT_EQ(p == kPenPixel, edge) << "outline at " << x << "," << y;
      top |= y == b.y1;
      bottom |= y == b.y2 - 1;
      left |= x == b.x1;
      right |= x == b.x2 - 1;
    }
  }
  EXPECT_TRUE(top && bottom && left && right)
      << "touches top " << top << " bottom " << bottom << " left " << left << " right " << right;
  // Each row of the shape is one unbroken run.
  for (std::int32_t y = b.y1; y < b.y2; ++y) {
    int runs = 0;
    for (std::int32_t x = b.x1; x < b.x2; ++x)
      runs += painted(x, y) && !painted(x - 1, y);
    EXPECT_EQ(runs, 1) << "row " << y;
  }
}

// Also the exact shape of the rule, pixel by pixel.
TEST_P(EllipseShape, MatchesTheRasterRule) {
  const Box b = GetParam();
  EXPECT_TRUE(LikeTheModel(b.x2 + 3, b.y2 + 3, EllipseIn(b)));
}

INSTANTIATE_TEST_SUITE_P(Boxes, EllipseShape,
                         ::testing::Values(Box{2, 2, 3, 3}, Box{2, 2, 4, 3}, Box{2, 2, 3, 4},
                                           Box{2, 2, 4, 4}, Box{1, 1, 4, 4}, Box{3, 1, 8, 4},
                                           Box{1, 3, 4, 8}, Box{0, 0, 2, 40}, Box{0, 0, 40, 2},
                                           Box{5, 5, 105, 8}, Box{5, 5, 8, 105}, Box{4, 4, 21, 20},
                                           Box{0, 0, 64, 64}, Box{3, 2, 66, 66},
                                           Box{7, 9, 207, 159}, Box{1, 1, 300, 40},
                                           Box{0, 0, 769, 768}));

// Boxes larger than or wholly beside the surface: exactly the rule's pixels on the surface.
class FarEllipse : public ::testing::TestWithParam<Box> {};

TEST_P(FarEllipse, DrawsExactlyTheClippedPart) {
  EXPECT_TRUE(LikeTheModel(23, 19, EllipseIn(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Extremes, FarEllipse,
                         ::testing::Values(Box{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                                           Box{INT_MIN, 0, INT_MAX, 19},
                                           Box{0, INT_MIN, 23, INT_MAX}, Box{-30, -30, 20, 15},
                                           Box{10, 5, 60, 90}, Box{-1000000000, -5, 22, 30},
                                           Box{INT_MIN, INT_MIN, INT_MIN + 5, 3},
                                           Box{INT_MAX - 3, 0, INT_MAX, 19}, Box{-50, -50, -1, -1},
                                           Box{23, 0, 40, 19},  // beside the right edge
                                           Box{6, 4, 6, 10},    // empty
                                           Box{10, 10, 3, 15}, Box{2, 12, 9, 4}  // inverted
                                           ));

// A box cut by the surface's edges is the window of the whole ellipse.
TEST(EllipseClipping, ClippedEllipseIsTheWindowOfTheWholeOne) {
  const Box b{0, 0, 90, 61};
  const Surface whole = DrawEllipse(90, 61, b);
  for (const auto [ox, oy, w, h] : {std::array{30, 20, 20, 15}, std::array{0, 0, 10, 61},
                                    std::array{80, 50, 10, 11}, std::array{40, 0, 9, 3}}) {
    EXPECT_TRUE(ref::SameSurface(DrawEllipse(w, h, {b.x1 - ox, b.y1 - oy, b.x2 - ox, b.y2 - oy}),
                                 Window(whole, ox, oy, w, h)))
        << "window at " << ox << "," << oy;
  }
}

}  // namespace
