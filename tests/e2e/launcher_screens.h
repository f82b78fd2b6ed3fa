// What the end-to-end tests of the launcher and its patterns say of them: where the launcher's
// buttons are, and what a screen must show after each press.
#pragma once

#include <variant>

#include "pattern/types.h"

namespace e2e {

// A launcher button: its number, its centre in the launcher's content area (logical pixels) and
// how many Tab presses take the focus there from the first button.
struct Button {
  pattern::TPatternType number;
  int x, y;
  int tabs;
};
inline constexpr Button kClossHatch{pattern::ptClossHatch, 16 + 32, 16 + 32, 0};
inline constexpr Button kColorFill{pattern::ptColorFill, 16 + 32, 104 + 32, 1};
inline constexpr Button kGraduation{pattern::ptGraduation, 16 + 32, 192 + 32, 2};
inline constexpr Button kApproximation{pattern::ptApproximation, 16 + 32, 280 + 32, 3};

// What a screen must show: a pattern variant, a solid colour, or the launcher again.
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

}  // namespace e2e
