// The composer against the canvas: any sequence of operations, gathered and written row by row,
// must leave the same surface and the same canvas state as the operations drawn one by one.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <new>
#include <random>
#include <type_traits>
#include <vector>

#include "pattern/composer.h"
#include "pattern/pattern.h"
#include "reference.h"

namespace {

using pattern::Canvas;
using pattern::Composer;
using pattern::Surface;

struct Op {
  enum Kind { kBrush, kPen, kFillRect, kMoveTo, kLineTo, kEllipse } kind;
  std::int32_t a = 0, b = 0, c = 0, d = 0;
};

template <typename Target>
void Run(Target& target, const std::vector<Op>& ops) {
  for (const Op& op : ops) {
    switch (op.kind) {
      case Op::kBrush:
        target.SetBrushColor(static_cast<pattern::Color>(op.a));
        break;
      case Op::kPen:
        target.SetPenColor(static_cast<pattern::Color>(op.a));
        break;
      case Op::kFillRect:
        target.FillRect(op.a, op.b, op.c, op.d);
        break;
      case Op::kMoveTo:
        target.MoveTo(op.a, op.b);
        break;
      case Op::kLineTo:
        target.LineTo(op.a, op.b);
        break;
      case Op::kEllipse:
        target.Ellipse(op.a, op.b, op.c, op.d);
        break;
    }
  }
}

// Draws ops both ways on surfaces of kUnpainted and compares everything.
void ExpectSame(std::int32_t w, std::int32_t h, const std::vector<Op>& ops) {
  Surface direct = ref::Blank(w, h), composed = ref::Blank(w, h);
  Canvas direct_canvas(direct), composed_canvas(composed);
  Run(direct_canvas, ops);
  Composer composer(composed_canvas);
  Run(composer, ops);
  composer.Finish();
  EXPECT_TRUE(ref::SameSurface(composed, direct));
  EXPECT_EQ(composed_canvas.BrushColor(), direct_canvas.BrushColor());
  EXPECT_EQ(composed_canvas.PenColor(), direct_canvas.PenColor());
  EXPECT_EQ(composed_canvas.PenPos(), direct_canvas.PenPos());
}

// Overlaps of every kind in one row: a run split in three, runs covered exactly, partly, wholly,
// touching; shapes that leave gaps, which must keep what the surface held; a slanted line between
// gathered shapes; ellipses over and under rectangles, and clipped by the surface's edges.
TEST(Composer, GivesTheCanvasPixels) {
  ExpectSame(20, 9,
             {{Op::kBrush, 0x0000FF},
              {Op::kFillRect, 2, 1, 18, 8},
              {Op::kBrush, 0x00FF00},
              {Op::kFillRect, 5, 0, 9, 5},
              {Op::kBrush, 0xFF0000},
              {Op::kFillRect, 5, 2, 9, 3},
              {Op::kFillRect, 4, 3, 10, 4},
              {Op::kFillRect, 9, 4, 12, 9},
              {Op::kBrush, 0x010101},
              {Op::kFillRect, 0, 6, 20, 7},
              {Op::kFillRect, 1, 1, 2, 2},
              {Op::kFillRect, 18, 1, 19, 2}});
  ExpectSame(16, 16,
             {{Op::kPen, 0x123456},
              {Op::kMoveTo, 1, 1},
              {Op::kLineTo, 14, 1},
              {Op::kLineTo, 14, 14},
              {Op::kLineTo, 3, 11},
              {Op::kBrush, 0xABCDEF},
              {Op::kFillRect, 2, 2, 8, 8},
              {Op::kLineTo, 3, 1},
              {Op::kLineTo, 3, 15}});
  ExpectSame(24, 18,
             {{Op::kBrush, 0x111111},
              {Op::kFillRect, 0, 0, 24, 18},
              {Op::kPen, 0x222222},
              {Op::kBrush, 0x333333},
              {Op::kEllipse, 2, 1, 22, 17},
              {Op::kBrush, 0x444444},
              {Op::kFillRect, 6, 5, 18, 13},
              {Op::kEllipse, -5, -4, 9, 6},
              {Op::kEllipse, 15, 10, 40, 30},
              {Op::kEllipse, 8, 8, 9, 30}});
  ExpectSame(7, 5,
             {{Op::kBrush, 0x0000FF},
              {Op::kFillRect, INT_MIN, 2, INT_MAX, 3},
              {Op::kPen, 0x00FF00},
              {Op::kMoveTo, 3, INT_MAX},
              {Op::kLineTo, 3, INT_MIN},
              {Op::kEllipse, INT_MIN, INT_MIN, INT_MAX, INT_MAX},
              {Op::kFillRect, 4, 4, 2, 2},
              {Op::kEllipse, 3, 3, 3, 4}});
}

// Random sequences over a small surface, with coordinates mostly near it and sometimes anywhere.
TEST(Composer, GivesTheCanvasPixelsForRandomSequences) {
  std::mt19937 random(20240601);
  const auto coordinate = [&] {
    if (random() % 16 == 0) return static_cast<std::int32_t>(random());
    return static_cast<std::int32_t>(random() % 40) - 8;
  };
  for (int round = 0; round < 400; ++round) {
    const auto w = static_cast<std::int32_t>(random() % 25);
    const auto h = static_cast<std::int32_t>(random() % 25);
    std::vector<Op> ops;
    for (std::uint32_t i = 0, n = random() % 30; i < n; ++i) {
      const auto kind = static_cast<Op::Kind>(random() % 6);
      const bool colour = kind == Op::kBrush || kind == Op::kPen;
      ops.push_back({kind, colour ? static_cast<std::int32_t>(random() & 0xFFFFFF) : coordinate(),
                     coordinate(), coordinate(), coordinate()});
    }
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << w << "x" << h);
    ExpectSame(w, h, ops);
  }
}

// Without memory to gather in, the steps run on the canvas itself, from the start.
TEST(Composed, DrawsOnTheCanvasWhenGatheringFails) {
  const auto steps = [](auto& target) {
    target.SetBrushColor(0x00FF00);
    target.FillRect(1, 1, 6, 4);
    if constexpr (std::is_same_v<std::decay_t<decltype(target)>, Composer>) throw std::bad_alloc();
    target.SetBrushColor(0x0000FF);
    target.FillRect(3, 0, 5, 5);
  };
  Surface expected = ref::Blank(8, 5), actual = ref::Blank(8, 5);
  Canvas expected_canvas(expected), actual_canvas(actual);
  steps(expected_canvas);
  pattern::Composed(actual_canvas, steps);
  EXPECT_TRUE(ref::SameSurface(actual, expected));
  EXPECT_EQ(actual_canvas.BrushColor(), 0x0000FFu);
}

}  // namespace
