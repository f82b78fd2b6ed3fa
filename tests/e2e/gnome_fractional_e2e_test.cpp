// The display area on gnome-shell with mutter's fractional layout, headless: at scales of 1.25,
// 1.5 and 1.75, where the compositor lays the desktop out in logical pixels that are not whole
// device pixels, each pattern of each group still fills the monitor exactly as the engine draws it
// for the mode, pixel for pixel, and left presses step through the group; scale 2 checks the
// harness where nothing is fractional.
//
// Left out: 1920 × 1080 at mutter's 1.7391303777694702, whose logical width 1104 comes to
// 1919.99994 device pixels; the compositor loses the last column there, whatever the client draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "gnome_headless_harness.h"
#include "launcher_screens.h"
#include "pattern/types.h"

namespace {

using namespace e2e;

const std::string kShowPattern = SHOW_PATTERN_PATH;

struct Case {
  const char* name;
  HeadlessOptions options;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::string Describe(const Screen& s) {
  if (const auto* d = std::get_if<Variant>(&s)) return "pattern" + std::to_string(d->v);
  std::ostringstream name;
  name << "colour" << std::hex << std::setw(6) << std::setfill('0') << std::get<Solid>(s).c;
  return name.str();
}

class GnomeFractionalE2E : public testing::TestWithParam<Case> {};

TEST_P(GnomeFractionalE2E, EachPatternFillsTheMonitorExactly) {
  const Case& c = GetParam();
  const HeadlessOptions& o = c.options;
  std::string error;
  auto shell = GnomeHeadless::Start(o, &error);
  ASSERT_TRUE(shell) << error;

  // Waits until the output shows s twice running (not a frame on the way to it); when it does
  // not, what it showed and what it should have go to failures/<case>/.
  const auto shows = [&](const Screen& s, Process& app) -> testing::AssertionResult {
    const Image want = Picture(s, o.width, o.height);
    Image shown;
    long long bad = -1;
    int matched = 0;
    if (WaitFor(
            [&] {
              shown = shell->GrabOutput();
              bad = Mismatches(shown, want);
              matched = bad == 0 ? matched + 1 : 0;
              return matched >= 2;
            },
            10s, 20ms)) {
      return testing::AssertionSuccess();
    }
    const std::string dir = std::string("failures/") + c.name, what = Describe(s);
    SavePng(shown, dir, what + "-shown");
    SavePng(want, dir, what + "-expected");
    return testing::AssertionFailure()
           << what << ": " << bad << " pixels differ (" << shown.width << "x" << shown.height
           << " shown); both pictures in " << std::filesystem::absolute(dir) << "\n"
           << app.Output();
  };

  // Each group's number (as its button passes it) shown by a display area of its own, then each
  // screen of its cycle after a left press.
  for (const Button& b : kButtons) {
    Process app = shell->Launch({kShowPattern, std::to_string(b.number)});
    const std::string line = "shown " + std::to_string(b.number);
    ASSERT_TRUE(WaitFor([&] { return app.Output().find(line) != std::string::npos; }, 10s))
        << app.Output();
    const std::vector<Screen> screens = Cycle(b);
    for (std::size_t i = 0; i < screens.size(); ++i) {
      if (i > 0) {
        // Past the 300 ms guard of the press before.
        std::this_thread::sleep_for(350ms);
        ASSERT_TRUE(shell->Press(kLeft));
      }
      ASSERT_TRUE(shows(screens[i], app));
    }
    EXPECT_TRUE(app.Running()) << app.Output();
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, GnomeFractionalE2E,
                         testing::Values(Case{"Scale1_25", {1920, 1080, 1.25}},
                                         Case{"Scale1_5", {1920, 1080, 1.5}},
                                         Case{"Mode1680x1050Scale1_75", {1680, 1050, 1.75}},
                                         Case{"Scale2", {1920, 1080, 2}}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
