// The display area on a real X server whose screens change while a pattern is shown: the output
// switches mode (xrandr --output --mode), or the pattern's monitor is deleted (xrandr
// --delmonitor). The whole screen read back must show the pattern drawn for the new size, and the
// presses that follow must go on from the same place in the cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "pattern/types.h"

namespace {

using namespace e2e;

const char* const kTitle = "表示領域として使われます";

struct Size {
  int width, height;
};

// What a pattern shows: a drawn variant, or (v is ptNone) a solid colour.
struct Look {
  pattern::TPatternType v;
  pattern::Color c = 0;
};

// The whole screen showing `look` at size s.
Image Expected(Look look, Size s) {
  return look.v == pattern::ptNone ? Filled(look.c, s.width, s.height)
                                   : Rendered(look.v, s.width, s.height);
}

struct ModeCase {
  const char* name;
  bool window_manager;
  std::vector<std::string> env;
  std::string xresources;
  int n;
  Look shown;               // what ShowPattern(n) shows
  std::vector<Size> modes;  // the first when the program starts, then one change after another
  std::optional<Look> after_press;  // what a left press shows then, for the groups
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

class ModeChangeE2E : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeChangeE2E, PatternIsDrawnAgainForTheNewMode) {
  const ModeCase& c = GetParam();
  XServerOptions options;
  options.width = 1600;  // the largest mode of every case
  options.height = 900;
  options.window_manager = c.window_manager ? WindowManager::kOpenbox : WindowManager::kNone;
  options.xresources = c.xresources;
  std::string error;
  auto x = XServer::Start(options, &error);
  ASSERT_TRUE(x) << error;
  ASSERT_TRUE(x->SetMode(c.modes.front().width, c.modes.front().height));

  Process app = x->Launch({SHOW_PATTERN_PATH, std::to_string(c.n)}, c.env);
  ASSERT_NE(x->WaitForWindow(kTitle), 0u) << app.Output();
  long long bad = 0;
  ASSERT_TRUE(x->WaitForScreen(Expected(c.shown, c.modes.front()), 5s, &bad))
      << bad << " pixels differ\n"
      << app.Output();

  for (std::size_t i = 1; i < c.modes.size(); ++i) {
    const Size s = c.modes[i];
    ASSERT_TRUE(x->SetMode(s.width, s.height));
    EXPECT_TRUE(x->WaitForScreen(Expected(c.shown, s), 5s, &bad))
        << "after the change to " << s.width << "x" << s.height << ": " << bad << " pixels differ\n"
        << app.Output();
  }

  // The cycle goes on from where it was, at the new size.
  if (c.after_press) {
    const Size last = c.modes.back();
    std::this_thread::sleep_for(350ms);
    x->Press(kLeft, last.width / 2, last.height / 3);
    EXPECT_TRUE(x->WaitForScreen(Expected(*c.after_press, last), 5s, &bad))
        << "after the left press: " << bad << " pixels differ\n"
        << app.Output();
  }
  EXPECT_TRUE(app.Running()) << app.Output();
}

const char* const kDpi144 = "Xft.dpi:\t144\n";

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeChangeE2E,
    testing::Values(ModeCase{"GradationGrowsAndShrinks",
                             false,
                             {},
                             "",
                             6,
                             Look{7},
                             {{1280, 720}, {1600, 900}, {1024, 768}},
                             Look{8}},
                    // The red frame on the outermost pixels shows any pixel of cover missing.
                    ModeCase{"CrossHatchDpi144WindowManager",
                             true,
                             {},
                             kDpi144,
                             1,
                             Look{1},
                             {{1365, 767}, {1600, 900}, {1366, 768}},
                             std::nullopt},
                    ModeCase{"NearColoursScale2",
                             false,
                             {"QT_SCALE_FACTOR=2"},
                             "",
                             11,
                             Look{12},
                             {{1365, 767}, {1600, 900}},
                             Look{13}},
                    ModeCase{"Colours",
                             false,
                             {},
                             "",
                             2,
                             Look{pattern::ptNone, pattern::clRed},
                             {{1024, 768}, {1600, 900}},
                             Look{pattern::ptNone, pattern::clGreen}}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// Two monitors on one X screen, A (primary, left) and B (right, another size). The pattern is
// shown on B; B is deleted: the pattern covers A, drawn for A's size, and the rest of the screen is
// the root again. Deleting and setting B anew with another size is the same to Qt (the screen goes
// away, and another one comes), so this is also what a change of B's geometry does.
class MonitorGoesAwayE2E : public testing::TestWithParam<bool> {};

TEST_P(MonitorGoesAwayE2E, PatternMovesToThePrimaryMonitor) {
  const Size a{1024, 768}, b{1280, 720};
  XServerOptions options;
  options.width = a.width + b.width;
  options.height = 768;
  options.window_manager = GetParam() ? WindowManager::kOpenbox : WindowManager::kNone;
  options.monitors = {"1024x768+0+0", "1280x720+1024+0"};
  std::string error;
  auto x = XServer::Start(options, &error);
  ASSERT_TRUE(x) << error;
  const Image root = x->GrabScreen();

  x->MovePointer(a.width + 600, 300);
  Process app = x->Launch({SHOW_PATTERN_PATH, "6"});
  ASSERT_NE(x->WaitForWindow(kTitle), 0u) << app.Output();
  long long bad = 0;
  ASSERT_TRUE(x->WaitForScreen(Over(root, Rendered(7, b.width, b.height), a.width, 0), 5s, &bad))
      << bad << " pixels differ\n"
      << app.Output();
  std::this_thread::sleep_for(350ms);
  x->Press(kLeft, a.width + 600, 300);
  ASSERT_TRUE(x->WaitForScreen(Over(root, Rendered(8, b.width, b.height), a.width, 0), 5s, &bad))
      << bad << " pixels differ";

  ASSERT_TRUE(x->Run({"xrandr", "--delmonitor", "monitor1"}));
  EXPECT_TRUE(x->WaitForScreen(Over(root, Rendered(8, a.width, a.height), 0, 0), 5s, &bad))
      << "after B went away: " << bad << " pixels differ\n"
      << app.Output();

  std::this_thread::sleep_for(350ms);
  x->Press(kLeft, 600, 300);
  EXPECT_TRUE(x->WaitForScreen(Over(root, Rendered(9, a.width, a.height), 0, 0), 5s, &bad))
      << "after the left press: " << bad << " pixels differ\n"
      << app.Output();
  EXPECT_TRUE(app.Running()) << app.Output();
}

INSTANTIATE_TEST_SUITE_P(Monitors, MonitorGoesAwayE2E, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WindowManager" : "NoWindowManager");
                         });

}  // namespace
