// The real program on a headless sway: outputs at scales 1, 2 and 3, two outputs of different
// sizes and scales, and XWayland. On the output where the launcher is, each of its buttons fills
// the whole output with its pattern in device pixels, exactly as the engine draws it for that
// size; a press at once, with the pointer still where the button was, is taken; presses step
// through the group and a right or middle press brings the launcher back. The other outputs keep
// what they showed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "pattern/types.h"
#include "wayland_harness.h"

namespace {

using namespace e2e;

const std::string kProgram = CHIRARIN_PROGRAM;
const char* const kLauncher = "ちらりん";

// A launcher button: its number and its centre in the launcher's content area.
struct Button {
  pattern::TPatternType number;
  int x, y;
};
constexpr Button kClossHatch{pattern::ptClossHatch, 16 + 32, 16 + 32};
constexpr Button kColorFill{pattern::ptColorFill, 16 + 32, 104 + 32};
constexpr Button kGraduation{pattern::ptGraduation, 16 + 32, 192 + 32};
constexpr Button kApproximation{pattern::ptApproximation, 16 + 32, 280 + 32};

// What the output must show: a pattern variant, a solid colour, or the launcher again.
struct Variant {
  pattern::TPatternType v;
};
struct Solid {
  pattern::Color c;
};
struct Launcher {};
using Screen = std::variant<Variant, Solid, Launcher>;

struct Step {
  unsigned button;  // the press that leads to `after`
  Screen after;
};

struct Case {
  const char* name;
  std::vector<WaylandOutput> outputs;
  std::size_t on;  // the output that has the launcher, and so the pattern
  Platform platform;
  Button button;
  Screen first;
  std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The picture with the rectangle r (device pixels) blanked out.
Image Blanked(Image image, int x, int y, int width, int height) {
  for (int row = std::max(y, 0); row < std::min(y + height, image.height); ++row) {
    for (int col = std::max(x, 0); col < std::min(x + width, image.width); ++col)
      image.pixels[static_cast<std::size_t>(row) * image.width + col] = 0;
  }
  return image;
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
  // The pointer where the launcher will be (sway centres it on its output): no picture of the
  // outputs then has it anywhere else. The desktop, as it is before the program starts:
  const WaylandOutput& out = c.outputs[c.on];
  sway->MovePointer(out.x + out.width / out.scale / 2, out.y + out.height / out.scale / 2);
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

  // The output without the launcher, whose look (hover, focus, a first frame at another scale)
  // is not this test's business: what matters once a pattern closes is that nothing else of it
  // is left.
  const auto without_launcher = [&](const Image& image) {
    return Blanked(image, (launcher->x - out.x) * out.scale, (launcher->y - out.y) * out.scale,
                   launcher->width * out.scale, launcher->height * out.scale);
  };
  const auto expected = [&](const Screen& s) {
    if (const auto* v = std::get_if<Variant>(&s)) return Rendered(v->v, out.width, out.height);
    if (const auto* f = std::get_if<Solid>(&s)) return Filled(f->c, out.width, out.height);
    return without_launcher(desktop[c.on]);
  };
  // Waits until the output shows s; when it does not, what it showed and what it should have
  // go to failures/<case>/<what>-shown.png and -expected.png.
  const auto shows = [&](const Screen& s, const std::string& what) -> testing::AssertionResult {
    const bool launcher_again = std::holds_alternative<Launcher>(s);
    const Image want = expected(s);
    Image shown;
    long long bad = -1;
    if (WaitFor(
            [&] {
              shown = sway->GrabOutput(c.on);
              bad = Mismatches(launcher_again ? without_launcher(shown) : shown, want);
              return bad == 0;
            },
            5s)) {
      return testing::AssertionSuccess();
    }
    const std::string dir = std::string("failures/") + c.name;
    SavePng(shown, dir, what + "-shown");
    SavePng(want, dir, what + "-expected");
    return testing::AssertionFailure() << what << ": " << bad << " pixels differ; both pictures in "
                                       << std::filesystem::absolute(dir) << "\n"
                                       << app.Output();
  };

  const int x = launcher->x + c.button.x, y = launcher->y + c.button.y;
  sway->Press(kLeft, x, y, 80ms);
  ASSERT_TRUE(shows(c.first, "first"));
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    // The first press comes as soon as the pattern is seen, the pointer not moved; the others
    // past the 300 ms guard of the press before.
    if (i > 0) std::this_thread::sleep_for(350ms);
    sway->Press(c.steps[i].button, x, y);
    EXPECT_TRUE(shows(c.steps[i].after, "press" + std::to_string(i + 1)));
  }
  for (std::size_t i = 0; i < c.outputs.size(); ++i) {
    if (i != c.on) {
      EXPECT_EQ(Mismatches(sway->GrabOutput(i), desktop[i]), 0) << Sway::OutputName(i);
    }
  }
  EXPECT_TRUE(app.Running()) << app.Output();
}

const WaylandOutput kWide{1280, 1024, 1, 0, 0};
const WaylandOutput kFullHdScale2Right{1920, 1080, 2, 1280, 0};

INSTANTIATE_TEST_SUITE_P(
    Outputs, WaylandE2E,
    testing::Values(
        Case{
            "Gradations1280x720Scale1",
            {{1280, 720, 1, 0, 0}},
            0,
            Platform::kWayland,
            kGraduation,
            Variant{7},
            {{kLeft, Variant{8}}, {kLeft, Variant{9}}, {kLeft, Variant{10}}, {kRight, Launcher{}}}},
        Case{"CrossHatch1920x1080Scale2",
             {{1920, 1080, 2, 0, 0}},
             0,
             Platform::kWayland,
             kClossHatch,
             Variant{1},
             {{kMiddle, Launcher{}}}},
        Case{"NearColours1920x1200Scale3",
             {{1920, 1200, 3, 0, 0}},
             0,
             Platform::kWayland,
             kApproximation,
             Variant{12},
             {{kLeft, Variant{13}}, {kLeft, Variant{12}}, {kRight, Launcher{}}}},
        Case{"GradationsOnTheSecondOutputScale2",
             {kWide, kFullHdScale2Right},
             1,
             Platform::kWayland,
             kGraduation,
             Variant{7},
             {{kLeft, Variant{8}}, {kMiddle, Launcher{}}}},
        Case{"ColoursOnTheFirstOutputScale1",
             {kWide, kFullHdScale2Right},
             0,
             Platform::kWayland,
             kColorFill,
             Solid{pattern::clRed},
             {{kLeft, Solid{pattern::clGreen}},
              {kLeft, Solid{pattern::clBlue}},
              {kLeft, Solid{pattern::clWhite}},
              {kLeft, Solid{pattern::clBlack}},
              {kLeft, Solid{pattern::clRed}},
              {kRight, Launcher{}}}},
        Case{"GradationsThroughXWaylandScale1",
             {{1280, 720, 1, 0, 0}},
             0,
             Platform::kXWayland,
             kGraduation,
             Variant{7},
             {{kLeft, Variant{8}}, {kLeft, Variant{9}}, {kRight, Launcher{}}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
