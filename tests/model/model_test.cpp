// The display area's rules against a model of them: long random runs of presses (left, right,
// middle), clock advances around the 300 ms guard and across the 32-bit wrap, and ShowPattern with
// any number. After every step the rules' state, what they told the window (visible, image,
// colour), the alert sound and the whole surface are compared with what the model says.
//
// The model below is written from the display area's state and cycle tables only; it shares
// nothing with the rules' code but the pattern engine that draws the expected pictures. No window
// and no toolkit: the rules drive a view that keeps a small surface (64 × 48), so a redraw costs
// next to nothing, and the same test runs in the Windows build.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "pattern/pattern.h"
#include "rules/colors.h"
#include "rules/disp_rules.h"
#include "rules_fakes.h"

using namespace pattern;

namespace {

// ---- The model ------------------------------------------------------------------------------

using rules::Button;

// Packed colours (0x00BBGGRR) as the tables give them.
constexpr Color kRed = 0x0000FF, kGreen = 0x008000, kBlue = 0xFF0000, kWhite = 0xFFFFFF,
                kBlack = 0x000000;

struct Model {
  bool shown = false;
  TPatternType patternType = 0;
  TPatternType pattern = 0;
  Color color = rules::clBtnFace;
  std::uint32_t lastClickTime = 0;
  bool imageVisible = true;
  // The variant last drawn on the surface, or 0 while nothing has been drawn (no surface yet).
  TPatternType drawn = 0;
  // Whether the last step sounded the alert.
  bool alert = false;

  void ShowPattern(TPatternType n) {
    alert = false;
    patternType = n;
    pattern = 0;
    imageVisible = true;
    // n → what step 8 does: the solid colour (image hidden), or the variant recorded and drawn.
    static const std::map<TPatternType, Color> solid{{2, kRed}, {3, kRed}, {4, kGreen}, {5, kBlue}};
    static const std::map<TPatternType, TPatternType> drawnBy{
        {6, 7}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 12}, {12, 12}, {13, 13}};
    if (n == 1) {
      drawn = 1;  // the cross-hatch records no variant
    } else if (const auto s = solid.find(n); s != solid.end()) {
      imageVisible = false;
      color = s->second;
      if (n == 2) pattern = 3;
    } else if (const auto d = drawnBy.find(n); d != drawnBy.end()) {
      pattern = drawn = d->second;
    }
    shown = true;
  }

  // A press handled at clock `now`; the clock moves on by `drawing` between the interval test and
  // the read after the drawing.
  void Press(Button button, std::uint32_t now, std::uint32_t drawing) {
    alert = false;
    if (button == Button::kRight) {
      shown = false;
      return;
    }
    if (static_cast<std::uint32_t>(now - lastClickTime) <= 300) {
      alert = true;
      return;
    }
    if (button == Button::kMiddle) {
      shown = false;
      return;
    }
    static const std::map<Color, Color> colourCycle{
        {kRed, kGreen}, {kGreen, kBlue}, {kBlue, kWhite}, {kWhite, kBlack}, {kBlack, kRed}};
    static const std::map<TPatternType, TPatternType> gradationCycle{
        {7, 8}, {8, 9}, {9, 10}, {10, 7}};
    static const std::map<TPatternType, TPatternType> nearColourCycle{{12, 13}, {13, 12}};
    auto step = [&](const std::map<TPatternType, TPatternType>& cycle) {
      if (const auto next = cycle.find(pattern); next != cycle.end())
        pattern = drawn = next->second;
    };
    if (patternType == 2) {
      if (const auto next = colourCycle.find(color); next != colourCycle.end())
        color = next->second;
    } else if (patternType == 6) {
      step(gradationCycle);
    } else if (patternType == 11) {
      step(nearColourCycle);
    }
    lastClickTime = now + drawing;
  }

  // A close request from the system.
  void Close() {
    alert = false;
    shown = false;
  }
};

// ---- Random steps ---------------------------------------------------------------------------

// Reproducible on every standard library: plain modulo on the 64-bit Mersenne twister rather than
// the distributions, whose results the standard leaves open.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  std::uint64_t Below(std::uint64_t n) { return engine_() % n; }
  bool Chance(int percent) { return Below(100) < static_cast<std::uint64_t>(percent); }
  template <typename T, std::size_t N>
  T Pick(const std::array<T, N>& from) {
    return from[Below(N)];
  }

 private:
  std::mt19937_64 engine_;
};

struct Step {
  enum Kind { kShowPattern, kPress, kClose } kind = kPress;
  TPatternType n = 0;
  Button button = Button::kLeft;
  std::uint32_t now = 0;      // the clock at the step
  std::uint32_t drawing = 0;  // how far the clock moves on at each read
};

TPatternType RandomNumber(Random& r) {
  constexpr std::array<TPatternType, 4> kLauncher{1, 2, 6, 11};
  constexpr std::array<TPatternType, 4> kOdd{INT_MIN, INT_MAX, -1, 14};
  const auto roll = r.Below(100);
  if (roll < 40) return r.Pick(kLauncher);
  if (roll < 85) return static_cast<TPatternType>(r.Below(15));  // 0 … 14
  if (roll < 93) return r.Pick(kOdd);
  return static_cast<TPatternType>(static_cast<std::uint32_t>(r.Below(std::uint64_t{1} << 32)));
}

// The clock for the next step: often just around the guard of the last accepted left press
// (299, 300, 301 after it), otherwise moved on by small, boundary or large amounts. It never goes
// back, counted modulo 2^32, as the real clock does not.
std::uint32_t NextClock(Random& r, std::uint32_t now, std::uint32_t last) {
  constexpr std::array<std::uint32_t, 6> kAroundGuard{299, 300, 301, 0, 1, 302};
  auto ahead = [now](std::uint32_t target) {
    return static_cast<std::uint32_t>(target - now) < (1u << 31);
  };
  if (r.Chance(35)) {
    if (const std::uint32_t target = last + r.Pick(kAroundGuard); ahead(target)) return target;
  }
  // Now and then the last moments before the wrap, where a press and the next one straddle it.
  if (r.Chance(1)) {
    const auto target = static_cast<std::uint32_t>(0x1'0000'0000 - 1 - r.Below(400));
    if (ahead(target)) return target;
  }
  constexpr std::array<std::uint32_t, 5> kBoundary{0, 299, 300, 301, 1};
  const auto roll = r.Below(100);
  if (roll < 30) return now + r.Pick(kBoundary);
  if (roll < 70) return now + static_cast<std::uint32_t>(r.Below(150));
  if (roll < 97) return now + static_cast<std::uint32_t>(r.Below(2'000));
  return now + static_cast<std::uint32_t>(r.Below(std::uint64_t{1} << 31));
}

Step RandomStep(Random& r, const Model& m, std::uint32_t now) {
  Step s;
  s.now = NextClock(r, now, m.lastClickTime);
  constexpr std::array<std::uint32_t, 6> kDrawing{0, 0, 0, 0, 1, 40};
  s.drawing = r.Pick(kDrawing);
  // Nobody can press a hidden window: then the launcher shows a pattern.
  const auto roll = r.Below(100);
  if (!m.shown || roll < 12) {
    s.kind = Step::kShowPattern;
    s.n = RandomNumber(r);
    return s;
  }
  if (roll < 14) {
    s.kind = Step::kClose;
    return s;
  }
  constexpr std::array<Button, 20> kButtons{
      Button::kLeft, Button::kLeft,  Button::kLeft,   Button::kLeft,   Button::kLeft,
      Button::kLeft, Button::kLeft,  Button::kLeft,   Button::kLeft,   Button::kLeft,
      Button::kLeft, Button::kLeft,  Button::kLeft,   Button::kLeft,   Button::kLeft,
      Button::kLeft, Button::kRight, Button::kMiddle, Button::kMiddle, Button::kRight};
  s.button = r.Pick(kButtons);
  return s;
}

std::string Describe(const Step& s) {
  static const std::map<Button, const char*> kNames{
      {Button::kLeft, "left"}, {Button::kRight, "right"}, {Button::kMiddle, "middle"}};
  std::string out = "clock " + std::to_string(s.now) + " (+" + std::to_string(s.drawing) + "): ";
  switch (s.kind) {
    case Step::kShowPattern:
      return out + "ShowPattern(" + std::to_string(s.n) + ")";
    case Step::kClose:
      return out + "close";
    case Step::kPress:
      break;
  }
  return out + kNames.at(s.button) + " press";
}

std::string Describe(const Model& m) {
  char text[160];
  std::snprintf(text, sizeof text,
                "%s, FPatternType %d, FPattern %d, Color 0x%06X, FLastClickTime %u, image %s, "
                "surface %d%s",
                m.shown ? "shown" : "hidden", m.patternType, m.pattern, m.color, m.lastClickTime,
                m.imageVisible ? "visible" : "hidden", m.drawn, m.alert ? ", alert" : "");
  return text;
}

// ---- The rules' window ---------------------------------------------------------------------

constexpr std::int32_t kWidth = 64, kHeight = 48;

// A window as the rules see it: what it was told, and a surface made at the first drawing.
class View final : public rules::DispView {
 public:
  void PrepareScreen(bool needed) override {
    if (needed && !surface) surface.emplace(kWidth, kHeight);
  }
  bool RefitScreen(bool) override { return false; }  // the screen never changes here
  bool HasSurface() const override { return surface.has_value(); }
  void CoverScreen() override {}
  void SetImageVisible(bool visible) override { imageVisible = visible; }
  void SetBackground(Color c) override { color = c; }
  void Draw(Routine routine) override {
    Canvas canvas(*surface);
    routine(canvas, surface->Width(), surface->Height());
  }
  void DrawNow(Routine routine) override { Draw(routine); }
  void ShowWindow() override { shown = true; }
  void Close() override { shown = false; }

  bool shown = false;
  bool imageVisible = true;
  Color color = rules::clBtnFace;
  std::optional<Surface> surface;
};

// The engine's picture of each drawn variant at the surface's size, made once.
class Pictures {
 public:
  Pictures() {
    for (TPatternType v : {1, 7, 8, 9, 10, 12, 13}) {
      Surface& s = pictures_.try_emplace(v, kWidth, kHeight).first->second;
      Canvas canvas(s);
      RoutineFor(v)(canvas, kWidth, kHeight);
    }
  }
  const Surface& Of(TPatternType v) const { return pictures_.at(v); }

 private:
  std::map<TPatternType, Surface> pictures_;
};

// Where the rules and their window part from the model, or nothing.
std::optional<std::string> Difference(const rules::DispRules& rules, const View& view, int alerts,
                                      const Model& m, const Pictures& pictures) {
  auto differ = [](const char* what, auto actual, auto expected) -> std::optional<std::string> {
    if (actual == expected) return std::nullopt;
    return std::string(what) + " is " + std::to_string(actual) + ", the model says " +
           std::to_string(expected);
  };
  auto differInColour = [](const char* what, Color actual,
                           Color expected) -> std::optional<std::string> {
    if (actual == expected) return std::nullopt;
    char text[80];
    std::snprintf(text, sizeof text, "%s is 0x%06X, the model says 0x%06X", what, actual, expected);
    return text;
  };
  std::optional<std::string> d;
  if ((d = differ("visible", view.shown, m.shown))) return d;
  if ((d = differ("FPatternType", rules.PatternType(), m.patternType))) return d;
  if ((d = differ("FPattern", rules.Pattern(), m.pattern))) return d;
  if ((d = differInColour("Color", rules.Color(), m.color))) return d;
  if ((d = differInColour("the window's colour", view.color, m.color))) return d;
  if ((d = differ("FLastClickTime", rules.LastClickTime(), m.lastClickTime))) return d;
  if ((d = differ("image visible", rules.ImageVisible(), m.imageVisible))) return d;
  if ((d = differ("the window's image visible", view.imageVisible, m.imageVisible))) return d;
  if ((d = differ("alerts this step", alerts, m.alert ? 1 : 0))) return d;
  if ((d = differ("has a surface", view.surface.has_value(), m.drawn != 0))) return d;
  if (view.surface) {
    const auto actual = view.surface->Pixels(), expected = pictures.Of(m.drawn).Pixels();
    if (!std::equal(actual.begin(), actual.end(), expected.begin(), expected.end()))
      return "the surface is not the engine's picture of " + std::to_string(m.drawn);
  }
  return std::nullopt;
}

void Apply(rules::DispRules& rules, View& view, const Step& s) {
  switch (s.kind) {
    case Step::kShowPattern:
      rules.ShowPattern(s.n);
      return;
    case Step::kClose:
      view.Close();  // a close request from the system hides the window, past the rules
      return;
    case Step::kPress:
      rules.MouseDown(s.button);
      return;
  }
}

// The situations a run must have met, so that a change to the generator cannot quietly leave the
// guard's edges or the wrap untested.
class Coverage {
 public:
  enum Situation {
    kRefusedAt300,
    kAcceptedAt301,
    kAcceptedAcrossWrap,
    kRefusedAcrossWrap,
    kRightWithinGuard,
    kMiddleAccepted,
    kColourStepped,
    kGradationStepped,
    kNearColourStepped,
    kDrawingTookTime,
    kShowIntMin,
    kShowIntMax,
    kSituations
  };
  static constexpr std::array<const char*, kSituations> kNames{
      "left or middle refused at exactly 300 ms",
      "left accepted at exactly 301 ms",
      "left accepted across the clock's wrap",
      "left refused across the clock's wrap",
      "right within 300 ms",
      "middle accepted",
      "colour cycle stepped",
      "gradation cycle stepped",
      "near-colour cycle stepped",
      "left accepted, drawing took time",
      "ShowPattern(INT_MIN)",
      "ShowPattern(INT_MAX)"};

  // Before the model takes the step.
  void Note(const Step& s, const Model& m) {
    if (s.kind == Step::kShowPattern) {
      if (s.n == INT_MIN) ++met[kShowIntMin];
      if (s.n == INT_MAX) ++met[kShowIntMax];
      return;
    }
    if (s.kind != Step::kPress) return;
    const std::uint32_t d = s.now - m.lastClickTime;
    const bool wrapped = s.now < m.lastClickTime;
    const bool left = s.button == Button::kLeft, middle = s.button == Button::kMiddle;
    if ((left || middle) && d == 300) ++met[kRefusedAt300];
    if (left && d == 301) ++met[kAcceptedAt301];
    if (left && wrapped) ++met[d > 300 ? kAcceptedAcrossWrap : kRefusedAcrossWrap];
    if (s.button == Button::kRight && d <= 300) ++met[kRightWithinGuard];
    if (middle && d > 300) ++met[kMiddleAccepted];
    if (left && d > 300) {
      if (m.patternType == 2) ++met[kColourStepped];
      if (m.patternType == 6) ++met[kGradationStepped];
      if (m.patternType == 11) ++met[kNearColourStepped];
      if (s.drawing != 0) ++met[kDrawingTookTime];
    }
  }

  std::array<int, kSituations> met{};
};

struct RunCase {
  std::uint64_t seed;
  std::uint32_t clockStart;
  int steps;
  const char* name;
};

void PrintTo(const RunCase& run, std::ostream* os) {
  *os << run.name;
}

class ModelTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ModelTest, RandomRun) {
  const RunCase& run = GetParam();
  FakeClock clock;
  RecordingSound sound;
  View view;
  rules::DispRules rules(view, clock, sound);
  const Pictures pictures;
  Random r(run.seed);
  Model m;
  std::uint32_t now = run.clockStart;
  // The last steps with the model's state after each, written out only on a mismatch.
  struct Taken {
    int number;
    Step step;
    Model after;
  };
  std::deque<Taken> history;
  Coverage coverage;

  for (int i = 0; i < run.steps; ++i) {
    const Step s = RandomStep(r, m, now);
    now = s.now;
    clock.now = s.now;
    clock.step = s.drawing;
    const int alertsBefore = sound.alerts;

    coverage.Note(s, m);
    Apply(rules, view, s);
    switch (s.kind) {
      case Step::kShowPattern:
        m.ShowPattern(s.n);
        break;
      case Step::kClose:
        m.Close();
        break;
      case Step::kPress:
        m.Press(s.button, s.now, s.drawing);
        break;
    }

    history.push_back({i, s, m});
    if (history.size() > 12) history.pop_front();
    if (const auto difference = Difference(rules, view, sound.alerts - alertsBefore, m, pictures)) {
      std::string report = "seed " + std::to_string(run.seed) + ", step " + std::to_string(i) +
                           ": " + *difference +
                           "\nthe last steps, with the model's state after each:";
      for (const Taken& t : history)
        report +=
            "\n  #" + std::to_string(t.number) + " " + Describe(t.step) + " → " + Describe(t.after);
      FAIL() << report;
    }
  }
  for (int i = 0; i < Coverage::kSituations; ++i) {
    std::printf("%6d × %s\n", coverage.met[i], Coverage::kNames[i]);
    EXPECT_GT(coverage.met[i], 0) << "the run never met: " << Coverage::kNames[i];
  }
}

// Starting at 0 the first presses fall in the first 300 ms after start-up; near 2^32 the clock
// wraps within the first seconds of the run.
INSTANTIATE_TEST_SUITE_P(
    Seeds, ModelTest,
    ::testing::Values(RunCase{1, 0u, 25'000, "Seed1ClockFrom0"},
                      RunCase{2, 0xFFFFFC17u, 25'000, "Seed2Clock1000BeforeTheWrap"},
                      RunCase{3, 0xFFFFFF69u, 25'000, "Seed3Clock150BeforeTheWrap"},
                      RunCase{4, 0x80000000u, 25'000, "Seed4ClockAt2To31"}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
