// Fuzzes the pattern engine. AddressSanitizer catches any write past a surface's pixel buffer;
// on top of that each input is checked against what the engine promises for any argument:
//
// - Canvas mode: a random sequence of the six canvas operations with arbitrary 32-bit arguments
//   on a small surface, drawn as well on the canvas model (tests/support), a naive per-pixel
//   statement of the pixel contracts in canvas.h. After every operation the surface must equal
//   the model's, so a clipping fault (a pixel missing, an extra pixel, a write in the wrong row)
//   shows at once, and the current point must be the model's.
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
#include <string>

#include "canvas_model.h"
#include "pattern/pattern.h"

namespace {

using pattern::Canvas;
using pattern::Color;
using pattern::Pixel;
using pattern::Point;
using pattern::Surface;

constexpr std::int32_t kMaxCanvasSide = 32;
constexpr std::int32_t kMaxRoutineSide = 4096;
// Bounds one input's cost: three surfaces of this many pixels are drawn and compared.
constexpr std::int64_t kMaxRoutineArea = std::int64_t{1} << 16;
// The cross-hatch draws one FillRect per square: keep the square count to about 10^5.
constexpr std::int32_t kMaxCrossHatchSide = 1 << 14;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "pattern_fuzzer: %s: %s\n", what, detail.c_str());
  std::abort();
}

[[noreturn]] void Fail(const char* what, std::int64_t x, std::int64_t y) {
  Fail(what, "at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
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

void FuzzCanvas(Input& in) {
  const std::int32_t w = in.Take<std::uint8_t>() % (kMaxCanvasSide + 1);
  const std::int32_t h = in.Take<std::uint8_t>() % (kMaxCanvasSide + 1);
  Surface surface(w, h);
  Canvas canvas(surface);
  // The model starts from what a new surface holds, and from the canvas's own colours.
  Surface expected(w, h);
  std::ranges::fill(expected.Pixels(), ref::kBlack);
  ref::ModelCanvas model(expected);
  model.SetBrushColor(canvas.BrushColor());
  model.SetPenColor(canvas.PenColor());
  model.MoveTo(canvas.PenPos().x, canvas.PenPos().y);
  const auto both = [&](auto operation) {
    operation(canvas);
    operation(model);
  };
  while (!in.AtEnd()) {
    const char* op = "";
    switch (in.Take<std::uint8_t>() % 6) {
      case 0: {
        op = "SetBrushColor";
        const Color c = in.Take<Color>();
        both([&](auto& k) { k.SetBrushColor(c); });
        break;
      }
      case 1: {
        op = "SetPenColor";
        const Color c = in.Take<Color>();
        both([&](auto& k) { k.SetPenColor(c); });
        break;
      }
      case 2: {
        op = "FillRect";
        const ref::Box r{in.Take<std::int32_t>(), in.Take<std::int32_t>(), in.Take<std::int32_t>(),
                         in.Take<std::int32_t>()};
        both([&](auto& k) { k.FillRect(r.x1, r.y1, r.x2, r.y2); });
        break;
      }
      case 3: {
        op = "MoveTo";
        const Point to{in.Take<std::int32_t>(), in.Take<std::int32_t>()};
        both([&](auto& k) { k.MoveTo(to.x, to.y); });
        break;
      }
      case 4: {
        op = "LineTo";
        const Point to{in.Take<std::int32_t>(), in.Take<std::int32_t>()};
        both([&](auto& k) { k.LineTo(to.x, to.y); });
        break;
      }
      case 5: {
        op = "Ellipse";
        const ref::Box b{in.Take<std::int32_t>(), in.Take<std::int32_t>(), in.Take<std::int32_t>(),
                         in.Take<std::int32_t>()};
        both([&](auto& k) { k.Ellipse(b.x1, b.y1, b.x2, b.y2); });
        break;
      }
    }
    if (const std::string d = ref::Differences(surface, expected); !d.empty()) Fail(op, d);
    if (!(canvas.PenPos() == model.PenPos()))
      Fail("current point differs from the model's", canvas.PenPos().x, canvas.PenPos().y);
  }
}

struct RoutineCase {
  pattern::Routine draw;
  pattern::Routine transposed;  // the same drawing with rows and columns swapped
  bool (*in_palette)(Pixel);
};

bool CrossHatchColour(Pixel p) {
  return p == ref::kBlack || p == ref::kWhite || p == ref::kRed;
}
bool GradationColour(Pixel p) {
  return p == ref::Grey(static_cast<int>(p & 0xFF)) || p == ref::kRed;
}
template <const ref::NearColours& c>
bool NearColour(Pixel p) {
  return p == c.background || p == c.outline || p == c.inside || p == c.square;
}

constexpr RoutineCase kRoutines[] = {
    {pattern::DrawClossHatch, pattern::DrawClossHatch, CrossHatchColour},
    {pattern::DrawGraduationHorzWhiteFirst, pattern::DrawGraduationVertWhiteFirst, GradationColour},
    {pattern::DrawGraduationHorzBlackFirst, pattern::DrawGraduationVertBlackFirst, GradationColour},
    {pattern::DrawGraduationVertWhiteFirst, pattern::DrawGraduationHorzWhiteFirst, GradationColour},
    {pattern::DrawGraduationVertBlackFirst, pattern::DrawGraduationHorzBlackFirst, GradationColour},
    {pattern::DrawApproximationWhite, pattern::DrawApproximationWhite, NearColour<ref::kNearWhite>},
    {pattern::DrawApproximationBlack, pattern::DrawApproximationBlack, NearColour<ref::kNearBlack>},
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
        if (p != ref::kBlack) Fail("drawn outside W x H", x, y);
        if (used.At(x, y) != ref::PixelOf(before)) Fail("drawn outside W x H", x, y);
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
