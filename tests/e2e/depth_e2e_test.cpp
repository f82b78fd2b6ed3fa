// The display area on X screens of 15, 16, 24 and 30 bits, the whole screen read back at the
// screen's own depth: every pattern shows each colour at the display's level nearest to it. And
// the real program on an 8-bit screen, where Qt cannot paint: one line and status 1, before any
// window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdint>
#include <string>
#include <variant>

#include "harness.h"
#include "pattern/types.h"

namespace {

using namespace e2e;

const char* const kTitle = "表示領域として使われます";

// Where the screen's visual keeps red, green and blue.
struct Masks {
  unsigned long red = 0, green = 0, blue = 0;
};

// The rule the screen is held to: each 8-bit channel v goes to the nearest of the channel's
// levels, (v × max + 127) / 255 for a channel of max + 1 levels.
std::uint32_t Channel(std::uint32_t v, unsigned long mask) {
  const auto max = static_cast<std::uint32_t>(mask >> std::countr_zero(mask));
  return ((v * max + 127) / 255) << std::countr_zero(mask);
}

std::uint32_t OnScreen(std::uint32_t pixel, const Masks& m) {
  return Channel((pixel >> 16) & 0xFF, m.red) | Channel((pixel >> 8) & 0xFF, m.green) |
         Channel(pixel & 0xFF, m.blue);
}

Image OnScreen(Image image, const Masks& m) {
  for (std::uint32_t& p : image.pixels)
    p = OnScreen(p, m);
  return image;
}

Masks MasksOf(::Display* d) {
  const Visual* v = DefaultVisual(d, DefaultScreen(d));
  return {v->red_mask, v->green_mask, v->blue_mask};
}

// The whole screen as the server holds its pixels, at its own depth (the harness's GrabScreen
// gives 24-bit colours, which the server expands from fewer bits in a way of its own).
Image GrabRaw(::Display* d) {
  const ::Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, root, &a)) return {};
  XImage* img = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (img == nullptr) return {};
  Image out{a.width, a.height, {}};
  out.pixels.reserve(static_cast<std::size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x)
      out.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(img, x, y)));
  }
  XDestroyImage(img);
  return out;
}

struct Drawn {
  pattern::TPatternType v;
};
struct Solid {
  pattern::Color c;
};

struct Shown {
  const char* name;
  pattern::TPatternType n;  // what the display area is asked to show
  std::variant<Drawn, Solid> expected;
};

void PrintTo(const Shown& s, std::ostream* os) {
  *os << s.name;
}

const Shown kShown[] = {
    {"CrossHatch", pattern::ptClossHatch, Drawn{pattern::ptClossHatch}},
    {"Red", pattern::ptFillRed, Solid{pattern::clRed}},
    {"Green", pattern::ptFillGreen, Solid{pattern::clGreen}},
    {"Blue", pattern::ptFillBlue, Solid{pattern::clBlue}},
    {"GradationHorzWhiteFirst", pattern::ptGraduationHorzWhiteFirst,
     Drawn{pattern::ptGraduationHorzWhiteFirst}},
    {"GradationHorzBlackFirst", pattern::ptGraduationHorzBlackFirst,
     Drawn{pattern::ptGraduationHorzBlackFirst}},
    {"GradationVertWhiteFirst", pattern::ptGraduationVertWhiteFirst,
     Drawn{pattern::ptGraduationVertWhiteFirst}},
    {"GradationVertBlackFirst", pattern::ptGraduationVertBlackFirst,
     Drawn{pattern::ptGraduationVertBlackFirst}},
    {"NearWhite", pattern::ptApproximationWhite, Drawn{pattern::ptApproximationWhite}},
    {"NearBlack", pattern::ptApproximationBlack, Drawn{pattern::ptApproximationBlack}},
};

class AtDepth : public testing::TestWithParam<std::tuple<int, Shown>> {};

TEST_P(AtDepth, EveryColourAtTheNearestLevelOverTheWholeScreen) {
  const auto& [depth, shown] = GetParam();
  XServerOptions options;
  options.width = 640;
  options.height = 480;
  options.depth = depth;
  std::string error;
  auto x = XServer::Start(options, &error);
  ASSERT_TRUE(x) << error;
  const Masks masks = MasksOf(x->display());
  const Image engine = std::holds_alternative<Drawn>(shown.expected)
                           ? Rendered(std::get<Drawn>(shown.expected).v, x->width(), x->height())
                           : Filled(std::get<Solid>(shown.expected).c, x->width(), x->height());
  const Image expected = OnScreen(engine, masks);

  Process app = x->Launch({SHOW_PATTERN_PATH, std::to_string(shown.n)});
  ASSERT_NE(x->WaitForWindow(kTitle), 0u) << app.Output();
  long long bad = -1;
  const bool same = WaitFor([&] {
    bad = Mismatches(GrabRaw(x->display()), expected);
    return bad == 0;
  });
  EXPECT_TRUE(same) << bad << " of " << expected.pixels.size() << " pixels differ\n"
                    << app.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Depths, AtDepth, testing::Combine(testing::Values(15, 16, 24, 30), testing::ValuesIn(kShown)),
    [](const auto& info) {
      return std::to_string(std::get<0>(info.param)) + "bits_" + std::get<1>(info.param).name;
    });

// The levels that the rule gives the near colours, worked by hand: at 5 bits 255, 254 and 252 all
// round to 31 and 0, 1 and 3 to 0 while 6 gives 1; at 6 bits 252 gives 62, 3 and 6 give 1.
struct Level {
  std::uint32_t v;
  unsigned long mask;
  std::uint32_t level;
};
class NearestLevel : public testing::TestWithParam<Level> {};
TEST_P(NearestLevel, OfTheRule) {
  const Level& l = GetParam();
  EXPECT_EQ(Channel(l.v, l.mask) >> std::countr_zero(l.mask), l.level);
}
INSTANTIATE_TEST_SUITE_P(Worked, NearestLevel,
                         testing::Values(Level{255, 0x1F, 31}, Level{254, 0x1F, 31},
                                         Level{252, 0x1F, 31}, Level{250, 0x1F, 30},
                                         Level{0, 0x1F, 0}, Level{1, 0x1F, 0}, Level{3, 0x1F, 0},
                                         Level{6, 0x1F, 1}, Level{255, 0x7E0, 63},
                                         Level{254, 0x7E0, 63}, Level{252, 0x7E0, 62},
                                         Level{1, 0x7E0, 0}, Level{3, 0x7E0, 1}, Level{6, 0x7E0, 1},
                                         Level{128, 0x3FF00000, 514}, Level{1, 0x3FF, 4},
                                         Level{255, 0x3FF, 1023}));

// Qt's X11 back end has no image format for an 8-bit (indexed) screen.
TEST(EightBits, TheProgramEndsWithOneLineBeforeAnyWindow) {
  XServerOptions options;
  options.depth = 8;
  std::string error;
  auto x = XServer::Start(options, &error);
  ASSERT_TRUE(x) << error;
  Process program = x->Launch({CHIRARIN_PROGRAM});
  EXPECT_EQ(program.Wait(), 1);
  EXPECT_EQ(program.Output(), "chirarin: cannot draw at the display's depth of 8 bits\n");
}

}  // namespace
