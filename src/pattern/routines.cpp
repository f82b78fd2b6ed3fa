#include "routines.h"

#include "composer.h"

namespace pattern {
namespace {

constexpr Color kBandStep = 0x010101;

// Colours of the two near-colour patterns.
struct NearColors {
  Color background, outline, inside, square;
};
constexpr NearColors kNearWhite{RGB(255, 255, 255), RGB(254, 254, 254), RGB(254, 254, 254),
                                RGB(252, 252, 252)};
constexpr NearColors kNearBlack{RGB(0, 0, 0), RGB(1, 1, 1), RGB(3, 3, 3), RGB(6, 6, 6)};

// Every routine below states its steps as operations on a canvas, in the order that gives its
// picture (a later step paints over an earlier one), and runs them through a Composer: the steps
// stay as they read, while each pixel of the surface is written once, with its final colour.

void DrawApproximation(Canvas& canvas, std::int32_t W, std::int32_t H, const NearColors& c) {
  Composed(canvas, [&](auto& canvas) {
    // 1. The box across the short side, centred along the long one, and the square's inset.
    std::int32_t x1, y1, x2, y2, d;
    if (W > H) {
      x1 = (W - H) / 2;
      x2 = W - x1;
      y1 = 0;
      y2 = H;
      d = H / 8;
    } else {
      x1 = 0;
      x2 = W;
      y1 = (H - W) / 2;
      y2 = H - y1;
      d = W / 8;
    }
    // 2. The background over everything.
    canvas.SetBrushColor(c.background);
    canvas.FillRect(0, 0, W, H);
    // 3. The circle: outline in the pen colour, inside in the brush colour.
    canvas.SetPenColor(c.outline);
    canvas.SetBrushColor(c.inside);
    canvas.Ellipse(x1, y1, x2, y2);
    // 4. The square, over the circle.
    canvas.SetBrushColor(c.square);
    canvas.FillRect(x1 + d, y1 + d, x2 - d, y2 - d);
  });
}

}  // namespace

void DrawClossHatch(Canvas& canvas, std::int32_t W, std::int32_t H) {
  Composed(canvas, [&](auto& canvas) {
    // 1. Black over everything.
    canvas.SetBrushColor(clBlack);
    canvas.FillRect(0, 0, W, H);
    // 2. The white field inside a black margin 32 pixels wide.
    canvas.SetBrushColor(clWhite);
    canvas.FillRect(32, 32, W - 32, H - 32);
    // 3. Black for the squares.
    canvas.SetBrushColor(clBlack);
    // 4. The leftover shares and the number of squares across and down.
    const std::int32_t ox = ((W - 80) % 48) / 2;
    const std::int32_t oy = ((H - 80) % 48) / 2;
    const std::int32_t columns = (W - 80) / 48;
    const std::int32_t rows = (H - 80) / 48;
    // 5. The 32 × 32 squares at a pitch of 48, row by row.
    for (std::int32_t i = 0; i < rows; ++i) {
      const std::int32_t y = oy + 48 + 48 * i;
      for (std::int32_t j = 0; j < columns; ++j) {
        const std::int32_t x = ox + 48 + 48 * j;
        canvas.FillRect(x, y, x + 32, y + 32);
      }
    }
    // 6. The red frame on the outermost pixels, each line ending where the next begins.
    canvas.SetPenColor(clRed);
    canvas.MoveTo(0, 0);
    canvas.LineTo(W - 1, 0);
    canvas.LineTo(W - 1, H - 1);
    canvas.LineTo(0, H - 1);
    canvas.LineTo(0, 0);
  });
}

void DrawGraduationHorzWhiteFirst(Canvas& canvas, std::int32_t W, std::int32_t H) {
  Composed(canvas, [&](auto& canvas) {
    // 1. Black over everything.
    canvas.SetBrushColor(clBlack);
    canvas.FillRect(0, 0, W, H);
    // 2. The band width.
    const std::int32_t w = W / 256;
    // 3. 256 bands from white, one step darker each.
    canvas.SetBrushColor(clWhite);
    for (std::int32_t k = 0; k < 256; ++k) {
      canvas.FillRect(k * w, 0, (k + 1) * w, H);
      canvas.SetBrushColor(canvas.BrushColor() - kBandStep);
    }
    // 4. The red marker one band beyond the bands, if the black leftover reaches it. In 64 bits:
    // 257 · w passes 2^31 for widths near the top of the 32-bit range.
    const std::int64_t m = std::int64_t{257} * w;
    if (W > m) {
      canvas.SetPenColor(clRed);
      canvas.MoveTo(static_cast<std::int32_t>(m), 0);
      canvas.LineTo(static_cast<std::int32_t>(m), H - 1);
    }
  });
}

void DrawGraduationHorzBlackFirst(Canvas& canvas, std::int32_t W, std::int32_t H) {
  Composed(canvas, [&](auto& canvas) {
    // 1. Black over everything.
    canvas.SetBrushColor(clBlack);
    canvas.FillRect(0, 0, W, H);
    // 2. The band width and the leftover.
    const std::int32_t w = W / 256;
    const std::int32_t r = W % 256;
    // 3. The red marker beside the black leftover, before the bands.
    if (r > 0) {
      canvas.SetPenColor(clRed);
      canvas.MoveTo(r - 1, 0);
      canvas.LineTo(r - 1, H - 1);
    }
    // 4. 256 bands from black, one step lighter each, ending at the right edge.
    canvas.SetBrushColor(clBlack);
    for (std::int32_t k = 0; k < 256; ++k) {
      canvas.FillRect(r + k * w, 0, r + (k + 1) * w, H);
      canvas.SetBrushColor(canvas.BrushColor() + kBandStep);
    }
  });
}

void DrawGraduationVertWhiteFirst(Canvas& canvas, std::int32_t W, std::int32_t H) {
  Composed(canvas, [&](auto& canvas) {
    // 1. Black over everything.
    canvas.SetBrushColor(clBlack);
    canvas.FillRect(0, 0, W, H);
    // 2. The band height.
    const std::int32_t h = H / 256;
    // 3. 256 bands from white, one step darker each.
    canvas.SetBrushColor(clWhite);
    for (std::int32_t k = 0; k < 256; ++k) {
      canvas.FillRect(0, k * h, W, (k + 1) * h);
      canvas.SetBrushColor(canvas.BrushColor() - kBandStep);
    }
    // 4. The red marker one band below the bands, if the black leftover reaches it.
    const std::int64_t m = std::int64_t{257} * h;
    if (H > m) {
      canvas.SetPenColor(clRed);
      canvas.MoveTo(0, static_cast<std::int32_t>(m));
      canvas.LineTo(W - 1, static_cast<std::int32_t>(m));
    }
  });
}

void DrawGraduationVertBlackFirst(Canvas& canvas, std::int32_t W, std::int32_t H) {
  Composed(canvas, [&](auto& canvas) {
    // 1. Black over everything.
    canvas.SetBrushColor(clBlack);
    canvas.FillRect(0, 0, W, H);
    // 2. The band height and the leftover.
    const std::int32_t h = H / 256;
    const std::int32_t r = H % 256;
    // 3. The red marker beside the black leftover, before the bands.
    if (r > 0) {
      canvas.SetPenColor(clRed);
      canvas.MoveTo(0, r - 1);
      canvas.LineTo(W - 1, r - 1);
    }
    // 4. 256 bands from black, one step lighter each, ending at the bottom edge.
    canvas.SetBrushColor(clBlack);
    for (std::int32_t k = 0; k < 256; ++k) {
      canvas.FillRect(0, r + k * h, W, r + (k + 1) * h);
      canvas.SetBrushColor(canvas.BrushColor() + kBandStep);
    }
  });
}

void DrawApproximationWhite(Canvas& canvas, std::int32_t W, std::int32_t H) {
  DrawApproximation(canvas, W, H, kNearWhite);
}

void DrawApproximationBlack(Canvas& canvas, std::int32_t W, std::int32_t H) {
  DrawApproximation(canvas, W, H, kNearBlack);
}

Routine RoutineFor(TPatternType n) {
  switch (n) {
    case ptClossHatch:
      return DrawClossHatch;
    case ptGraduationHorzWhiteFirst:
      return DrawGraduationHorzWhiteFirst;
    case ptGraduationHorzBlackFirst:
      return DrawGraduationHorzBlackFirst;
    case ptGraduationVertWhiteFirst:
      return DrawGraduationVertWhiteFirst;
    case ptGraduationVertBlackFirst:
      return DrawGraduationVertBlackFirst;
    case ptApproximationWhite:
      return DrawApproximationWhite;
    case ptApproximationBlack:
      return DrawApproximationBlack;
    default:
      return nullptr;
  }
}

}  // namespace pattern
