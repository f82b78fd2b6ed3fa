// The seven routines against pictures computed pixel by pixel from the drawing rules, first with
// the worked values of common screen sizes, then over sizes chosen to hit every boundary.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>

#include "pattern/pattern.h"
#include "reference.h"

namespace {

using pattern::Surface;
using ref::Box;

// Draws with a routine on a surface still holding kUnpainted, with canvas colours and current
// point left at values that no routine uses, so that reliance on them shows.
Surface Draw(pattern::Routine routine, std::int32_t w, std::int32_t h) {
  // The surface is declared before the canvas that draws on it, so it outlives the canvas. It
  // starts unpainted, so a pixel the routine misses differs from the expected picture.
  Surface s = ref::Blank(w, h);
  pattern::Canvas canvas(s);
  canvas.SetBrushColor(pattern::RGB(10, 200, 30));
  canvas.SetPenColor(pattern::RGB(40, 50, 60));
  canvas.MoveTo(w / 2, h / 2);
  routine(canvas, w, h);
  return s;
}

// --- Cross-hatch -------------------------------------------------------------------------------

struct HatchCase {
  // One size with its geometry written out as constants. The first and last squares are both given
  // or both absent; they are absent where no square fits, and the geometry is then all zeros,
  // which makes the reference picture draw none.
  std::int32_t w, h;
  ref::Hatch g;
  std::optional<Box> first, last;
};
// GoogleTest finds this operator through the parameter's type and uses it to print the case, so a
// failure names the size instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const HatchCase& c) {
  return os << c.w << "x" << c.h;
}

class CrossHatchGeometry : public ::testing::TestWithParam<HatchCase> {};

// The expected picture uses the geometry from the table, not the one HatchFor computes, so an
// error in that formula cannot hide an error in the routine. EverySize covers the derived
// geometry.
TEST_P(CrossHatchGeometry, WholeSurfaceMatchesTheGeometry) {
  const HatchCase& c = GetParam();
  // Testing the first square is enough to allow reading the last one below, because the tables set
  // both together. A new case must keep to that.
  if (c.first) {
    // The stated squares are the first and last of the stated grid.
    EXPECT_EQ(*c.first, (Box{c.g.ox + 48, c.g.oy + 48, c.g.ox + 80, c.g.oy + 80}));
    // Square number n, counted from 1, starts at the share plus 48 × n. For 640 × 480 the last one
    // starts at 16 + 48 × 11 = 544 and 8 + 48 × 8 = 392.
    const std::int32_t x = c.g.ox + 48 * c.g.columns, y = c.g.oy + 48 * c.g.rows;
    EXPECT_EQ(*c.last, (Box{x, y, x + 32, y + 32}));
  }
  EXPECT_TRUE(
      ref::SameSurface(Draw(pattern::DrawClossHatch, c.w, c.h), ref::CrossHatch(c.w, c.h, c.g)));
}

// The braces hold the left and top shares, then columns and rows. For 640 × 480, 640 − 80 = 560 is
// 11 × 48 + 32 and 480 − 80 = 400 is 8 × 48 + 16; halving the remainders gives shares of 16 and 8.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, CrossHatchGeometry,
    ::testing::Values(
        HatchCase{640, 480, {16, 8, 11, 8}, Box{64, 56, 96, 88}, Box{544, 392, 576, 424}},
        HatchCase{800, 600, {0, 20, 15, 10}, Box{48, 68, 80, 100}, Box{720, 500, 752, 532}},
        HatchCase{1024, 768, {16, 8, 19, 14}, Box{64, 56, 96, 88}, Box{928, 680, 960, 712}},
        HatchCase{1152, 864, {8, 8, 22, 16}, Box{56, 56, 88, 88}, Box{1064, 776, 1096, 808}},
        HatchCase{1280, 1024, {0, 16, 25, 19}, Box{48, 64, 80, 96}, Box{1200, 928, 1232, 960}},
        HatchCase{1366, 768, {19, 8, 26, 14}, Box{67, 56, 99, 88}, Box{1267, 680, 1299, 712}},
        HatchCase{1600, 1200, {16, 8, 31, 23}, Box{64, 56, 96, 88}, Box{1504, 1112, 1536, 1144}},
        HatchCase{1920, 1080, {8, 20, 38, 20}, Box{56, 68, 88, 100}, Box{1832, 980, 1864, 1012}}));

// An odd leftover goes to the right; below 128 no square fits; 128 holds exactly one.
INSTANTIATE_TEST_SUITE_P(
    Edges, CrossHatchGeometry,
    ::testing::Values(
        HatchCase{1365, 768, {18, 8, 26, 14}, Box{66, 56, 98, 88}, Box{1266, 680, 1298, 712}},
        HatchCase{128, 128, {0, 0, 1, 1}, Box{48, 48, 80, 80}, Box{48, 48, 80, 80}},
        HatchCase{64, 64, {}, std::nullopt, std::nullopt},
        HatchCase{127, 127, {}, std::nullopt, std::nullopt},
        HatchCase{127, 600, {}, std::nullopt, std::nullopt},
        HatchCase{600, 64, {}, std::nullopt, std::nullopt}));

// The frame covers the outermost rows and columns whole, corners included, down to the smallest
// surfaces where the lines overlap.
class CrossHatchFrame : public ::testing::TestWithParam<std::pair<std::int32_t, std::int32_t>> {};

// Checks the frame by itself, cutting single rows and columns out of the drawn surface and
// comparing them with plain red strips. This does not depend on the CrossHatch reference, whose
// frame rule could otherwise be wrong in the same way as the routine.
TEST_P(CrossHatchFrame, OutermostRowsAndColumnsAreRed) {
  const auto [w, h] = GetParam();
  const Surface s = Draw(pattern::DrawClossHatch, w, h);
  const Surface red = ref::Picture(w, 1, [](auto, auto) { return ref::kRed; });
  const Surface red_column = ref::Picture(1, h, [](auto, auto) { return ref::kRed; });
  // Before C++20 a lambda cannot capture a structured binding directly, so w = w makes an ordinary
  // variable for it. The strip is one pixel high, and its own y is ignored in favour of the
  // requested row.
  const auto row = [&, w = w](std::int32_t y) {
    return ref::Picture(w, 1, [&](std::int32_t x, auto) { return s.At(x, y); });
  };
  const auto column = [&, h = h](std::int32_t x) {
    return ref::Picture(1, h, [&](auto, std::int32_t y) { return s.At(x, y); });
  };
  // On a surface one pixel high or wide, the first and last strips are the same one, and both
  // comparisons must still hold.
  EXPECT_TRUE(ref::SameSurface(row(0), red));
  EXPECT_TRUE(ref::SameSurface(row(h - 1), red));
  EXPECT_TRUE(ref::SameSurface(column(0), red_column));
  EXPECT_TRUE(ref::SameSurface(column(w - 1), red_column));
  // Pixel (32, 32) lies between the black borders only when both sides exceed 64. At 65 × 65 it is
  // the single white pixel, since the right and bottom borders start at 33.
  if (w > 64 && h > 64) {
    EXPECT_EQ(s.At(1, 1), ref::kBlack);
    EXPECT_EQ(s.At(32, 32), ref::kWhite);
  }
}

// 1 × 1 is left out because its frame lines have zero length and the pixel stays black. The pair
// 64 and 65 straddles the size at which the first white pixel appears.
INSTANTIATE_TEST_SUITE_P(Sizes, CrossHatchFrame,
                         ::testing::Values(std::pair{640, 480}, std::pair{1366, 768},
                                           std::pair{2, 1}, std::pair{1, 2}, std::pair{1, 5},
                                           std::pair{5, 1}, std::pair{2, 2}, std::pair{3, 3},
                                           std::pair{64, 64}, std::pair{65, 65}));

// --- Gradations --------------------------------------------------------------------------------

struct GradationCase {
  // The first group of three describes the horizontal routines and derives from the width; the
  // second describes the vertical ones and derives from the height. White first and black first
  // share a band width but place their markers differently.
  std::int32_t w, h;
  std::int32_t band_w, white_col, black_col;  // −1: no marker
  std::int32_t band_h, white_row, black_row;
};
std::ostream& operator<<(std::ostream& os, const GradationCase& c) {
  return os << c.w << "x" << c.h;
}

class GradationWorkedValues : public ::testing::TestWithParam<GradationCase> {};

// One case drives four routines. The flag passed to the reference must match the group of fields
// used: true with the column values, false with the row values.
TEST_P(GradationWorkedValues, WholeSurfaces) {
  const GradationCase& c = GetParam();
  EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawGraduationHorzWhiteFirst, c.w, c.h),
                               ref::WhiteFirst(c.w, c.h, true, {c.band_w, c.white_col})));
  EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawGraduationHorzBlackFirst, c.w, c.h),
                               ref::BlackFirst(c.w, c.h, true, {c.band_w, c.black_col})));
  EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawGraduationVertWhiteFirst, c.w, c.h),
                               ref::WhiteFirst(c.w, c.h, false, {c.band_h, c.white_row})));
  EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawGraduationVertBlackFirst, c.w, c.h),
                               ref::BlackFirst(c.w, c.h, false, {c.band_h, c.black_row})));
}

// For 640, the band width is 640 / 256 = 2, the white-first marker is 257 × 2 = 514, and the 128
// leftover columns put the black-first marker at 127. For 513, the width is also 2, but 514 is
// past the end, so only the black-first marker remains, at 0.
INSTANTIATE_TEST_SUITE_P(WorkedValues, GradationWorkedValues,
                         ::testing::Values(GradationCase{640, 480, 2, 514, 127, 1, 257, 223},
                                           GradationCase{800, 600, 3, 771, 31, 2, 514, 87},
                                           GradationCase{1024, 768, 4, -1, -1, 3, -1, -1},
                                           GradationCase{1152, 864, 4, 1028, 127, 3, 771, 95},
                                           GradationCase{1280, 1024, 5, -1, -1, 4, -1, -1},
                                           GradationCase{1366, 768, 5, 1285, 85, 3, -1, -1},
                                           GradationCase{1600, 1200, 6, 1542, 63, 4, 1028, 175},
                                           GradationCase{1920, 1080, 7, 1799, 127, 4, 1028, 55},
                                           // One leftover column: no white-first marker.
                                           GradationCase{257, 257, 1, -1, 0, 1, -1, 0},
                                           GradationCase{515, 513, 2, 514, 2, 2, -1, 0}));

// Narrower than 256: every band is empty, the surface stays black but for the marker at the
// first (white first) or last (black first) column or row, whose final pixel stays black.
TEST(GradationNarrow, OnlyTheMarkerOnBlack) {
  // Three pixels across are enough to show the shortened marker: two red pixels, then a black one.
  constexpr std::int32_t kAcross = 3;
  // Returns a colour function for Picture. The inner lambda copies the position and the direction,
  // because it is used after this call has ended and references to the parameters would dangle.
  const auto marker_at = [](std::int32_t at, bool column) {
    return [=](std::int32_t x, std::int32_t y) {
      const bool hit = column ? (x == at && y < kAcross - 1) : (y == at && x < kAcross - 1);
      return hit ? ref::kRed : ref::kBlack;
    };
  };
  // 255 is the last length whose band width is zero; at 256 each band is one pixel wide. At length
  // 1 the first and last positions coincide, so all four routines mark position 0.
  for (std::int32_t n = 1; n <= 255; ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawGraduationHorzWhiteFirst, n, kAcross),
                                 ref::Picture(n, kAcross, marker_at(0, true))));
    EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawGraduationHorzBlackFirst, n, kAcross),
                                 ref::Picture(n, kAcross, marker_at(n - 1, true))));
    EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawGraduationVertWhiteFirst, kAcross, n),
                                 ref::Picture(kAcross, n, marker_at(0, false))));
    EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawGraduationVertBlackFirst, kAcross, n),
                                 ref::Picture(kAcross, n, marker_at(n - 1, false))));
  }
}

// --- Near colours ------------------------------------------------------------------------------

struct NearCase {
  // The circle's bounding box, the inset d, and the square left after moving each side of the box
  // inwards by d. As in the pixel rules, right and bottom edges are exclusive.
  std::int32_t w, h;
  Box box;
  std::int32_t d;
  Box square;
};
std::ostream& operator<<(std::ostream& os, const NearCase& c) {
  return os << c.w << "x" << c.h;
}

class NearWorkedValues : public ::testing::TestWithParam<NearCase> {};

// The first check concerns the table alone: for 640 × 480, 80 + 60 = 140 and 560 − 60 = 500. A
// mistyped constant then fails there and is not mistaken for a drawing error.
TEST_P(NearWorkedValues, WholeSurfaces) {
  const NearCase& c = GetParam();
  EXPECT_EQ(c.square, (Box{c.box.x1 + c.d, c.box.y1 + c.d, c.box.x2 - c.d, c.box.y2 - c.d}));
  EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawApproximationWhite, c.w, c.h),
                               ref::Near(c.w, c.h, c.box, c.square, ref::kNearWhite)));
  EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawApproximationBlack, c.w, c.h),
                               ref::Near(c.w, c.h, c.box, c.square, ref::kNearBlack)));
}

// For 640 × 480 the box is centred by (640 − 480) / 2 = 80 on the left and right, and the inset is
// an eighth of the short side, 480 / 8 = 60.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, NearWorkedValues,
    ::testing::Values(NearCase{640, 480, {80, 0, 560, 480}, 60, {140, 60, 500, 420}},
                      NearCase{800, 600, {100, 0, 700, 600}, 75, {175, 75, 625, 525}},
                      NearCase{1024, 768, {128, 0, 896, 768}, 96, {224, 96, 800, 672}},
                      NearCase{1152, 864, {144, 0, 1008, 864}, 108, {252, 108, 900, 756}},
                      NearCase{1280, 1024, {128, 0, 1152, 1024}, 128, {256, 128, 1024, 896}},
                      NearCase{1366, 768, {299, 0, 1067, 768}, 96, {395, 96, 971, 672}},
                      NearCase{1600, 1200, {200, 0, 1400, 1200}, 150, {350, 150, 1250, 1050}},
                      NearCase{1920, 1080, {420, 0, 1500, 1080}, 135, {555, 135, 1365, 945}}));

// Square, odd W − H (the box one pixel longer than the short side) and portrait.
INSTANTIATE_TEST_SUITE_P(
    Edges, NearWorkedValues,
    ::testing::Values(NearCase{600, 600, {0, 0, 600, 600}, 75, {75, 75, 525, 525}},
                      NearCase{1365, 768, {298, 0, 1067, 768}, 96, {394, 96, 971, 672}},
                      NearCase{768, 1366, {0, 299, 768, 1067}, 96, {96, 395, 672, 971}}));

// At 1024 × 768 the square's top row lies wholly outside the circle: background, then the square
// from column 224 to 799, then background again.
TEST(NearSquareCorners, ReachPastTheCircle) {
  // Both pairs have the same type, which the braced list needs for its element type to be deduced.
  for (const auto& [routine, c] : {std::pair{&pattern::DrawApproximationWhite, ref::kNearWhite},
                                   std::pair{&pattern::DrawApproximationBlack, ref::kNearBlack}}) {
    const Surface s = Draw(routine, 1024, 768);
    // Row 96 is the square's first row, as the inset is 768 / 8. The expected row is written out
    // by hand rather than taken from Near, so the square's precedence over the circle is checked
    // independently.
    const Surface row96 = ref::Picture(1024, 1, [&](std::int32_t x, auto) { return s.At(x, 96); });
    const Surface expected = ref::Picture(1024, 1, [&, c = c](std::int32_t x, auto) {
      return x >= 224 && x < 800 ? c.square : c.background;
    });
    EXPECT_TRUE(ref::SameSurface(row96, expected));
  }
}

// --- Every routine over boundary sizes ---------------------------------------------------------

class EverySize : public ::testing::TestWithParam<std::pair<std::int32_t, std::int32_t>> {};

// Here the geometry comes from the reference's own formulas, which allows sizes without worked
// values. The horizontal routines take theirs from w and the vertical ones from h.
TEST_P(EverySize, EachRoutineDrawsWhatTheRulesGive) {
  const auto [w, h] = GetParam();
  EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawClossHatch, w, h),
                               ref::CrossHatch(w, h, ref::HatchFor(w, h))));
  EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawGraduationHorzWhiteFirst, w, h),
                               ref::WhiteFirst(w, h, true, ref::WhiteFirstFor(w))));
  EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawGraduationHorzBlackFirst, w, h),
                               ref::BlackFirst(w, h, true, ref::BlackFirstFor(w))));
  EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawGraduationVertWhiteFirst, w, h),
                               ref::WhiteFirst(w, h, false, ref::WhiteFirstFor(h))));
  EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawGraduationVertBlackFirst, w, h),
                               ref::BlackFirst(w, h, false, ref::BlackFirstFor(h))));
  // Under 8 pixels on the short side the inset is 0 and the square fills the whole box. For 1 ×
  // 300 the box is {0, 149, 1, 151}: one wide and, because the difference is odd, two high.
  const Box box = ref::NearBoxFor(w, h);
  const std::int32_t d = ref::NearInsetFor(w, h);
  const Box square{box.x1 + d, box.y1 + d, box.x2 - d, box.y2 - d};
  EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawApproximationWhite, w, h),
                               ref::Near(w, h, box, square, ref::kNearWhite)));
  EXPECT_TRUE(ref::SameSurface(Draw(pattern::DrawApproximationBlack, w, h),
                               ref::Near(w, h, box, square, ref::kNearBlack)));
}

// Empty surfaces must be accepted without drawing. 127 and 128 straddle the first hatch square,
// 255 to 258 the first one-pixel bands, and 511 and 513 the step to two-pixel bands. 767 × 1366
// and 601 × 600 have an odd difference between the sides, and 7680 divides into bands of 30 with
// nothing left over.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, EverySize,
    ::testing::Values(std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}, std::pair{1, 1},
                      std::pair{1, 300}, std::pair{300, 1}, std::pair{63, 63}, std::pair{64, 64},
                      std::pair{127, 128}, std::pair{128, 127}, std::pair{255, 255},
                      std::pair{256, 256}, std::pair{257, 258}, std::pair{511, 513},
                      std::pair{513, 511}, std::pair{1365, 768}, std::pair{1366, 768},
                      std::pair{768, 1366}, std::pair{767, 1366}, std::pair{601, 600},
                      std::pair{7680, 4320}));

// --- Pattern numbers ---------------------------------------------------------------------------

TEST(RoutineFor, OnlyTheDrawnVariantsHaveARoutine) {
  using namespace pattern;
  // Comparing addresses proves which routine a number selects without drawing, so two swapped
  // entries fail here by name.
  EXPECT_EQ(RoutineFor(ptClossHatch), &DrawClossHatch);
  EXPECT_EQ(RoutineFor(ptGraduationHorzWhiteFirst), &DrawGraduationHorzWhiteFirst);
  EXPECT_EQ(RoutineFor(ptGraduationHorzBlackFirst), &DrawGraduationHorzBlackFirst);
  EXPECT_EQ(RoutineFor(ptGraduationVertWhiteFirst), &DrawGraduationVertWhiteFirst);
  EXPECT_EQ(RoutineFor(ptGraduationVertBlackFirst), &DrawGraduationVertBlackFirst);
  EXPECT_EQ(RoutineFor(ptApproximationWhite), &DrawApproximationWhite);
  EXPECT_EQ(RoutineFor(ptApproximationBlack), &DrawApproximationBlack);
  // Gaps between the drawn variants and numbers outside the range must give null, not a
  // neighbouring routine. The extreme values would expose a lookup that shifts or indexes by the
  // number before checking its range.
  for (TPatternType n : {INT_MIN, -1, 0, 2, 3, 4, 5, 6, 11, 14, INT_MAX})
    EXPECT_EQ(RoutineFor(n), nullptr) << n;
}

}  // namespace
