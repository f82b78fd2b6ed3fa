// Drawing ahead on a real X server: while a gradation or near colour is in view, the display area
// has the variant a left press would show drawn into its backing store already, and a press only
// sends it. Nothing of that may reach the screen before its press: not through an expose, not
// through a press that is refused; and the first press after ShowPattern, before anything was
// drawn ahead, shows its variant as any other.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <thread>

#include "harness.h"
#include "pattern/types.h"

namespace {

using namespace e2e;

const char* const kTitle = "表示領域として使われます";
constexpr int kWidth = 1024, kHeight = 768;
constexpr unsigned long kMagenta = 0xFF00FF;

class AheadE2E : public testing::Test {
 protected:
  void Start(pattern::TPatternType n) {
    XServerOptions options;
    options.width = kWidth;
    options.height = kHeight;
    std::string error;
    x_ = XServer::Start(options, &error);
    ASSERT_TRUE(x_) << error;
    app_ = x_->Launch({SHOW_PATTERN_PATH, std::to_string(n)});
    ASSERT_NE(x_->WaitForWindow(kTitle), 0u) << app_.Output();
  }

  // The whole screen is variant v, or (v is ptNone) the colour c. The bound is for a machine so
  // loaded that a press takes seconds to show: the presses that follow must not be sent before
  // this one is on the screen, or they meet a program still busy with it and its 300 ms.
  void ExpectScreen(pattern::TPatternType v, pattern::Color c = 0) {
    long long bad = 0;
    EXPECT_TRUE(x_->WaitForScreen(
        v == pattern::ptNone ? Filled(c, kWidth, kHeight) : Rendered(v, kWidth, kHeight), 30s,
        &bad))
        << bad << " pixels differ from " << v << "\n"
        << app_.Output();
  }

  // A magenta window of another client over part of the pattern, taken away again: the part it
  // covered is exposed, and the display area answers once it is not magenta any more.
  void CoverAndUncover() {
    Display* d = x_->display();
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = kMagenta;
    const ::Window cover =
        XCreateWindow(d, DefaultRootWindow(d), 100, 80, 300, 200, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, cover);
    XSync(d, False);
    EXPECT_TRUE(WaitFor([&] { return (x_->GrabPixel(250, 180) & 0xFFFFFF) == kMagenta; }));
    XDestroyWindow(d, cover);
    XSync(d, False);
    EXPECT_TRUE(WaitFor([&] { return (x_->GrabPixel(250, 180) & 0xFFFFFF) != kMagenta; }));
  }

  // A left press past the 300 ms guard.
  void Accepted() {
    std::this_thread::sleep_for(350ms);
    x_->Press(kLeft, kWidth / 2, kHeight / 2);
  }

  std::unique_ptr<XServer> x_;
  Process app_;
};

// Exposed while the next variant is drawn ahead, the display area shows the one in view; so it
// does after a refused press, left or middle; then the next accepted press shows the next.
TEST_F(AheadE2E, NothingDrawnAheadReachesTheScreenBeforeItsPress) {
  Start(6);
  ExpectScreen(7);
  std::this_thread::sleep_for(200ms);  // time enough to draw ahead
  CoverAndUncover();
  ExpectScreen(7);
  Accepted();
  ExpectScreen(8);
  x_->Press(kLeft, kWidth / 2, kHeight / 2);  // within 300 ms: refused
  x_->Press(kMiddle, kWidth / 2, kHeight / 2);
  std::this_thread::sleep_for(200ms);
  ExpectScreen(8);
  CoverAndUncover();
  ExpectScreen(8);
  Accepted();
  ExpectScreen(9);
  EXPECT_TRUE(app_.Running()) << app_.Output();
}

// What the screen shows: a drawn variant, or (v is ptNone) a solid colour.
struct Look {
  pattern::TPatternType v;
  pattern::Color c = 0;
};

struct Group {
  pattern::TPatternType n;
  Look after[3];  // after one, two and three presses
};

void PrintTo(const Group& g, std::ostream* os) {
  *os << g.n;
}

class FirstPressE2E : public AheadE2E, public testing::WithParamInterface<Group> {};

// A press at once when the window has come up, before anything could be drawn ahead; then the
// presses that follow it.
TEST_P(FirstPressE2E, ShowsTheNextVariantOfItsGroup) {
  const Group& g = GetParam();
  Start(g.n);
  x_->Press(kLeft, kWidth / 2, kHeight / 2);
  ExpectScreen(g.after[0].v, g.after[0].c);
  for (const Look& look : {g.after[1], g.after[2]}) {
    Accepted();
    ExpectScreen(look.v, look.c);
  }
  EXPECT_TRUE(app_.Running()) << app_.Output();
}

INSTANTIATE_TEST_SUITE_P(Groups, FirstPressE2E,
                         testing::Values(Group{pattern::ptColorFill,
                                               {{pattern::ptNone, pattern::clGreen},
                                                {pattern::ptNone, pattern::clBlue},
                                                {pattern::ptNone, pattern::clWhite}}},
                                         Group{pattern::ptGraduation, {{8}, {9}, {10}}},
                                         Group{pattern::ptApproximation, {{13}, {12}, {13}}}),
                         [](const testing::TestParamInfo<Group>& info) {
                           return std::to_string(info.param.n);
                         });

}  // namespace
