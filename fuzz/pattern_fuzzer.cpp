// Fuzzes the pattern engine. AddressSanitizer catches any write past a surface's pixel buffer;
// on top of that each input is checked against what the engine promises for any argument:
//
// - Canvas mode: a random sequence of the six canvas operations with arbitrary 32-bit arguments
//   on a small surface. After every operation the surface must equal a naive per-pixel model of
//   the pixel contracts in canvas.h, so a clipping fault (a pixel missing, an extra pixel, a
//   write in the wrong row) shows at once, and the current point must be where LineTo or MoveTo
//   put it.
// - Routine mode: one of the seven routines on a surface of up to 4096 pixels a side (and 2^16 in
//   all), called with the surface's own size or with any positive size. The result may use only the
//   routine's own colours inside W × H, must leave everything outside W × H alone, must not depend
//   on what the surface or the canvas held before, and must be the transpose of the matching
//   routine drawn with width and height swapped.
//
// Input layout, read front to back, little-endian, zeros past the end:
//   u8 mode (even: canvas, odd: routine)
//   canvas:  u8 width, u8 height (each modulo kMaxCanvasSide + 1), then operations, each
//            u8 op (modulo 6) followed by its arguments:
//            0 SetBrushColor u32 | 1 SetPenColor u32 | 2 FillRect i32 l, t, r, b |
//            3 MoveTo i32 x, y   | 4 LineTo i32 x, y | 5 Ellipse i32 x1, y1, x2, y2
//   routine: u8 routine (modulo 7), u8 flags (bit 0: arbitrary W and H follow the surface size),
//            u16 surface width, u16 surface height, [u32 W, u32 H], u32 colour the surface is
//            filled with beforehand, u32 brush, u32 pen, i32 x, i32 y left on the canvas.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "pattern/pattern.h"

namespace {

using pattern::Canvas;
using pattern::Color;
using pattern::Pixel;
using pattern::Point;
using pattern::Surface;
using pattern::ToPixel;

__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

constexpr std::int32_t kMaxCanvasSide = 32;
constexpr std::int32_t kMaxRoutineSide = 4096;
// Bounds one input's cost: three surfaces of this many pixels are drawn and compared.
constexpr std::int64_t kMaxRoutineArea = std::int64_t{1} << 16;
// The cross-hatch draws one FillRect per square: keep the square count to about 10^5.
constexpr std::int32_t kMaxCrossHatchSide = 1 << 14;

[[noreturn]] void Fail(const char* what, std::int64_t x, std::int64_t y) {
  std::fprintf(stderr, "pattern_fuzzer: %s at (%lld, %lld)\n", what, static_cast<long long>(x),
               static_cast<long long>(y));
  std::abort();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return pos_ >= size_; }

  template <typename T>
  T Take() {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      const std::uint64_t byte = pos_ < size_ ? data_[pos_++] : 0;
      v |= byte << (8 * i);
    }
    return static_cast<T>(v);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

std::int64_t Abs(std::int64_t v) {
  return v < 0 ? -v : v;
}

// Whether LineTo from `from` to `to` writes pixel (x, y): at step i (0 <= i < n, n the length
// along the major axis) it writes the pixel whose minor coordinate has moved by
// floor((2·i·|minor| + n) / (2·n)). Asked per pixel, so there is no clipping to get wrong.
bool OnLine(Point from, Point to, std::int64_t x, std::int64_t y) {
  const std::int64_t dx = std::int64_t{to.x} - from.x;
  const std::int64_t dy = std::int64_t{to.y} - from.y;
  if (dx == 0 && dy == 0) return false;
  const bool x_major = Abs(dx) >= Abs(dy);
  const std::int64_t n = x_major ? Abs(dx) : Abs(dy);
  const std::int64_t a = x_major ? Abs(dy) : Abs(dx);
  const std::int64_t major = x_major ? x - from.x : y - from.y;
  const std::int64_t minor = x_major ? y - from.y : x - from.x;
  const std::int64_t i = (x_major ? dx : dy) < 0 ? -major : major;
  if (i < 0 || i >= n) return false;
  const i128 step = (2 * static_cast<i128>(i) * a + n) / (2 * static_cast<i128>(n));
  return ((x_major ? dy : dx) < 0 ? -minor : minor) == step;
}

// Whether pixel (x, y) is inside the ellipse inscribed in columns x1 … x2 − 1 and rows
// y1 … y2 − 1. With (u, v) the pixel's centre relative to the box's centre in doubled
// coordinates, it is inside when an axis of the ellipse passes through it (|u| <= 1 or |v| <= 1)
// or its centre lies in the ellipse, u²/w² + v²/h² <= 1. Within the box |u| < w and |v| < h, so
// the latter as v²·w² <= h²·(w² − u²) is exact in 128 bits.
struct Box {
  std::int64_t x1, y1, x2, y2;

  bool InEllipse(std::int64_t x, std::int64_t y) const {
    if (x < x1 || x >= x2 || y < y1 || y >= y2) return false;
    const auto w = static_cast<std::uint64_t>(x2 - x1);
    const auto h = static_cast<std::uint64_t>(y2 - y1);
    const auto u = static_cast<std::uint64_t>(Abs(2 * x + 1 - (x1 + x2)));
    const auto v = static_cast<std::uint64_t>(Abs(2 * y + 1 - (y1 + y2)));
    if (u <= 1 || v <= 1) return true;
    const u128 vw = static_cast<u128>(v * w);
    return vw * vw <=
           static_cast<u128>(h * h) * (static_cast<u128>(w) * w - static_cast<u128>(u) * u);
  }
};

// The surface as the pixel contracts say it must be, one pixel at a time.
class Model {
 public:
  Model(std::int32_t w, std::int32_t h)
      : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h, ToPixel(pattern::clBlack)) {}

  template <typename Rule>  // Rule(x, y, Pixel& p)
  void ForEach(Rule rule) {
    for (std::int32_t y = 0; y < h_; ++y)
      for (std::int32_t x = 0; x < w_; ++x)
        rule(x, y, px_[static_cast<std::size_t>(y) * w_ + x]);
  }

  void ExpectEqual(const Surface& s, const char* op) const {
    for (std::int32_t y = 0; y < h_; ++y)
      for (std::int32_t x = 0; x < w_; ++x)
        if (s.At(x, y) != px_[static_cast<std::size_t>(y) * w_ + x]) Fail(op, x, y);
  }

 private:
  std::int32_t w_, h_;
  std::vector<Pixel> px_;
};

void FuzzCanvas(Input& in) {
  const std::int32_t w = in.Take<std::uint8_t>() % (kMaxCanvasSide + 1);
  const std::int32_t h = in.Take<std::uint8_t>() % (kMaxCanvasSide + 1);
  Surface surface(w, h);
  Canvas canvas(surface);
  Model model(w, h);
  Color brush = canvas.BrushColor();
  Color pen = canvas.PenColor();
  Point pos = canvas.PenPos();
  while (!in.AtEnd()) {
    switch (in.Take<std::uint8_t>() % 6) {
      case 0:
        brush = in.Take<Color>();
        canvas.SetBrushColor(brush);
        break;
      case 1:
        pen = in.Take<Color>();
        canvas.SetPenColor(pen);
        break;
      case 2: {
        const auto l = in.Take<std::int32_t>(), t = in.Take<std::int32_t>();
        const auto r = in.Take<std::int32_t>(), b = in.Take<std::int32_t>();
        canvas.FillRect(l, t, r, b);
        model.ForEach([&](std::int64_t x, std::int64_t y, Pixel& p) {
          if (l <= x && x < r && t <= y && y < b) p = ToPixel(brush);
        });
        model.ExpectEqual(surface, "FillRect differs");
        break;
      }
      case 3:
        pos = {in.Take<std::int32_t>(), in.Take<std::int32_t>()};
        canvas.MoveTo(pos.x, pos.y);
        break;
      case 4: {
        const Point to{in.Take<std::int32_t>(), in.Take<std::int32_t>()};
        canvas.LineTo(to.x, to.y);
        model.ForEach([&](std::int64_t x, std::int64_t y, Pixel& p) {
          if (OnLine(pos, to, x, y)) p = ToPixel(pen);
        });
        model.ExpectEqual(surface, "LineTo differs");
        pos = to;
        break;
      }
      case 5: {
        const Box box{in.Take<std::int32_t>(), in.Take<std::int32_t>(), in.Take<std::int32_t>(),
                      in.Take<std::int32_t>()};
        canvas.Ellipse(static_cast<std::int32_t>(box.x1), static_cast<std::int32_t>(box.y1),
                       static_cast<std::int32_t>(box.x2), static_cast<std::int32_t>(box.y2));
        model.ForEach([&](std::int64_t x, std::int64_t y, Pixel& p) {
          if (!box.InEllipse(x, y)) return;
          const bool outline = !box.InEllipse(x - 1, y) || !box.InEllipse(x + 1, y) ||
                               !box.InEllipse(x, y - 1) || !box.InEllipse(x, y + 1);
          p = ToPixel(outline ? pen : brush);
        });
        model.ExpectEqual(surface, "Ellipse differs");
        break;
      }
    }
    if (!(canvas.PenPos() == pos))
      Fail("current point moved", canvas.PenPos().x, canvas.PenPos().y);
  }
}

struct RoutineCase {
  pattern::Routine draw;
  pattern::Routine transposed;  // the same drawing with rows and columns swapped
  bool (*in_palette)(Pixel);
};

bool CrossHatchColour(Pixel p) {
  return p == ToPixel(pattern::clBlack) || p == ToPixel(pattern::clWhite) ||
         p == ToPixel(pattern::clRed);
}
bool GradationColour(Pixel p) {
  const Color c = pattern::ToColor(p);
  const bool grey =
      pattern::RedOf(c) == pattern::GreenOf(c) && pattern::GreenOf(c) == pattern::BlueOf(c);
  return grey || c == pattern::clRed;
}
bool NearWhiteColour(Pixel p) {
  const Color c = pattern::ToColor(p);
  return c == pattern::RGB(255, 255, 255) || c == pattern::RGB(254, 254, 254) ||
         c == pattern::RGB(252, 252, 252);
}
bool NearBlackColour(Pixel p) {
  const Color c = pattern::ToColor(p);
  return c == pattern::RGB(0, 0, 0) || c == pattern::RGB(1, 1, 1) || c == pattern::RGB(3, 3, 3) ||
         c == pattern::RGB(6, 6, 6);
}

constexpr RoutineCase kRoutines[] = {
    {pattern::DrawClossHatch, pattern::DrawClossHatch, CrossHatchColour},
    {pattern::DrawGraduationHorzWhiteFirst, pattern::DrawGraduationVertWhiteFirst, GradationColour},
    {pattern::DrawGraduationHorzBlackFirst, pattern::DrawGraduationVertBlackFirst, GradationColour},
    {pattern::DrawGraduationVertWhiteFirst, pattern::DrawGraduationHorzWhiteFirst, GradationColour},
    {pattern::DrawGraduationVertBlackFirst, pattern::DrawGraduationHorzBlackFirst, GradationColour},
    {pattern::DrawApproximationWhite, pattern::DrawApproximationWhite, NearWhiteColour},
    {pattern::DrawApproximationBlack, pattern::DrawApproximationBlack, NearBlackColour},
};

void FuzzRoutine(Input& in) {
  const std::size_t index = in.Take<std::uint8_t>() % std::size(kRoutines);
  const RoutineCase& routine = kRoutines[index];
  const bool any_size = (in.Take<std::uint8_t>() & 1) != 0;
  const std::int32_t sw = in.Take<std::uint16_t>() % (kMaxRoutineSide + 1);
  std::int32_t sh = in.Take<std::uint16_t>() % (kMaxRoutineSide + 1);
  if (sw > 0) sh = static_cast<std::int32_t>(std::min<std::int64_t>(sh, kMaxRoutineArea / sw));
  std::int32_t W = sw;
  std::int32_t H = sh;
  if (any_size) {
    // At least 1: with W or H = 0 the routines' frame and marker lines start in row or column 0,
    // which only a surface of that size clips away.
    const std::int32_t limit =
        routine.draw == pattern::DrawClossHatch ? kMaxCrossHatchSide : 0x7FFFFFFF;
    W = 1 + static_cast<std::int32_t>(in.Take<std::uint32_t>() % limit);
    H = 1 + static_cast<std::int32_t>(in.Take<std::uint32_t>() % limit);
  }
  const Color before = in.Take<Color>();
  const Color brush = in.Take<Color>();
  const Color pen = in.Take<Color>();
  const Point pos{in.Take<std::int32_t>(), in.Take<std::int32_t>()};

  Surface fresh(sw, sh);
  Canvas fresh_canvas(fresh);
  routine.draw(fresh_canvas, W, H);

  // The same call on a surface and canvas left in any state by earlier drawing.
  Surface used(sw, sh);
  Canvas used_canvas(used);
  used_canvas.SetBrushColor(before);
  used_canvas.FillRect(0, 0, sw, sh);
  used_canvas.SetBrushColor(brush);
  used_canvas.SetPenColor(pen);
  used_canvas.MoveTo(pos.x, pos.y);
  routine.draw(used_canvas, W, H);

  Surface transposed(sh, sw);
  Canvas transposed_canvas(transposed);
  routine.transposed(transposed_canvas, H, W);

  for (std::int32_t y = 0; y < sh; ++y) {
    for (std::int32_t x = 0; x < sw; ++x) {
      const Pixel p = fresh.At(x, y);
      if (x < W && y < H) {
        if (!routine.in_palette(p)) Fail("colour foreign to the routine", x, y);
        if (used.At(x, y) != p) Fail("result depends on earlier state", x, y);
      } else {
        if (p != ToPixel(pattern::clBlack)) Fail("drawn outside W x H", x, y);
        if (used.At(x, y) != ToPixel(before)) Fail("drawn outside W x H", x, y);
      }
      if (transposed.At(y, x) != p) Fail("not the transpose of its counterpart", x, y);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  if (in.Take<std::uint8_t>() % 2 == 0)
    FuzzCanvas(in);
  else
    FuzzRoutine(in);
  return 0;
}
