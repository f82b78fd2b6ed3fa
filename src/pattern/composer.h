// Composer: the canvas operations of one drawing, gathered first and then written row by row, so
// that every pixel of the surface is written once, with its final colour, however many of the
// operations cover it. Over a screen-sized surface the cost of a drawing is memory speed, and
// each extra pass would be a full write of the surface.
//
// It offers the canvas's operations under the same pixel contracts (canvas.h) and gives the same
// pixels as drawing them one after another. Finish() writes the surface and hands the colours and
// the current point back to the canvas. A slanted line, which no routine draws, is drawn at once
// after everything gathered before it.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "canvas.h"
#include "ellipse.h"
#include "surface.h"
#include "types.h"

namespace pattern {

class Composer : public DrawingState {
 public:
  // Starts with the canvas's colours and current point.
  explicit Composer(Canvas& canvas);

  void FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  void LineTo(std::int32_t x, std::int32_t y);
  void Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

  void Finish();

 private:
  // A rectangle or an ellipse, clipped to the surface and never empty.
  struct Shape {
    std::int64_t left, top, right, bottom;
    Pixel colour;            // the rectangle's, or the ellipse's inside
    Pixel outline = 0;       // the ellipse's
    std::int32_t oval = -1;  // index into ovals_ for an ellipse
  };
  struct Run {
    std::int64_t left, right;
    Pixel colour;
  };

  void AddRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
               Pixel colour);
  // Writes every shape gathered so far and forgets them.
  void Write();
  // Paints [left, right) of the row being composed, over what earlier shapes put there.
  void Paint(std::int64_t left, std::int64_t right, Pixel colour);
  // Rows [top, bottom) take the composed row.
  void WriteRows(std::int64_t top, std::int64_t bottom);

  Canvas& canvas_;
  Surface& surface_;
  bool stream_;
  std::vector<Shape> shapes_;
  std::vector<EllipseScan> ovals_;
  std::vector<Run> runs_;   // the row being composed: sorted, disjoint; gaps are left untouched
  std::vector<Pixel> row_;  // the composed row's pixels
};

// Runs steps(target) on a Composer over the canvas. Gathering needs memory; without it the steps
// run on the canvas itself, one operation after another, which gives the same pixels more slowly.
template <typename Steps>
void Composed(Canvas& canvas, const Steps& steps) {
  try {
    Composer composer(canvas);
    steps(composer);
    composer.Finish();
  } catch (const std::bad_alloc&) {
    steps(canvas);
  }
}

}  // namespace pattern
