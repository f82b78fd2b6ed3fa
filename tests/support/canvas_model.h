// The canvas operations' pixel contracts (canvas.h) as a model to check the engine against: each
// rule is asked per pixel, with no clipping or stepping to get wrong, and ModelCanvas draws with
// them one pixel at a time. The engine's tests and its fuzzer both compare the engine with this
// model, so a contract is changed here alone. No test framework: the fuzzer links it too.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "pattern/canvas.h"
#include "pattern/surface.h"
#include "pattern/types.h"

namespace ref {

using pattern::Color;
using pattern::Pixel;
using pattern::Point;

// Surface pixels written out by hand (0xFFRRGGBB), independent of the engine's conversions.
inline constexpr Pixel kBlack = 0xFF000000;
inline constexpr Pixel kWhite = 0xFFFFFFFF;
inline constexpr Pixel kRed = 0xFFFF0000;
constexpr Pixel Grey(int k) {
  const auto v = static_cast<Pixel>(k);
  return 0xFF000000u | (v << 16) | (v << 8) | v;
}

// The packed colour 0x00BBGGRR as the surface pixel 0xFFRRGGBB; bits above the colour are ignored.
constexpr Pixel PixelOf(Color c) {
  return 0xFF000000u | ((c & 0x0000FFu) << 16) | (c & 0x00FF00u) | ((c & 0xFF0000u) >> 16);
}

// The near-colour routines' colours.
struct NearColours {
  Pixel background, outline, inside, square;
};
inline constexpr NearColours kNearWhite{Grey(255), Grey(254), Grey(254), Grey(252)};
inline constexpr NearColours kNearBlack{Grey(0), Grey(1), Grey(3), Grey(6)};

// Columns x1 … x2 − 1 and rows y1 … y2 − 1: a rectangle to fill or an ellipse's box.
struct Box {
  std::int32_t x1, y1, x2, y2;
  friend bool operator==(const Box&, const Box&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x1 << ", " << b.y1 << ", " << b.x2 << ", " << b.y2 << ")";
  }
};

// The rules, exact for any 32-bit arguments and any pixel position.
// FillRect(box) paints (x, y).
bool InRect(const Box& box, std::int64_t x, std::int64_t y);
// LineTo(to) from the current point `from` draws (x, y).
bool OnLine(Point from, Point to, std::int64_t x, std::int64_t y);
// (x, y) belongs to the ellipse inscribed in box: its centre lies in the ellipse, or an axis of
// the ellipse passes through it.
bool InEllipse(const Box& box, std::int64_t x, std::int64_t y);
// (x, y) is on the ellipse's outline: it belongs to the ellipse and an edge neighbour does not.
bool OnEllipseOutline(const Box& box, std::int64_t x, std::int64_t y);

// A canvas that draws by the rules above, asking them for every pixel of its surface, so that it
// writes nothing outside the surface by construction. Same operations as pattern::Canvas.
class ModelCanvas {
 public:
  explicit ModelCanvas(pattern::Surface& surface) : surface_(surface) {}

  void SetBrushColor(Color c) { brush_ = c; }
  void SetPenColor(Color c) { pen_ = c; }
  Point PenPos() const { return pen_pos_; }

  void FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  void MoveTo(std::int32_t x, std::int32_t y) { pen_pos_ = {x, y}; }
  void LineTo(std::int32_t x, std::int32_t y);
  void Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

 private:
  pattern::Surface& surface_;
  Color brush_ = 0;
  Color pen_ = 0;
  Point pen_pos_;
};

// Empty when both surfaces have the same size and pixels; otherwise what differs: the sizes, or
// the number of wrong pixels and the first few of them.
std::string Differences(const pattern::Surface& actual, const pattern::Surface& expected);

}  // namespace ref
