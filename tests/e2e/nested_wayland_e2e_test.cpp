// The real program natively on the Wayland compositors of the common desktops (weston, kwin,
// mutter, gnome-shell), each nested in an X server, at integer scales 1 to 3. Each launcher
// button fills the whole output with its pattern in device pixels, exactly as the engine draws it
// for that size, after one click; presses step through the group and a right or middle press
// brings back the desktop with the launcher on it.
//
// mutter's fractional layout (experimental feature scale-monitor-framebuffer) is left out: nested,
// the compositor's window then has the logical size (960 × 540 for 1920 × 1080 at scale 2) and
// shows the output scaled down, so no X server sees its device pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <X11/keysym.h>

#include "launcher_screens.h"
#include "nested_harness.h"
#include "pattern/types.h"

namespace {

using namespace e2e;

const std::string kProgram = CHIRARIN_PROGRAM;
const std::string kColoursPicture =
    std::string(CHIRARIN_RES) + "/" + std::string(kColorFill.picture) + ".png";

// Where the colours button shows its picture in the content area.
constexpr Point kColoursPictureAt{kColorFill.bounds.x + 2, kColorFill.bounds.y + 2};

struct Case {
  const char* name;
  NestedOptions options;
  Button button;
  std::vector<unsigned> presses;  // on the pattern, once it shows
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Whether two pixels differ by more than mutter's dithering: its default background is dithered
// anew when a window comes or goes, a step up or down here and there all over the output.
bool Apart(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return true;
  }
  return false;
}

// The pixels of two pictures of one size that are apart.
long long ApartCount(const Image& a, const Image& b) {
  long long n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    n += Apart(a.pixels[i], b.pixels[i]);
  return n;
}

// The smallest rectangle holding every pixel in which two pictures of one size are apart.
Rect Differing(const Image& a, const Image& b) {
  int left = a.width, top = a.height, right = -1, bottom = -1;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (!Apart(a.At(x, y), b.At(x, y))) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? Rect{} : Rect{left, top, right - left + 1, bottom - top + 1};
}

// Whether a scale is a whole number, at which Qt draws the launcher's pictures without blending
// them with the compositor's resampling.
bool Whole(double scale) {
  return scale == std::floor(scale);
}

// Where the launcher is on the output: its content area's top-left corner (at whole scales), and
// its window with whatever frame is drawn around it (where it changed the desktop).
struct LauncherInView {
  std::optional<Point> content;
  Rect window;
  Image first;  // the output as the launcher first showed it, the compositor's own bar blanked
};

// Waits until the launcher is in view and drawn: the output other than the desktop and the same
// from one look to the next, at whole scales with the colours button's picture on it. desktop:
// the output without the program, its own bar blanked. When no launcher comes, the output goes to
// failures/<name>/.
testing::AssertionResult FindLauncher(NestedCompositor& nested, const Image& desktop,
                                      const std::string& name, LauncherInView* found) {
  const double scale = nested.options().scale;
  Image shown;
  std::optional<Point> picture;
  const bool launched = WaitFor(
      [&] {
        Image now = nested.GrabOutput();
        const bool same = now == shown;
        shown = std::move(now);
        if (!same || ApartCount(Blanked(shown, nested.OwnBar()), desktop) == 0) return false;
        if (!Whole(scale)) return true;
        picture = FindPicture(shown, kColoursPicture, static_cast<int>(scale));
        return picture.has_value();
      },
      20s, 50ms);
  if (!launched) {
    return testing::AssertionFailure()
           << "no launcher on the output, which is in "
           << SavePng(shown, std::string("failures/") + name, "launcher-shown");
  }
  if (picture) {
    const int s = static_cast<int>(scale);
    found->content =
        Point{picture->x - kColoursPictureAt.x * s, picture->y - kColoursPictureAt.y * s};
  }
  found->first = Blanked(shown, nested.OwnBar());
  found->window = Differing(desktop, found->first);
  return testing::AssertionSuccess();
}

class NestedWaylandE2E : public testing::TestWithParam<Case> {};

TEST_P(NestedWaylandE2E, EachPatternFillsTheOutputExactly) {
  const Case& c = GetParam();
  const NestedOptions& o = c.options;
  std::string error;
  auto nested = NestedCompositor::Start(o, &error);
  ASSERT_TRUE(nested) << error;
  // The desktop before the program starts, the pointer resting at the output's centre, where it
  // comes back to before the desktop is looked at again.
  const Point home{o.width / 2, o.height / 2};
  const Rect bar = nested->OwnBar();
  const Image desktop = Blanked(nested->GrabOutput(), bar);

  Process app = nested->Launch({kProgram});
  LauncherInView in_view;
  ASSERT_TRUE(FindLauncher(*nested, desktop, c.name, &in_view)) << app.Output();
  const Rect launcher = in_view.window;

  const auto without_launcher = [&](const Image& image) {
    return Blanked(Blanked(image, bar), launcher);
  };
  const auto expected = [&](const Screen& s) {
    if (std::holds_alternative<Launcher>(s)) return without_launcher(in_view.first);
    return Picture(s, o.width, o.height);
  };
  // Waits until the output shows s; when it does not, what it showed and what it should have go
  // to failures/<case>/<what>-shown.png and -expected.png.
  const auto shows = [&](const Screen& s, const std::string& what) -> testing::AssertionResult {
    const bool launcher_again = std::holds_alternative<Launcher>(s);
    const Image want = expected(s);
    Image shown;
    long long bad = -1;
    if (WaitFor(
            [&] {
              shown = nested->GrabOutput();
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

  // A click on the button where the launcher is found by its picture (whole scales); elsewhere its
  // keys, the first button having the focus: Tab to the button, Space to press it. The presses on
  // the pattern then come where the pointer is.
  int x = home.x, y = home.y;
  if (in_view.content) {
    x = in_view.content->x + c.button.x * static_cast<int>(o.scale);
    y = in_view.content->y + c.button.y * static_cast<int>(o.scale);
    nested->Press(kLeft, x, y, 80ms);
  } else {
    for (int i = 0; i < c.button.tabs; ++i)
      nested->PressKey(XK_Tab);
    nested->PressKey(XK_space);
  }
  ASSERT_TRUE(shows(First(c.button), "first"));
  const std::vector<Step> steps = Steps(c.button, c.presses);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // The first press comes as soon as the pattern is seen, the pointer not moved; the others
    // past the 300 ms guard of the press before.
    if (i > 0) std::this_thread::sleep_for(350ms);
    nested->Press(steps[i].button, x, y);
    // The compositor draws the pointer into its output: it goes back to where it was on the
    // desktop's picture.
    if (std::holds_alternative<Launcher>(steps[i].after)) nested->MovePointer(home.x, home.y);
    EXPECT_TRUE(shows(steps[i].after, "press" + std::to_string(i + 1)));
  }
  EXPECT_TRUE(app.Running()) << app.Output();
}

// Where the compositor leaves the frame to the client, the launcher's own bar: a drag on it moves
// the window by as much, a click lands where it is pressed afterwards, and the close box ends the
// program, the desktop left as it was.
class OwnBarE2E : public testing::TestWithParam<NestedOptions> {};

TEST_P(OwnBarE2E, MovesAndClosesTheLauncher) {
  const NestedOptions& o = GetParam();
  const std::string name = NameOf(o.compositor) + "-bar";
  std::string error;
  auto nested = NestedCompositor::Start(o, &error);
  ASSERT_TRUE(nested) << error;
  const Point home{o.width / 2, o.height / 2};
  const Rect bar = nested->OwnBar();
  const Image desktop = Blanked(nested->GrabOutput(), bar);
  Process app = nested->Launch({kProgram});
  LauncherInView before;
  ASSERT_TRUE(FindLauncher(*nested, desktop, name, &before)) << app.Output();
  // Nothing drawn around the window: the bar is the top of it, above the content area.
  const int bar_height = before.window.height - 373 * static_cast<int>(o.scale);
  ASSERT_EQ(before.window.width, 592 * static_cast<int>(o.scale)) << before.window;
  ASSERT_GT(bar_height, 0);

  const Point by{60 * static_cast<int>(o.scale), 40 * static_cast<int>(o.scale)};
  const Point grip{before.window.x + before.window.width / 4, before.window.y + bar_height / 2};
  nested->Drag(grip, {grip.x + by.x, grip.y + by.y});
  nested->MovePointer(home.x, home.y);
  LauncherInView after;
  ASSERT_TRUE(WaitFor([&] {
    return FindLauncher(*nested, desktop, name, &after) &&
           after.window == Rect{before.window.x + by.x, before.window.y + by.y, before.window.width,
                                before.window.height};
  })) << "the launcher went from "
      << before.window << " to " << after.window;

  // The press that began the move has ended for the program too: the next one is a click.
  const int scale = static_cast<int>(o.scale);
  ASSERT_TRUE(after.content.has_value());
  nested->Press(kLeft, after.content->x + kColorFill.x * scale,
                after.content->y + kColorFill.y * scale, 80ms);
  EXPECT_TRUE(WaitFor([&] {
    return Mismatches(nested->GrabOutput(), Picture(First(kColorFill), o.width, o.height)) == 0;
  })) << "no red after a click on the moved launcher\n"
      << app.Output();
  nested->Press(kRight, home.x, home.y);
  nested->MovePointer(home.x, home.y);
  LauncherInView again;
  ASSERT_TRUE(WaitFor([&] {
    return FindLauncher(*nested, desktop, name, &again) && again.window == after.window;
  })) << "the launcher is not back where it was moved to";

  nested->Press(kLeft, after.window.x + after.window.width - bar_height / 2,
                after.window.y + bar_height / 2);
  nested->MovePointer(home.x, home.y);
  ASSERT_TRUE(WaitFor([&] { return !app.Running(); })) << "the close box did not close it";
  EXPECT_EQ(app.Wait(), 0) << app.Output();
  EXPECT_TRUE(
      WaitFor([&] { return ApartCount(Blanked(nested->GrabOutput(), bar), desktop) == 0; }));
}

INSTANTIATE_TEST_SUITE_P(ClientSideFrames, OwnBarE2E,
                         testing::Values(NestedOptions{Compositor::kWeston, 1920, 1080, 1},
                                         NestedOptions{Compositor::kMutter, 1920, 1080, 2},
                                         NestedOptions{Compositor::kGnomeShell, 1920, 1080, 1}),
                         [](const testing::TestParamInfo<NestedOptions>& info) {
                           std::string n = NameOf(info.param.compositor) + "Scale" +
                                           std::to_string(static_cast<int>(info.param.scale));
                           n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                           return n;
                         });

NestedOptions On(Compositor compositor, int width, int height, double scale) {
  return {compositor, width, height, scale};
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, NestedWaylandE2E,
    testing::Values(Case{"WestonColoursScale1",
                         On(Compositor::kWeston, 1920, 1080, 1),
                         kColorFill,
                         {kLeft, kLeft, kLeft, kLeft, kLeft, kRight}},
                    Case{"WestonCrossHatchScale2",
                         On(Compositor::kWeston, 1920, 1080, 2),
                         kClossHatch,
                         {kMiddle}},
                    Case{"WestonNearColours2880x1620Scale3",
                         On(Compositor::kWeston, 2880, 1620, 3),
                         kApproximation,
                         {kLeft, kLeft, kRight}},
                    Case{"KwinGradationsScale1",
                         On(Compositor::kKwin, 1920, 1080, 1),
                         kGraduation,
                         {kLeft, kLeft, kLeft, kRight}},
                    Case{"KwinColoursScale2",
                         On(Compositor::kKwin, 1920, 1080, 2),
                         kColorFill,
                         {kLeft, kLeft, kMiddle}},
                    Case{"KwinCrossHatch2880x1620Scale3",
                         On(Compositor::kKwin, 2880, 1620, 3),
                         kClossHatch,
                         {kRight}},
                    // Fractional scales, where the launcher is driven by its keys.
                    Case{"KwinGradationsScale1_5",
                         On(Compositor::kKwin, 1920, 1080, 1.5),
                         kGraduation,
                         {kLeft, kLeft, kLeft, kRight}},
                    Case{"KwinNearColoursScale1_25",
                         On(Compositor::kKwin, 1920, 1080, 1.25),
                         kApproximation,
                         {kLeft, kMiddle}},
                    Case{"KwinCrossHatchScale1_75",
                         On(Compositor::kKwin, 1920, 1080, 1.75),
                         kClossHatch,
                         {kRight}},
                    Case{"KwinColoursScale1_5",
                         On(Compositor::kKwin, 1920, 1080, 1.5),
                         kColorFill,
                         {kLeft, kLeft, kRight}},
                    Case{"MutterNearColoursScale1",
                         On(Compositor::kMutter, 1920, 1080, 1),
                         kApproximation,
                         {kLeft, kRight}},
                    Case{"MutterGradationsScale2",
                         On(Compositor::kMutter, 1920, 1080, 2),
                         kGraduation,
                         {kLeft, kMiddle}},
                    Case{"GnomeShellCrossHatchScale1",
                         On(Compositor::kGnomeShell, 1920, 1080, 1),
                         kClossHatch,
                         {kRight}},
                    Case{"GnomeShellColoursScale2",
                         On(Compositor::kGnomeShell, 1920, 1080, 2),
                         kColorFill,
                         {kLeft, kLeft, kLeft, kLeft, kRight}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
