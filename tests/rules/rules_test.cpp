// The display area's rules, as the window sees them: what ShowPattern asks of the window and in
// which order, for every kind of number; a screen that cannot be prepared leaves everything as it
// was; and what a press asks. The cycles and the 300 ms rule over long runs: tests/model.
#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "pattern/pattern.h"
#include "rules/colors.h"
#include "rules/disp_rules.h"
#include "rules_fakes.h"

namespace {

using namespace pattern;
using rules::Button;

// Writes down every call as one word, the drawing by the routine's pattern number.
class RecordingView final : public rules::DispView, public rules::Sound {
 public:
  // The call is logged before the throw, so a failed preparation still leaves its word in calls
  // and a test can see that nothing came after it.
  void PrepareScreen(bool surface) override {
    calls.push_back(surface ? "prepare-surface" : "prepare");
    if (fail) throw std::bad_alloc();
  }
  // True only when a surface was asked for and resized is set. A refit without a surface therefore
  // answers false even with resized left at true, as in the Colour and Nothing rows below.
  bool RefitScreen(bool surface) override {
    calls.push_back(surface ? "refit-surface" : "refit");
    if (fail) throw std::bad_alloc();
    return surface && resized;
  }
  // Draw and DrawNow set the flag and nothing clears it, so one drawing affects how every later
  // ShowPattern on the same view prepares the screen.
  bool HasSurface() const override { return drawn; }
  void CoverScreen() override { calls.push_back("cover"); }
  void SetImageVisible(bool visible) override { calls.push_back(visible ? "image" : "no-image"); }
  void SetBackground(Color c) override { calls.push_back("color " + std::to_string(c)); }
  void Draw(Routine routine) override {
    calls.push_back("draw " + Number(routine));
    drawn = true;
  }
  void DrawNow(Routine routine) override {
    calls.push_back("draw-now " + Number(routine));
    drawn = true;
  }
  // Searches upwards, so a routine shared by several numbers is reported under the lowest. The
  // expected "draw 7" for number 6 thus also needs RoutineFor(6) to differ from RoutineFor(7). An
  // unknown routine gives "?", which matches no expected list.
  static std::string Number(Routine routine) {
    for (TPatternType v = 1; v <= 13; ++v)
      if (RoutineFor(v) == routine) return std::to_string(v);
    return "?";
  }
  void ShowWindow() override { calls.push_back("show"); }
  void Close() override { calls.push_back("close"); }
  void Alert() override { calls.push_back("alert"); }

  // One object serves as both view and sound, so alerts and window calls land in a single list and
  // their relative order can be checked.
  std::vector<std::string> calls;
  bool fail = false;
  bool drawn = false;   // a surface exists once something was drawn
  bool resized = true;  // a refit makes the surface anew
};

struct ShowCase {
  TPatternType n;
  std::vector<std::string> calls;
  TPatternType pattern;  // FPattern afterwards
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShowCase; failures then name the number shown.
void PrintTo(const ShowCase& c, std::ostream* os) {
  *os << "ShowPattern(" << c.n << ")";
}

class ShowPatternCalls : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ShowPatternCalls, InTheOrderOfItsSteps) {
  const ShowCase& c = GetParam();
  RecordingView view;
  FakeClock clock;
  rules::DispRules rules(view, clock, view);
  // True is expected even for numbers that name no pattern, such as 14, -1 or INT_MIN.
  EXPECT_TRUE(rules.ShowPattern(c.n));
  EXPECT_EQ(view.calls, c.calls);
  // PatternType() keeps the number exactly as given, while Pattern() holds the variant a cycle
  // starts from: after 6 they are 6 and 7.
  EXPECT_EQ(rules.PatternType(), c.n);
  EXPECT_EQ(rules.Pattern(), c.pattern);
}

// Built with the same std::to_string as SetBackground, so the words match whatever value the
// colour constant has.
const std::string kRed = "color " + std::to_string(clRed);
const std::string kGreen = "color " + std::to_string(clGreen);
const std::string kBlue = "color " + std::to_string(clBlue);

// Every row starts with a fresh view that has no surface, which is why 0 and the numbers out of
// range expect plain "prepare". The cycles 2, 6 and 11 start at 3, 7 and 12; the single colours 3
// to 5 leave 0. For a colour the image is first made visible, then hidden.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, ShowPatternCalls,
    ::testing::Values(ShowCase{0, {"prepare", "cover", "image", "show"}, 0},
                      ShowCase{1, {"prepare-surface", "cover", "image", "draw 1", "show"}, 0},
                      ShowCase{2, {"prepare", "cover", "image", "no-image", kRed, "show"}, 3},
                      ShowCase{3, {"prepare", "cover", "image", "no-image", kRed, "show"}, 0},
                      ShowCase{4, {"prepare", "cover", "image", "no-image", kGreen, "show"}, 0},
                      ShowCase{5, {"prepare", "cover", "image", "no-image", kBlue, "show"}, 0},
                      ShowCase{6, {"prepare-surface", "cover", "image", "draw 7", "show"}, 7},
                      ShowCase{7, {"prepare-surface", "cover", "image", "draw 7", "show"}, 7},
                      ShowCase{8, {"prepare-surface", "cover", "image", "draw 8", "show"}, 8},
                      ShowCase{9, {"prepare-surface", "cover", "image", "draw 9", "show"}, 9},
                      ShowCase{10, {"prepare-surface", "cover", "image", "draw 10", "show"}, 10},
                      ShowCase{11, {"prepare-surface", "cover", "image", "draw 12", "show"}, 12},
                      ShowCase{12, {"prepare-surface", "cover", "image", "draw 12", "show"}, 12},
                      ShowCase{13, {"prepare-surface", "cover", "image", "draw 13", "show"}, 13},
                      ShowCase{14, {"prepare", "cover", "image", "show"}, 0},
                      ShowCase{-1, {"prepare", "cover", "image", "show"}, 0},
                      ShowCase{INT_MIN, {"prepare", "cover", "image", "show"}, 0},
                      ShowCase{INT_MAX, {"prepare", "cover", "image", "show"}, 0}));

TEST(DispRules, ScreenThatCannotBePreparedChangesNothing) {
  RecordingView view;
  FakeClock clock;
  rules::DispRules rules(view, clock, view);
  rules.ShowPattern(ptColorFill);
  // More than 300 ms after the initial click time of 0, so the press counts.
  clock.now = 1000;
  rules.MouseDown(Button::kLeft);  // green, time recorded
  view.calls.clear();
  view.fail = true;
  EXPECT_THROW(rules.ShowPattern(ptGraduation), std::bad_alloc);
  EXPECT_EQ(view.calls, std::vector<std::string>{"prepare-surface"});
  EXPECT_EQ(rules.PatternType(), ptColorFill);
  // The press moved Color() on to green but left Pattern() at ptFillRed: the colour cycle advances
  // the colour, not the pattern, so both need checking.
  EXPECT_EQ(rules.Pattern(), ptFillRed);
  EXPECT_EQ(rules.Color(), clGreen);
  EXPECT_FALSE(rules.ImageVisible());
  EXPECT_EQ(rules.LastClickTime(), 1000u);
}

TEST(DispRules, PressesAsTheWindowSeesThem) {
  RecordingView view;
  FakeClock clock;
  rules::DispRules rules(view, clock, view);
  EXPECT_EQ(rules.Color(), rules::clBtnFace);
  rules.ShowPattern(ptGraduation);
  view.calls.clear();
  clock.now = 300;  // FLastClickTime starts at 0: still within the guard
  rules.MouseDown(Button::kLeft);
  rules.MouseDown(Button::kMiddle);
  clock.now = 301;
  // 301 - 0 exceeds 300, so this press is accepted: the variant goes from 7 to 8, drawn with
  // DrawNow rather than Draw, and 301 becomes the click time.
  rules.MouseDown(Button::kLeft);
  rules.MouseDown(Button::kMiddle);  // within 300 ms of the press just accepted
  // The right button closes at once, although the middle press at the same moment was refused with
  // an alert.
  rules.MouseDown(Button::kRight);
  clock.now = 602;
  // 602 - 301 = 301, just past the guard, so the middle button now closes.
  rules.MouseDown(Button::kMiddle);
  EXPECT_EQ(view.calls,
            (std::vector<std::string>{"alert", "alert", "draw-now 8", "alert", "close", "close"}));
  // Neither close recorded a time; only the accepted left press did.
  EXPECT_EQ(rules.LastClickTime(), 301u);
}

TEST(DispRules, VariantInViewIsWhatToDrawAgain) {
  RecordingView view;
  FakeClock clock;
  rules::DispRules rules(view, clock, view);
  EXPECT_EQ(rules.VariantInView(), ptNone);
  // Pairs of the number shown and the variant expected in view. They run in sequence on one
  // object, so a 0 after a drawn pattern also proves that the earlier variant is forgotten.
  const std::pair<TPatternType, TPatternType> cases[] = {{1, 1},   {2, 0},   {4, 0}, {6, 7}, {9, 9},
                                                         {11, 12}, {13, 13}, {0, 0}, {99, 0}};
  for (const auto& [n, inView] : cases) {
    rules.ShowPattern(n);
    EXPECT_EQ(rules.VariantInView(), inView) << "after ShowPattern(" << n << ")";
  }
}

// Once something has been drawn, a number that shows the surface as it is keeps the surface at the
// screen's size too; a colour never needs one.
TEST(DispRules, SurfaceAsItIsIsKeptAtTheScreensSize) {
  RecordingView view;
  FakeClock clock;
  rules::DispRules rules(view, clock, view);
  rules.ShowPattern(ptClossHatch);
  // The same numbers ask for plain "prepare" in the table above, where nothing had been drawn yet.
  for (const TPatternType n : {0, 14, -1}) {
    view.calls.clear();
    rules.ShowPattern(n);
    EXPECT_EQ(view.calls.front(), "prepare-surface") << "ShowPattern(" << n << ")";
  }
  view.calls.clear();
  rules.ShowPattern(ptFillBlue);
  EXPECT_EQ(view.calls.front(), "prepare");
}

struct RefitCase {
  // Also the suffix of the test's name, so it must be unique and made of letters and digits only.
  const char* name;
  TPatternType shown;  // what ShowPattern was given
  bool resized;        // whether the refit made the surface anew
  std::vector<std::string> calls;
};
void PrintTo(const RefitCase& c, std::ostream* os) {
  *os << c.name;
}

class ScreenChanged : public ::testing::TestWithParam<RefitCase> {};

TEST_P(ScreenChanged, CoversTheScreenAgainWithTheVariantInView) {
  const RefitCase& c = GetParam();
  RecordingView view;
  FakeClock clock;
  rules::DispRules rules(view, clock, view);
  rules.ShowPattern(c.shown);
  clock.now = 1000;
  // Moves a cycle one step on, so that the refit is checked against the current variant and not
  // the first: Gradation goes from 7 to 8 and expects "draw 8".
  rules.MouseDown(Button::kLeft);
  const TPatternType pattern = rules.Pattern();
  const Color color = rules.Color();
  view.calls.clear();
  view.resized = c.resized;
  rules.ScreenChanged();
  EXPECT_EQ(view.calls, c.calls);
  EXPECT_EQ(rules.Pattern(), pattern);
  EXPECT_EQ(rules.Color(), color);
  // Holds for every row, so a left press records its time even where there is nothing to cycle, as
  // after 0 or 1.
  EXPECT_EQ(rules.LastClickTime(), 1000u);
}

// Here the drawing comes before the cover, the reverse of ShowPattern. SameSize keeps its surface
// and so expects no drawing at all.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, ScreenChanged,
    ::testing::Values(
        RefitCase{"CrossHatch", 1, true, {"refit-surface", "draw 1", "cover", "show"}},
        RefitCase{"Gradation", 6, true, {"refit-surface", "draw 8", "cover", "show"}},
        RefitCase{"SameSize", 11, false, {"refit-surface", "cover", "show"}},
        RefitCase{"Colour", 2, true, {"refit", "cover", "show"}},
        RefitCase{"Nothing", 0, true, {"refit", "cover", "show"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DispRules, ScreenThatCannotBeRefittedClosesTheWindow) {
  RecordingView view;
  FakeClock clock;
  rules::DispRules rules(view, clock, view);
  rules.ShowPattern(ptApproximation);
  view.calls.clear();
  view.fail = true;
  // Unlike a failed ShowPattern, which leaves the window open, a failed refit closes it first and
  // then lets the exception through to the caller.
  EXPECT_THROW(rules.ScreenChanged(), std::bad_alloc);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"refit-surface", "close"}));
  EXPECT_EQ(rules.Pattern(), ptApproximationWhite);
}

}  // namespace
