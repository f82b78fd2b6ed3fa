// The display area on a real X server: the real process, real presses through XTest and the whole
// screen read back. Each case starts its own Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "harness.h"
#include "pattern/types.h"

namespace {

using namespace e2e;

const char* const kTitle = "表示領域として使われます";

// What the whole screen must show: a pattern variant, a solid colour, or the root as it was
// before the program started.
struct Variant {
  pattern::TPatternType v;
};
struct Solid {
  pattern::Color c;
};
// Carries no data: it stands for the grab taken before the program was launched, so a closed
// pattern must give back exactly those pixels.
struct Root {};
using Screen = std::variant<Variant, Solid, Root>;

struct Step {
  unsigned button;  // the press that leads to `after`
  Screen after;
};

// `width` and `height` are the X screen's real pixels, whatever the scale. `env` goes to the
// program alone, `xresources` to the server's options. `n` is the program's argument and need not
// be what appears: 6 opens on variant 7, so `first` is stated separately.
struct Case {
  const char* name;
  int width, height;
  std::vector<std::string> env;
  std::string xresources;
  bool window_manager;
  int n;
  Screen first;
  std::vector<Step> steps;
};

struct QRectLike {
  int left, top, width, height;
};

// googletest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class ShowPatternE2E : public testing::TestWithParam<Case> {};

// Each step starts from the screen the previous one left, so the order of `steps` matters, and a
// closing press has to come last.
TEST_P(ShowPatternE2E, PressesStepAndCloseOnTheRealScreen) {
  const Case& c = GetParam();
  std::string error;
  XServerOptions options;
  options.width = c.width;
  options.height = c.height;
  options.window_manager = c.window_manager ? WindowManager::kOpenbox : WindowManager::kNone;
  options.xresources = c.xresources;
  auto x = XServer::Start(options, &error);
  ASSERT_TRUE(x) << error;
  // Must be taken before the launch; afterwards the pattern covers the root and there would be
  // nothing to compare a closed display area with.
  const Image root = x->GrabScreen();
  auto expected = [&](const Screen& s) {
    if (const auto* v = std::get_if<Variant>(&s)) return Rendered(v->v, c.width, c.height);
    if (const auto* f = std::get_if<Solid>(&s)) return Filled(f->c, c.width, c.height);
    return root;
  };

  Process app = x->Launch({SHOW_PATTERN_PATH, std::to_string(c.n)}, c.env);
  const Window w = x->WaitForWindow(kTitle);
  ASSERT_NE(w, 0u) << app.Output();
  long long bad = 0;
  // Fatal, unlike the checks in the loop: if the first picture is wrong, the steps that count on
  // from it say nothing.
  ASSERT_TRUE(x->WaitForScreen(expected(c.first), 5s, &bad)) << bad << " pixels differ\n"
                                                             << app.Output();
  // `_NET_WM_STATE` is kept by a window manager, so without one only the pixels can show that the
  // whole screen is covered.
  if (c.window_manager) {
    EXPECT_TRUE(x->HasWmState(w, "_NET_WM_STATE_FULLSCREEN"));
  }

  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    // Past the 300 ms guard of the previous accepted press.
    std::this_thread::sleep_for(350ms);
    x->Press(c.steps[i].button, c.width / 2, c.height / 3);
    EXPECT_TRUE(x->WaitForScreen(expected(c.steps[i].after), 5s, &bad))
        << "after press " << i + 1 << ": " << bad << " pixels differ\n"
        << app.Output();
  }
  // Holds after the closing press too: closing the display area must not end the process.
  EXPECT_TRUE(app.Running()) << app.Output();
}

const std::vector<std::string> kScale2 = {"QT_SCALE_FACTOR=2"};
// 144 dpi against the usual 96 is a scale of 1.5.
const char* const kDpi144 = "Xft.dpi:\t144\n";

// 1365x767 does not divide evenly: at scale 2 it is 682.5x383.5 logical pixels, at 1.5 the height
// is 511.33. A pattern drawn for a rounded logical size would therefore miss the exact comparison.
// The steps also go round the end of a group: 12, 13, 12 for the near colours, and red again after
// black.
INSTANTIATE_TEST_SUITE_P(
    Screens, ShowPatternE2E,
    testing::Values(
        Case{"Gradations1024x768",
             1024,
             768,
             {},
             "",
             false,
             6,
             Variant{7},
             {{kLeft, Variant{8}}, {kLeft, Variant{9}}, {kLeft, Variant{10}}, {kRight, Root{}}}},
        Case{"Gradations1365x767Scale2",
             1365,
             767,
             kScale2,
             "",
             false,
             6,
             Variant{7},
             {{kLeft, Variant{8}}, {kLeft, Variant{9}}, {kRight, Root{}}}},
        Case{"NearColours1365x767Dpi144WindowManager",
             1365,
             767,
             {},
             kDpi144,
             true,
             11,
             Variant{12},
             {{kLeft, Variant{13}}, {kLeft, Variant{12}}, {kRight, Root{}}}},
        Case{"ColoursThroughTheForm800x600WindowManager",
             800,
             600,
             {},
             "",
             true,
             2,
             Solid{pattern::clRed},
             {{kLeft, Solid{pattern::clGreen}},
              {kLeft, Solid{pattern::clBlue}},
              {kLeft, Solid{pattern::clWhite}},
              {kLeft, Solid{pattern::clBlack}},
              {kLeft, Solid{pattern::clRed}},
              {kRight, Root{}}}},
        Case{"CrossHatch800x600Scale2MiddleCloses",
             800,
             600,
             kScale2,
             "",
             false,
             1,
             Variant{1},
             {{kMiddle, Root{}}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Two monitors of different sizes on one X screen, the pointer on the second: the pattern covers
// exactly the second monitor, drawn for its size, and the first keeps the root.
class SecondMonitorE2E : public testing::TestWithParam<bool> {};

TEST_P(SecondMonitorE2E, PatternFollowsThePointersMonitor) {
  const bool window_manager = GetParam();
  // Must agree with the second entry of `options.monitors`. The X screen is 1024 + 1280 = 2304
  // wide and 768 high, so the 48 rows below this monitor belong to neither and must keep the root.
  const QRectLike second{1024, 0, 1280, 720};
  XServerOptions options;
  options.width = 2304;
  options.height = 768;
  options.window_manager = window_manager ? WindowManager::kOpenbox : WindowManager::kNone;
  options.monitors = {"1024x768+0+0", "1280x720+1024+0"};
  std::string error;
  auto x = XServer::Start(options, &error);
  ASSERT_TRUE(x) << error;
  const Image root = x->GrabScreen();
  const auto expected = [&](pattern::TPatternType v) {
    Image out = root;
    const Image pattern = Rendered(v, second.width, second.height);
    for (int y = 0; y < second.height; ++y) {
      // The two images have different row lengths. Row 1 of the pattern starts at pixel 1280 and
      // lands at 2304 + 1024 = 3328 of the screen.
      std::copy_n(pattern.pixels.begin() + static_cast<std::ptrdiff_t>(y) * second.width,
                  second.width,
                  out.pixels.begin() + static_cast<std::ptrdiff_t>(y + second.top) * out.width +
                      second.left);
    }
    return out;
  };

  // Comes before the launch because the pointer's place at that time decides the monitor; x is
  // 1024 + 600 = 1624, well inside the second.
  x->MovePointer(second.left + 600, 300);
  Process app = x->Launch({SHOW_PATTERN_PATH, "6"});
  ASSERT_NE(x->WaitForWindow(kTitle), 0u) << app.Output();
  long long bad = 0;
  EXPECT_TRUE(x->WaitForScreen(expected(7), 5s, &bad)) << bad << " pixels differ\n" << app.Output();
  std::this_thread::sleep_for(350ms);
  x->Press(kLeft, second.left + 600, 300);
  EXPECT_TRUE(x->WaitForScreen(expected(8), 5s, &bad)) << bad << " pixels differ";
  x->Press(kRight, second.left + 600, 300);
  EXPECT_TRUE(x->WaitForScreen(root, 5s, &bad)) << bad << " pixels differ";
}

INSTANTIATE_TEST_SUITE_P(Monitors, SecondMonitorE2E, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WindowManager" : "NoWindowManager");
                         });

}  // namespace
