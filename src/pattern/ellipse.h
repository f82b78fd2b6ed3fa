// The rows of an ellipse as the canvas's Ellipse draws them (pixel rule in canvas.h), shared by the
// canvas, which draws them at once, and the composer, which writes them row by row with the rest.
#pragma once

#include <cstdint>

namespace pattern {

// A row of an ellipse: the outline in [left, inner_left) and [inner_right, right), the inside in
// [inner_left, inner_right). Unclipped; left < right for every row of the box.
struct EllipseRow {
  std::int64_t left, inner_left, inner_right, right;
};

// The rows of the ellipse inscribed in columns x1 … x2 − 1 and rows y1 … y2 − 1 (a box that is not
// empty), one after another from row `top` down.
class EllipseScan {
 public:
  EllipseScan(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t top);

  // Row `top` on the first call, then each row below it.
  EllipseRow Next();

 private:
  // A row's columns inside the ellipse, [left, right); empty for rows outside the box.
  struct Span {
    std::int64_t left = 0;
    std::int64_t right = 0;
    bool Empty() const { return left >= right; }
  };
  Span At(std::int64_t y) const;

  std::int64_t x1_, y1_, x2_, y2_;
  std::int64_t y_;
  Span above_, row_;
};

}  // namespace pattern
