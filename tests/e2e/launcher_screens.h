// What the end-to-end tests of the launcher and its patterns say of them: where the launcher's
// buttons are (from the form's table), and what a screen must show after each press (from the
// groups' table of the rules).
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "forms/main_form.h"
#include "pattern/types.h"
#include "picture.h"
#include "process.h"
#include "rules/groups.h"

namespace e2e {

// A launcher button: the group it shows, where it is in the launcher's content area (logical
// pixels), and how many Tab presses take the focus there from the first button.
struct Button {
  std::string_view name;         // the form's component
  std::string_view picture;      // its picture's resource name
  pattern::TPatternType number;  // what it passes to ShowPattern
  Rect bounds;
  int x, y;  // its middle
  int tabs;
};

// As GoogleTest prints a button: by its name.
inline void PrintTo(const Button& b, std::ostream* os) {
  *os << b.name;
}

namespace detail {

constexpr const forms::Component& ComponentNamed(std::string_view name) {
  for (const forms::Component& c : forms::kMainForm.components)
    if (c.name == name) return c;
  throw "the form has no such component";
}

constexpr Button ButtonOf(const rules::Group& group) {
  const forms::Component& c = ComponentNamed(group.button);
  if (c.kind != forms::Kind::kPictureButton || c.parent != -1 || !c.tabStop)
    throw "a group's button is a picture button of the window's own, in the tab order";
  int tabs = 0;
  for (const forms::Component& other : forms::kMainForm.components)
    tabs += other.tabStop && other.tabOrder < c.tabOrder;
  const forms::Rect& b = c.bounds;
  return {c.name,
          c.picture,
          group.number,
          {b.left, b.top, b.width, b.height},
          b.left + b.width / 2,
          b.top + b.height / 2,
          tabs};
}

constexpr Button ButtonFor(pattern::TPatternType number) {
  for (const rules::Group& group : rules::kGroups)
    if (group.number == number) return ButtonOf(group);
  throw "no group has that number";
}

}  // namespace detail

// Every button, in the launcher's order of the groups.
inline constexpr auto kButtons = [] {
  std::array<Button, std::size(rules::kGroups)> buttons{};
  for (std::size_t i = 0; i < buttons.size(); ++i)
    buttons[i] = detail::ButtonOf(rules::kGroups[i]);
  return buttons;
}();
inline constexpr Button kClossHatch = detail::ButtonFor(pattern::ptClossHatch);
inline constexpr Button kColorFill = detail::ButtonFor(pattern::ptColorFill);
inline constexpr Button kGraduation = detail::ButtonFor(pattern::ptGraduation);
inline constexpr Button kApproximation = detail::ButtonFor(pattern::ptApproximation);

// Whether a table of rows that each have a `button` names every button once, in the order of
// kButtons: for a test's own table of what to do with each.
template <class Row, std::size_t N>
consteval bool EveryButtonInOrder(const Row (&rows)[N]) {
  if (N != kButtons.size()) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (rows[i].button.number != kButtons[i].number) return false;
  return true;
}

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

// The screen of a look of the rules: its variant when the engine draws it, else its colour.
Screen ScreenOf(const rules::Look& look);
// What the button's pattern shows: first, then after each left press, once round its group's
// cycle (as many screens as the cycle has looks).
std::vector<Screen> Cycle(const Button& b);
// The screen right after the button's press.
Screen First(const Button& b);
// The screen after each of `presses` on the button's pattern: a left press shows the next of its
// cycle, round to the first; a right or middle press brings the launcher back and is the last.
std::vector<Step> Steps(const Button& b, std::initializer_list<unsigned> presses);
std::vector<Step> Steps(const Button& b, const std::vector<unsigned>& presses);
// Left presses once round the button's cycle, back to its first screen, then `closer`.
std::vector<unsigned> RoundTheCycle(const Button& b, unsigned closer);

// The whole width × height screen as a pattern's screen shows it; an empty picture (which matches
// no screen) for the launcher, which is not the engine's to draw.
Image Picture(const Screen& s, int width, int height);

// Whether every button shows its picture at (2, 2) in the launcher's client area as the screen
// shows it, its transparent colour showing the face (the window's background colour); the
// mismatching pixels of each, in the order of kButtons, go to *mismatches. res_dir: the directory
// of the committed pictures.
bool PicturesShown(const Image& client, const std::string& res_dir,
                   std::vector<long long>* mismatches);

}  // namespace e2e
