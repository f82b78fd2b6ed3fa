// The real program on a headless sway: outputs at scales 1, 2 and 3, two outputs of different
// sizes and scales, outputs whose mode is not a multiple of their scale, fractional scales (1.25,
// 1.5, 1.75), and XWayland. On the
// output where the launcher is, each of its buttons fills the whole output with its pattern in
// device pixels, exactly as the engine draws it for that size; a press at once, with the pointer
// still where the button was, is taken; presses step through the group and a right or middle
// press brings the launcher back. The other outputs keep what they showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "launcher_screens.h"
#include "pattern/types.h"
#include "wayland_harness.h"

namespace {

using namespace e2e;

const std::string kProgram = CHIRARIN_PROGRAM;
const char* const kLauncher = "ちらりん";

struct Case {
  std::string name;
  std::vector<WaylandOutput> outputs;
  std::size_t on;  // the output that has the launcher, and so the pattern
  Platform platform;
  Button button;
  std::vector<unsigned> presses;  // on the pattern, once it shows
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class WaylandE2E : public testing::TestWithParam<Case> {};

TEST_P(WaylandE2E, EachPatternFillsItsOutputExactly) {
  const Case& c = GetParam();
  SwayOptions options;
  options.outputs = c.outputs;
  options.xwayland = c.platform == Platform::kXWayland;
  std::string error;
  auto sway = Sway::Start(options, &error);
  ASSERT_TRUE(sway) << error;
  ASSERT_TRUE(sway->Command("focus output " + Sway::OutputName(c.on)));
  // sway's logical size of an output is its mode divided by its scale, truncated; a window's
  // place in it times the scale is its place in device pixels.
  const WaylandOutput& out = c.outputs[c.on];
  const int logical_width = static_cast<int>(out.width / out.scale);
  const int logical_height = static_cast<int>(out.height / out.scale);
  const int middle_x = out.x + logical_width / 2, middle_y = out.y + logical_height / 2;
  // The pointer where the launcher will be (sway centres it on its output): no picture of the
  // outputs then has it anywhere else. The desktop, as it is before the program starts:
  sway->MovePointer(middle_x, middle_y);
  std::vector<Image> desktop;
  for (std::size_t i = 0; i < c.outputs.size(); ++i)
    desktop.push_back(sway->GrabOutput(i));

  Process app = sway->Launch({kProgram}, c.platform);
  std::optional<LayoutRect> launcher;
  ASSERT_TRUE(WaitFor([&] { return (launcher = sway->WindowRect(kLauncher)).has_value(); }, 15s))
      << "no launcher: " << app.Output();
  // sway lists a window before it shows it, and gives it the pointer once it does.
  ASSERT_TRUE(WaitFor([&] { return sway->GrabOutput(c.on) != desktop[c.on]; }))
      << "the launcher does not come into view";
  // sway centres a launcher larger than its output (592×373 on the 455×256 of 1366×768 at scale
  // 3) with every button off the output: it is moved to have the button in the output's middle.
  if (launcher->width > logical_width || launcher->height > logical_height) {
    const int to_x = middle_x - c.button.x, to_y = middle_y - c.button.y;
    ASSERT_TRUE(sway->Command("[title=\"^" + std::string(kLauncher) +
                              "$\"] move absolute position " + std::to_string(to_x) + " " +
                              std::to_string(to_y)));
    ASSERT_TRUE(WaitFor([&] {
      launcher = sway->WindowRect(kLauncher);
      return launcher && launcher->x == to_x && launcher->y == to_y;
    })) << "the launcher does not move";
  }

  // The output without the launcher, whose look (hover, focus, a first frame at another scale)
  // is not this test's business: what matters once a pattern closes is that nothing else of it
  // is left.
  // At a fractional scale the launcher's edges fall inside device pixels, which it blends with
  // what lies beside it.
  const auto without_launcher = [&](const Image& image) {
    const int edge = out.scale == std::floor(out.scale) ? 0 : 1;
    const auto device = [&](double logical) { return static_cast<int>(logical * out.scale); };
    const int left = device(launcher->x - out.x) - edge, top = device(launcher->y - out.y) - edge;
    return Blanked(image,
                   Rect{left, top, device(launcher->x - out.x + launcher->width) + edge - left,
                        device(launcher->y - out.y + launcher->height) + edge - top});
  };
  const auto expected = [&](const Screen& s) {
    if (std::holds_alternative<Launcher>(s)) return without_launcher(desktop[c.on]);
    return Picture(s, out.width, out.height);
  };
  // Waits until the output shows s; when it does not, what it showed and what it should have
  // go to failures/<case>/<what>-shown.png and -expected.png.
  const auto shows = [&](const Screen& s, const std::string& what) -> testing::AssertionResult {
    const bool launcher_again = std::holds_alternative<Launcher>(s);
    const Image want = expected(s);
    Image shown;
    std::string unread;  // why the output could not be read, if it could not
    long long bad = -1;
    if (WaitFor(
            [&] {
              unread.clear();
              shown = sway->GrabOutput(c.on, &unread);
              bad = Mismatches(launcher_again ? without_launcher(shown) : shown, want);
              return bad == 0;
            },
            5s)) {
      return testing::AssertionSuccess();
    }
    const std::string dir = "failures/" + c.name;
    SavePng(shown, dir, what + "-shown");
    SavePng(want, dir, what + "-expected");
    return testing::AssertionFailure() << what << ": " << bad << " pixels differ; both pictures in "
                                       << std::filesystem::absolute(dir) << "\n"
                                       << unread << "\n"
                                       << app.Output();
  };

  const int x = launcher->x + c.button.x, y = launcher->y + c.button.y;
  sway->Press(kLeft, x, y, 80ms);
  ASSERT_TRUE(shows(First(c.button), "first"));
  const std::vector<Step> steps = Steps(c.button, c.presses);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // The first press comes as soon as the pattern is seen, the pointer not moved; the others
    // past the 300 ms guard of the press before.
    if (i > 0) std::this_thread::sleep_for(350ms);
    sway->Press(steps[i].button, x, y);
    EXPECT_TRUE(shows(steps[i].after, "press" + std::to_string(i + 1)));
  }
  for (std::size_t i = 0; i < c.outputs.size(); ++i) {
    if (i != c.on) {
      EXPECT_EQ(Mismatches(sway->GrabOutput(i), desktop[i]), 0) << Sway::OutputName(i);
    }
  }
  EXPECT_TRUE(app.Running()) << app.Output();
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

const WaylandOutput kWide{1280, 1024, 1, 0, 0};
const WaylandOutput kFullHdScale2Right{1920, 1080, 2, 1280, 0};

INSTANTIATE_TEST_SUITE_P(Outputs, WaylandE2E,
                         testing::Values(Case{"Gradations1280x720Scale1",
                                              {{1280, 720, 1, 0, 0}},
                                              0,
                                              Platform::kWayland,
                                              kGraduation,
                                              {kLeft, kLeft, kLeft, kRight}},
                                         Case{"CrossHatch1920x1080Scale2",
                                              {{1920, 1080, 2, 0, 0}},
                                              0,
                                              Platform::kWayland,
                                              kClossHatch,
                                              {kMiddle}},
                                         Case{"NearColours1920x1200Scale3",
                                              {{1920, 1200, 3, 0, 0}},
                                              0,
                                              Platform::kWayland,
                                              kApproximation,
                                              {kLeft, kLeft, kRight}},
                                         Case{"GradationsOnTheSecondOutputScale2",
                                              {kWide, kFullHdScale2Right},
                                              1,
                                              Platform::kWayland,
                                              kGraduation,
                                              {kLeft, kMiddle}},
                                         Case{"ColoursOnTheFirstOutputScale1",
                                              {kWide, kFullHdScale2Right},
                                              0,
                                              Platform::kWayland,
                                              kColorFill,
                                              {kLeft, kLeft, kLeft, kLeft, kLeft, kRight}},
                                         Case{"GradationsThroughXWaylandScale1",
                                              {{1280, 720, 1, 0, 0}},
                                              0,
                                              Platform::kXWayland,
                                              kGraduation,
                                              {kLeft, kLeft, kRight}}),
                         CaseName);

// Modes that are not a multiple of the scale: sway's logical outputs, 682×383 and 455×256, fall
// short of them by a column and a row of device pixels, and by a column; the pattern still covers
// every device pixel of the mode. The second output at the first one's lower right corner, where
// the launcher that it cannot hold spills over into no output.
const WaylandOutput kOddScale2{1365, 767, 2, 0, 0};
const WaylandOutput kOddScale3Below{1366, 768, 3, 1365 / 2, 767 / 2};

// "2", "1_5": a scale as a test's name may hold it.
std::string ScaleName(double scale) {
  std::ostringstream out;
  out << scale;
  std::string name = out.str();
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

// Each group on each of the outputs (together in one layout, or each alone), once round its
// whole cycle, then closed by a right or a middle press.
std::vector<Case> EveryGroupOn(const std::vector<WaylandOutput>& outputs, bool together) {
  struct Group {
    const char* name;
    Button button;
    unsigned closer;
  };
  static constexpr Group groups[] = {
      {"CrossHatch", kClossHatch, kMiddle},
      {"Colours", kColorFill, kRight},
      {"Gradations", kGraduation, kRight},
      {"NearColours", kApproximation, kMiddle},
  };
  static_assert(EveryButtonInOrder(groups));
  std::vector<Case> cases;
  for (std::size_t on = 0; on < outputs.size(); ++on) {
    const WaylandOutput& o = outputs[on];
    const std::string where = "On" + std::to_string(o.width) + "x" + std::to_string(o.height) +
                              "Scale" + ScaleName(o.scale);
    for (const Group& g : groups) {
      cases.push_back({g.name + where, together ? outputs : std::vector<WaylandOutput>{o},
                       together ? on : 0, Platform::kWayland, g.button,
                       RoundTheCycle(g.button, g.closer)});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(OddModes, WaylandE2E,
                         testing::ValuesIn(EveryGroupOn({kOddScale2, kOddScale3Below}, true)),
                         CaseName);

// Fractional scales as Plasma and GNOME offer them. At 1.75 sway's logical output, 1097×617,
// falls short of 1920×1080 by a quarter of a device pixel each way.
INSTANTIATE_TEST_SUITE_P(FractionalScales, WaylandE2E,
                         testing::ValuesIn(EveryGroupOn({{1920, 1080, 1.25, 0, 0},
                                                         {1920, 1080, 1.5, 0, 0},
                                                         {1920, 1080, 1.75, 0, 0}},
                                                        false)),
                         CaseName);

// Two outputs of different fractional scales side by side, the pattern on either.
INSTANTIATE_TEST_SUITE_P(
    FractionalScalesTwoOutputs, WaylandE2E,
    testing::ValuesIn(EveryGroupOn({{1920, 1080, 1.5, 0, 0}, {1600, 900, 1.25, 1280, 0}}, true)),
    CaseName);

}  // namespace
