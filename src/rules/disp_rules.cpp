/*
 * Turns pattern numbers and presses into calls on the view by way of two lookups: what a number
 * shows first, and which look follows the current one in a group's cycle. ShowPattern leaves its
 * result in FPatternType, FPattern and FColor, and MouseDown and ScreenChanged work from those
 * fields. No cycle index is kept: a press finds its place again from the recorded variant or
 * colour.
 */
#include "rules/disp_rules.h"

#include <algorithm>
#include <iterator>

#include "rules/groups.h"

namespace rules {

using namespace pattern;

namespace {

// The look that the number stands for in a group's cycle, if any.
const Look* LookOf(TPatternType n) {
  // ptNone stands for no variant, so it must not match a look that carries ptNone as its number.
  if (n == ptNone) return nullptr;
  for (const Group& g : kGroups) {
    for (const Look& look : g.cycle) {
      if (look.number == n) return &look;
    }
  }
  return nullptr;
}

// What ShowPattern(n) shows: a group's first look, or the look of n itself.
const Look* FirstShownBy(TPatternType n) {
  if (const Group* g = GroupOf(n)) return &g->cycle.front();
  return LookOf(n);
}

// The look after the one that `same` picks out, wrapping; null when none does.
template <typename Same>
const Look* After(const Group& g, Same same) {
  const auto found = std::ranges::find_if(g.cycle, same);
  if (found == g.cycle.end()) return nullptr;
  return std::next(found) != g.cycle.end() ? &*std::next(found) : &g.cycle.front();
}

}  // namespace

std::string SurfaceFailureText(std::int32_t width, std::int32_t height) {
  return "Out of memory: a drawing surface of " + std::to_string(width) + " × " +
         std::to_string(height) + " pixels cannot be allocated";
}

TPatternType DispRules::DrawnBy(TPatternType n) {
  const Look* shown = FirstShownBy(n);
  return shown != nullptr && shown->Drawn() ? shown->number : ptNone;
}

Showing DispRules::ShowingFor(TPatternType n) {
  const Look* shown = FirstShownBy(n);
  if (shown == nullptr) return Showing::kAsItIs;
  return shown->Drawn() ? Showing::kDrawing : Showing::kColor;
}

bool DispRules::ShowPattern(TPatternType n) {
  const Showing showing = ShowingFor(n);
  // Runs before any field is assigned, so a throw here leaves the previous showing's state intact.
  FView.PrepareScreen(showing == Showing::kDrawing ||
                      (showing == Showing::kAsItIs && FView.HasSurface()));
  FPatternType = n;
  FPattern = ptNone;
  FView.CoverScreen();
  FImageVisible = true;
  FView.SetImageVisible(true);
  if (const Look* shown = FirstShownBy(n)) {
    const Group* group = GroupOf(n);
    if (shown->Drawn()) {
      // A group's first may be ptNone although a look is drawn; VariantInView then falls back on
      // the group's front look.
      FPattern = group != nullptr ? group->first : n;
      Draw(shown->number);
    } else {
      if (group != nullptr) FPattern = group->first;
      ShowColor(shown->color);
    }
  }
  FView.ShowWindow();
  return true;
}

void DispRules::ScreenChanged() {
  // Taken first because it decides whether a surface is needed at all; with a colour in view none
  // is asked for and nothing is redrawn.
  const TPatternType v = VariantInView();
  bool redraw = false;
  try {
    redraw = FView.RefitScreen(v != ptNone) && v != ptNone;
  } catch (...) {
    FView.Close();
    throw;
  }
  if (redraw) Draw(v);
  FView.CoverScreen();
  FView.ShowWindow();
}

TPatternType DispRules::NextVariant() const {
  const Group* group = GroupOf(FPatternType);
  if (group == nullptr || group->step != Step::kByVariant) return ptNone;
  const Look* next = After(*group, [&](const Look& look) { return look.number == FPattern; });
  // In a cycle of one look, After wraps to that same look; this counts as no next variant, so a
  // press does not redraw it.
  return next != nullptr && next->number != FPattern ? next->number : ptNone;
}

TPatternType DispRules::VariantInView() const {
  if (!FImageVisible) return ptNone;
  if (const Look* look = LookOf(FPattern); look != nullptr && look->Drawn()) return FPattern;
  // A group that records no variant of its own shows its one look.
  const Group* group = GroupOf(FPatternType);
  if (group != nullptr && group->first == ptNone && group->cycle.front().Drawn())
    return group->cycle.front().number;
  return ptNone;
}

void DispRules::ShowColor(pattern::Color color) {
  FImageVisible = false;
  FView.SetImageVisible(false);
  SetColor(color);
}

void DispRules::SetColor(pattern::Color color) {
  FColor = color;
  FView.SetBackground(color);
}

void DispRules::Draw(TPatternType variant) {
  FView.Draw(RoutineFor(variant));
}

bool DispRules::ClickIntervalPassed() {
  const std::uint32_t now = FClock.Milliseconds();
  // With the last press 100 ms before the wrap and now = 250, the unsigned difference is 350,
  // which passes; at now = 200 it is exactly 300 and is refused.
  const std::uint32_t d = now - FLastClickTime;  // modulo 2^32: the clock wraps
  return d > kClickInterval;
}

void DispRules::MouseDown(Button button) {
  if (button == Button::kRight) {
    FView.Close();
    return;
  }
  if (!ClickIntervalPassed()) {
    FSound.Alert();
    return;
  }
  if (button == Button::kLeft) {
    if (const Group* group = GroupOf(FPatternType); group && group->step == Step::kByColor) {
      const Look* next = After(*group, [&](const Look& look) { return look.color == FColor; });
      // A colour outside the cycle, such as one given through SetColor, has no successor and stays
      // as it is.
      SetColor(next != nullptr ? next->color : FColor);
    } else if (const TPatternType next = NextVariant(); next != ptNone) {
      FPattern = next;
      FView.DrawNow(RoutineFor(next));
    }
    // Recorded for every accepted left press, even one that changed nothing.
    FLastClickTime = FClock.Milliseconds();  // read after the drawing has finished
    return;
  }
  // Only a middle press that passed the interval check gets here.
  FView.Close();
}

}  // namespace rules
