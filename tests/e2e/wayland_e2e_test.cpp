// The real program on a headless sway: outputs at scales 1, 2 and 3, two outputs of different
// sizes and scales, and XWayland. On the output where the launcher is, each of its buttons fills
// the whole output with its pattern in device pixels, exactly as the engine draws it for that
// size; a press at once, with the pointer still where the button was, is taken; presses step
// through the group and a right or middle press brings the launcher back. The other outputs keep
// what they showed.
#include <gtest/gtest.h>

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
  const Image empty = sway->GrabOutput(c.on);

  Process app = sway->Launch({kProgram}, c.platform);
  std::optional<LayoutRect> launcher;
  ASSERT_TRUE(WaitFor([&] { return (launcher = sway->WindowRect(kLauncher)).has_value(); }, 15s))
      << "no launcher: " << app.Output();

  const WaylandOutput& out = c.outputs[c.on];
  const int scale = out.scale;
  const int x = launcher->x + c.button.x, y = launcher->y + c.button.y;
  // The launcher without its column of buttons, whose look changes with hover and focus.
  const auto without_buttons = [&](const Image& image) {
    return Blanked(image, (launcher->x - out.x) * scale, (launcher->y - out.y) * scale, 90 * scale,
                   launcher->height * scale);
  };
  sway->MovePointer(x, y);
  // sway lists the window before it shows it: the launcher is in view once the output has
  // changed and then stays as it is.
  std::vector<Image> before(c.outputs.size());
  ASSERT_TRUE(WaitFor(
      [&] {
        const Image now = without_buttons(sway->GrabOutput(c.on));
        const bool settled = now == before[c.on] && now != without_buttons(empty);
        before[c.on] = now;
        return settled;
      },
      5s, 50ms))
      << "the launcher does not come into view";
  for (std::size_t i = 0; i < c.outputs.size(); ++i) {
    if (i != c.on) before[i] = sway->GrabOutput(i);
  }
  const auto expected = [&](const Screen& s) {
    const int width = out.width, height = out.height;
    if (const auto* v = std::get_if<Variant>(&s)) return Rendered(v->v, width, height);
    if (const auto* f = std::get_if<Solid>(&s)) return Filled(f->c, width, height);
    return before[c.on];
  };
  const auto shows = [&](const Screen& s, long long* bad) {
    if (std::holds_alternative<Launcher>(s)) {
      return WaitFor(
          [&] {
            return (*bad = Mismatches(without_buttons(sway->GrabOutput(c.on)), expected(s))) == 0;
          },
          5s);
    }
    return sway->WaitForOutput(c.on, expected(s), 5s, bad);
  };

  sway->Press(kLeft, x, y, 80ms);
  long long bad = 0;
  ASSERT_TRUE(shows(c.first, &bad)) << bad << " pixels differ\n" << app.Output();
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    // The first press comes as soon as the pattern is seen, the pointer not moved; the others
    // past the 300 ms guard of the press before.
    if (i > 0) std::this_thread::sleep_for(350ms);
    sway->Press(c.steps[i].button, x, y);
    EXPECT_TRUE(shows(c.steps[i].after, &bad))
        << "after press " << i + 1 << ": " << bad << " pixels differ\n"
        << app.Output();
  }
  for (std::size_t i = 0; i < c.outputs.size(); ++i) {
    if (i != c.on) {
      EXPECT_EQ(Mismatches(sway->GrabOutput(i), before[i]), 0) << Sway::OutputName(i);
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
