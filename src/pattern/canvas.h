// The canvas: brush colour, pen colour and current point over one Surface, with the four drawing
// operations the routines use. Colours are taken in the packed 0x00BBGGRR form and turned into
// surface pixels once per operation.
//
// Pixel contracts (x counts columns, y rows; "right" and "bottom" are always excluded):
// - FillRect(l, t, r, b): every pixel with l <= x < r and t <= y < b takes the brush colour.
//   Empty (r == l or b == t) and inverted (r < l or b < t) rectangles draw nothing.
// - MoveTo(x, y): the current point becomes (x, y); nothing is drawn.
// - LineTo(x, y): the pixels of the line from the current point to (x, y) in the pen colour, the
//   current point included and (x, y) excluded; then (x, y) is the current point. Horizontal and
//   vertical lines are exact runs. Any other line is a Bresenham line along its major axis: at
//   step i (0 <= i < n, n the major length) the minor coordinate moves by
//   floor((2·i·|minor| + n) / (2·n)), so it rounds to the nearest pixel with halves away from
//   the start. A line to the current point draws nothing.
// - Ellipse(x1, y1, x2, y2): the ellipse inscribed in columns x1 … x2 − 1 and rows y1 … y2 − 1.
//   Its inside is every pixel of the box whose centre (x + ½, y + ½) lies in the ellipse (on the
//   boundary counts as in), together with the pixels of the box that either axis of the ellipse
//   passes through (the middle row, or the two middle rows of an even height, and likewise the
//   middle column or columns), so that even a narrow ellipse reaches every side; its outline is the
//   inside pixels that have an edge neighbour outside, drawn in the pen colour, and the rest of the
//   inside takes the brush colour. The shape is exactly symmetric about both axes of the box,
//   touches all four sides, and nothing outside the inside pixels is touched. An empty or inverted
//   box draws nothing. The current point is neither used nor changed.
//
// Every operation clips to the surface before touching a pixel. Any 32-bit arguments are legal:
// the arithmetic is done in 64 or 128 bits, and a shape wholly outside draws nothing.
#pragma once

#include <cstdint>

#include "surface.h"
#include "types.h"

namespace pattern {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// What a drawing holds between operations: the brush and pen colours and the current point. The
// canvas has it, and so has a composer while it gathers a drawing for the canvas.
class DrawingState {
 public:
  void SetBrushColor(Color c) { brush_ = c; }
  void SetPenColor(Color c) { pen_ = c; }
  Color BrushColor() const { return brush_; }
  Color PenColor() const { return pen_; }
  Point PenPos() const { return pen_pos_; }
  void MoveTo(std::int32_t x, std::int32_t y) { pen_pos_ = {x, y}; }

 protected:
  Color brush_ = clWhite;
  Color pen_ = clBlack;
  Point pen_pos_;
};

class Canvas : public DrawingState {
 public:
  explicit Canvas(Surface& surface) : surface_(surface) {}

  void FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  void LineTo(std::int32_t x, std::int32_t y);
  void Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

  Surface& Target() { return surface_; }

 private:
  // Fills columns [x0, x1) of row y with p; the range is already clipped.
  void Span(std::int64_t y, std::int64_t x0, std::int64_t x1, Pixel p);
  void SlantedLine(Point from, Point to, Pixel p);

  Surface& surface_;
};

}  // namespace pattern
