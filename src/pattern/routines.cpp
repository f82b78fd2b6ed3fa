#include "routines.h"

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

void DrawApproximation(Canvas& canvas, std::int32_t W, std::int32_t H, const NearColors& c) {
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
  canvas.SetBrushColor(c.background);
  canvas.FillRect(0, 0, W, H);
  canvas.SetPenColor(c.outline);
  canvas.SetBrushColor(c.inside);
  canvas.Ellipse(x1, y1, x2, y2);
  canvas.SetBrushColor(c.square);
  canvas.FillRect(x1 + d, y1 + d, x2 - d, y2 - d);
}

}  // namespace

void DrawClossHatch(Canvas& canvas, std::int32_t W, std::int32_t H) {
  canvas.SetBrushColor(clBlack);
  canvas.FillRect(0, 0, W, H);
  canvas.SetBrushColor(clWhite);
  canvas.FillRect(32, 32, W - 32, H - 32);
  canvas.SetBrushColor(clBlack);
  const std::int32_t ox = ((W - 80) % 48) / 2;
  const std::int32_t oy = ((H - 80) % 48) / 2;
  const std::int32_t columns = (W - 80) / 48;
  const std::int32_t rows = (H - 80) / 48;
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::int32_t y = oy + 48 + 48 * i;
    for (std::int32_t j = 0; j < columns; ++j) {
      const std::int32_t x = ox + 48 + 48 * j;
      canvas.FillRect(x, y, x + 32, y + 32);
    }
  }
  canvas.SetPenColor(clRed);
  canvas.MoveTo(0, 0);
  canvas.LineTo(W - 1, 0);
  canvas.LineTo(W - 1, H - 1);
  canvas.LineTo(0, H - 1);
  canvas.LineTo(0, 0);
}

void DrawGraduationHorzWhiteFirst(Canvas& canvas, std::int32_t W, std::int32_t H) {
  canvas.SetBrushColor(clBlack);
  canvas.FillRect(0, 0, W, H);
  const std::int32_t w = W / 256;
  canvas.SetBrushColor(clWhite);
  for (std::int32_t k = 0; k < 256; ++k) {
    canvas.FillRect(k * w, 0, (k + 1) * w, H);
    canvas.SetBrushColor(canvas.BrushColor() - kBandStep);
  }
  // In 64 bits: 257 · w passes 2^31 for widths near the top of the 32-bit range.
  const std::int64_t m = std::int64_t{257} * w;
  if (W > m) {
    canvas.SetPenColor(clRed);
    canvas.MoveTo(static_cast<std::int32_t>(m), 0);
    canvas.LineTo(static_cast<std::int32_t>(m), H - 1);
  }
}

void DrawGraduationHorzBlackFirst(Canvas& canvas, std::int32_t W, std::int32_t H) {
  canvas.SetBrushColor(clBlack);
  canvas.FillRect(0, 0, W, H);
  const std::int32_t w = W / 256;
  const std::int32_t r = W % 256;
  if (r > 0) {
    canvas.SetPenColor(clRed);
    canvas.MoveTo(r - 1, 0);
    canvas.LineTo(r - 1, H - 1);
  }
  canvas.SetBrushColor(clBlack);
  for (std::int32_t k = 0; k < 256; ++k) {
    canvas.FillRect(r + k * w, 0, r + (k + 1) * w, H);
    canvas.SetBrushColor(canvas.BrushColor() + kBandStep);
  }
}

void DrawGraduationVertWhiteFirst(Canvas& canvas, std::int32_t W, std::int32_t H) {
  canvas.SetBrushColor(clBlack);
  canvas.FillRect(0, 0, W, H);
  const std::int32_t h = H / 256;
  canvas.SetBrushColor(clWhite);
  for (std::int32_t k = 0; k < 256; ++k) {
    canvas.FillRect(0, k * h, W, (k + 1) * h);
    canvas.SetBrushColor(canvas.BrushColor() - kBandStep);
  }
  const std::int64_t m = std::int64_t{257} * h;
  if (H > m) {
    canvas.SetPenColor(clRed);
    canvas.MoveTo(0, static_cast<std::int32_t>(m));
    canvas.LineTo(W - 1, static_cast<std::int32_t>(m));
  }
}

void DrawGraduationVertBlackFirst(Canvas& canvas, std::int32_t W, std::int32_t H) {
  canvas.SetBrushColor(clBlack);
  canvas.FillRect(0, 0, W, H);
  const std::int32_t h = H / 256;
  const std::int32_t r = H % 256;
  if (r > 0) {
    canvas.SetPenColor(clRed);
    canvas.MoveTo(0, r - 1);
    canvas.LineTo(W - 1, r - 1);
  }
  canvas.SetBrushColor(clBlack);
  for (std::int32_t k = 0; k < 256; ++k) {
    canvas.FillRect(0, r + k * h, W, r + (k + 1) * h);
    canvas.SetBrushColor(canvas.BrushColor() + kBandStep);
  }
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
