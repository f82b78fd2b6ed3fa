// Hostile conditions on real X servers:
//   TinyScreen          screens one pixel wide, one pixel high, and 1 × 1 (Xvfb takes them all):
//                       every drawn pattern and the solid colours over the whole screen, pixel for
//                       pixel, reached through real presses on that one row or column
//   SurfaceAllocation   the real program kept (by its address-space limit) from allocating a
//                       surface of the screen's size: the launcher's button brings up the standard
//                       exception display, the display area stays hidden, and once memory is there
//                       again the launcher's next press shows the pattern
// GoogleTest before Xlib, whose macros (Bool, Status, None) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "harness.h"
#include "launcher_screens.h"
#include "pattern/types.h"

namespace {

using namespace e2e;

const char* const kTitle = "表示領域として使われます";

struct Size {
  int width, height;
};

void PrintTo(const Size& s, std::ostream* os) {
  *os << s.width << "x" << s.height;
}

// What the whole screen must show after a step: a drawn variant or a solid colour.
using Screen = std::variant<pattern::TPatternType, pattern::Color>;

struct Showing {
  pattern::TPatternType n;
  std::vector<Screen> screens;  // the first as shown, then one per left press
};

// Between them the seven drawn patterns, the red that starts the colour group and the green a
// press on it leads to (the image hidden, the window's own colour in view).
const std::vector<Showing> kShowings = {
    {6, {7, 8, 9, 10, 7}},
    {11, {12, 13}},
    {1, {1}},
    {2, {pattern::clRed, pattern::clGreen}},
};

class TinyScreen : public testing::TestWithParam<Size> {};

TEST_P(TinyScreen, ShowsEveryPatternOverTheWholeScreen) {
  const auto [width, height] = GetParam();
  std::string error;
  XServerOptions options;
  options.width = width;
  options.height = height;
  auto x = XServer::Start(options, &error);
  ASSERT_TRUE(x) << error;
  ASSERT_EQ(x->GrabScreen().pixels.size(), static_cast<std::size_t>(width) * height);
  auto expected = [&](const Screen& s) {
    if (const auto* v = std::get_if<pattern::TPatternType>(&s)) return Rendered(*v, width, height);
    return Filled(std::get<pattern::Color>(s), width, height);
  };

  for (const Showing& showing : kShowings) {
    SCOPED_TRACE("ShowPattern(" + std::to_string(showing.n) + ")");
    Process app = x->Launch({SHOW_PATTERN_PATH, std::to_string(showing.n)});
    ASSERT_NE(x->WaitForWindow(kTitle), 0u) << app.Output();
    for (std::size_t i = 0; i < showing.screens.size(); ++i) {
      if (i > 0) {
        std::this_thread::sleep_for(350ms);  // past the 300 ms guard of the press before
        x->Press(kLeft, width - 1, height - 1);
      }
      long long bad = 0;
      EXPECT_TRUE(x->WaitForScreen(expected(showing.screens[i]), 5s, &bad))
          << "screen " << i << ": " << bad << " of " << width * height << " pixels differ\n"
          << app.Output();
    }
    // A right press on the corner pixel closes it.
    x->Press(kRight, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !x->FindWindowByName(kTitle); }, 5s)) << app.Output();
    EXPECT_TRUE(app.Running()) << app.Output();
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TinyScreen,
                         testing::Values(Size{1, 1}, Size{1, 1000}, Size{1000, 1}),
                         [](const testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// ---- A surface that cannot be allocated ----------------------------------------------------

const std::string kProgram = CHIRARIN_PROGRAM;
const char* const kLauncherTitle = "ちらりん";
const char* const kAppTitle = "Chirarin";  // the exception display's caption

void PressKey(Display* d, KeySym key) {
  const KeyCode code = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
}

TEST(SurfaceAllocation, FailureIsShownAndTheLauncherGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer maps memory of its own for every thread and allocation, which now and then
  // does not fit under the cap either; the widget test of the same failure runs under it instead.
  GTEST_SKIP() << "the address-space cap leaves AddressSanitizer no room";
#endif
  constexpr int kWidth = 3840, kHeight = 2160;
  // Room for anything up to 2 MiB short of the surface (33 MB): the message box fits, the
  // surface does not.
  constexpr long long kHeadroom = 4LL * kWidth * kHeight - (2LL << 20);
  XServerOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.window_manager = e2e::WindowManager::kOpenbox;
  std::string error;
  auto x = XServer::Start(options, &error);
  ASSERT_TRUE(x) << error;
  Process program = x->Launch({kProgram});
  const e2e::Window launcher = x->WaitForWindow(kLauncherTitle, 15s);
  ASSERT_NE(launcher, 0u) << program.Output();
  // The launcher is placed once more when its frame comes: wait until it stays put.
  const Point origin = x->SettledOrigin(launcher);
  const Point graduation{origin.x + kGraduation.x, origin.y + kGraduation.y};

  rlimit unlimited{};
  ASSERT_EQ(prlimit(program.pid(), RLIMIT_AS, nullptr, &unlimited), 0);
  const long long size = ProcStatusBytes(program.pid(), "VmSize");
  ASSERT_GT(size, 0);
  const rlimit tight{static_cast<rlim_t>(size + kHeadroom), unlimited.rlim_max};
  ASSERT_EQ(prlimit(program.pid(), RLIMIT_AS, &tight, nullptr), 0);

  x->Press(kLeft, graduation.x, graduation.y, 80ms);
  const e2e::Window box = x->WaitForWindow(kAppTitle, 10s);
  ASSERT_NE(box, 0u) << "no exception display\n" << program.Output();
  EXPECT_FALSE(x->FindWindowByName(kTitle)) << "the display area came up";
  PressKey(x->display(), XK_Return);  // its one button, OK
  EXPECT_TRUE(WaitFor([&] { return !x->FindWindowByName(kAppTitle); }, 5s));
  EXPECT_FALSE(x->FindWindowByName(kTitle));
  ASSERT_TRUE(program.Running()) << program.Output();

  ASSERT_EQ(prlimit(program.pid(), RLIMIT_AS, &unlimited, nullptr), 0);
  ASSERT_NE(x->WaitForWindow(kLauncherTitle, 5s), 0u) << "the launcher is not active again";
  x->Press(kLeft, graduation.x, graduation.y, 80ms);
  long long bad = 0;
  EXPECT_TRUE(x->WaitForScreen(Rendered(7, kWidth, kHeight), 10s, &bad))
      << bad << " pixels differ from the gradation\n"
      << program.Output();
  x->Press(kRight, kWidth / 2, kHeight / 2, 80ms);
  EXPECT_TRUE(WaitFor([&] { return !x->FindWindowByName(kTitle); }, 5s));
  EXPECT_TRUE(program.Running()) << program.Output();
}

}  // namespace
