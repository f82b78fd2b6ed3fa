// The display area on real X screens one pixel wide, one pixel high, and 1 × 1 (Xvfb takes them
// all): every drawn pattern and the solid colours over the whole screen, pixel for pixel, reached
// through real presses on that one row or column.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "harness.h"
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

}  // namespace
