// The display area on a real X server: the real process, real presses through XTest and the whole
// screen read back. Each case starts its own Xvfb.
#include <gtest/gtest.h>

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
struct Root {};
using Screen = std::variant<Variant, Solid, Root>;

struct Step {
  unsigned button;  // the press that leads to `after`
  Screen after;
};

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

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class ShowPatternE2E : public testing::TestWithParam<Case> {};

TEST_P(ShowPatternE2E, PressesStepAndCloseOnTheRealScreen) {
  const Case& c = GetParam();
  std::string error;
  auto x = XServer::Start({.width = c.width,
                           .height = c.height,
                           .window_manager = c.window_manager,
                           .xresources = c.xresources},
                          &error);
  ASSERT_TRUE(x) << error;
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
  ASSERT_TRUE(x->WaitForScreen(expected(c.first), 5s, &bad)) << bad << " pixels differ\n"
                                                             << app.Output();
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
  EXPECT_TRUE(app.Running()) << app.Output();
}

const std::vector<std::string> kScale2 = {"QT_SCALE_FACTOR=2"};
const char* const kDpi144 = "Xft.dpi:\t144\n";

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

}  // namespace
