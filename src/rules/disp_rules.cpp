/*
 * Turns pattern numbers and mouse presses into calls on the view, and keeps the state that decides
 * what a press does next. ShowPattern resets the variant, then hides the image behind a solid
 * colour or has a routine draw; a left press later advances from there through lookup tables. The
 * time of the last accepted left press survives a new showing, so a press soon after one can still
 * be refused.
 */
#include "rules/disp_rules.h"

#include <array>
#include <utility>

namespace rules {

using namespace pattern;

namespace {

// Left presses on the solid colours, by the background colour; any other colour stays.
constexpr std::array<std::pair<pattern::Color, pattern::Color>, 5> kColorCycle{{
    {clRed, clGreen},
    {clGreen, clBlue},
    {clBlue, clWhite},
    {clWhite, clBlack},
    {clBlack, clRed},
}};

// Left presses on the gradations and the near colours, by the variant in view.
constexpr std::array<std::pair<TPatternType, TPatternType>, 4> kGraduationCycle{{
    {ptGraduationHorzWhiteFirst, ptGraduationHorzBlackFirst},
    {ptGraduationHorzBlackFirst, ptGraduationVertWhiteFirst},
    {ptGraduationVertWhiteFirst, ptGraduationVertBlackFirst},
    {ptGraduationVertBlackFirst, ptGraduationHorzWhiteFirst},
}};
constexpr std::array<std::pair<TPatternType, TPatternType>, 2> kApproximationCycle{{
    {ptApproximationWhite, ptApproximationBlack},
    {ptApproximationBlack, ptApproximationWhite},
}};

// A value missing from the table comes back unchanged, which NextVariant reads as no step to take.
template <typename T, std::size_t N>
T Next(const std::array<std::pair<T, T>, N>& cycle, T now) {
  for (const auto& [from, to] : cycle) {
    if (from == now) return to;
  }
  return now;
}

}  // namespace

std::string SurfaceFailureText(std::int32_t width, std::int32_t height) {
  return "Out of memory: a drawing surface of " + std::to_string(width) + " × " +
         std::to_string(height) + " pixels cannot be allocated";
}

TPatternType DispRules::DrawnBy(TPatternType n) {
  switch (n) {
    case ptGraduation:
      return ptGraduationHorzWhiteFirst;
    case ptApproximation:
      return ptApproximationWhite;
    default:
      // Solid colours have no routine and so give ptNone here.
      return RoutineFor(n) != nullptr ? n : ptNone;
  }
}

Showing DispRules::ShowingFor(TPatternType n) {
  // Tested before DrawnBy, which gives ptNone for these numbers too and would turn them into
  // kAsItIs.
  if (n >= ptColorFill && n <= ptFillBlue) return Showing::kColor;
  return DrawnBy(n) != ptNone ? Showing::kDrawing : Showing::kAsItIs;
}

bool DispRules::ShowPattern(TPatternType n) {
  view_.PrepareScreen(ShowingFor(n));
  FPatternType = n;
  FPattern = ptNone;
  view_.CoverScreen();
  FImageVisible = true;
  view_.SetImageVisible(true);
  switch (n) {
    case ptColorFill:
      // Stays ptFillRed while presses change the colour, because MouseDown steps this group by
      // FColor.
      FPattern = ptFillRed;
      ShowColor(clRed);
      break;
    case ptFillRed:
      ShowColor(clRed);
      break;
    case ptFillGreen:
      ShowColor(clGreen);
      break;
    case ptFillBlue:
      ShowColor(clBlue);
      break;
    default:
      if (const TPatternType v = DrawnBy(n); v != ptNone) {
        if (v != ptClossHatch) FPattern = v;  // the cross-hatch has no variant number
        Draw(v);
      }
      break;
  }
  view_.ShowWindow();
  return true;
}

// Only the two group numbers cycle. A variant shown under its own number, such as 8, leaves next
// equal to FPattern and gives ptNone.
TPatternType DispRules::NextVariant() const {
  TPatternType next = FPattern;
  if (FPatternType == ptGraduation) next = Next(kGraduationCycle, FPattern);
  if (FPatternType == ptApproximation) next = Next(kApproximationCycle, FPattern);
  return next != FPattern ? next : ptNone;
}

TPatternType DispRules::VariantInView() const {
  if (!FImageVisible) return ptNone;
  // ShowPattern leaves FPattern at ptNone for the cross-hatch, so it is recognised by its type.
  if (FPatternType == ptClossHatch) return ptClossHatch;
  return RoutineFor(FPattern) != nullptr ? FPattern : ptNone;
}

void DispRules::ShowColor(pattern::Color color) {
  FImageVisible = false;
  view_.SetImageVisible(false);
  SetColor(color);
}

void DispRules::SetColor(pattern::Color color) {
  FColor = color;
  view_.SetBackground(color);
}

void DispRules::Draw(TPatternType variant) {
  view_.Draw(RoutineFor(variant));
}

bool DispRules::ClickIntervalPassed() {
  const std::uint32_t now = clock_.Milliseconds();
  // With the last press at 2^32 − 100 and now = 100, d is 200, so the press is still refused.
  const std::uint32_t d = now - FLastClickTime;  // modulo 2^32: the clock wraps
  return d > kClickInterval;
}

// The right button is handled before the interval check, so it closes at any time, while a middle
// press must pass the check first.
void DispRules::MouseDown(Button button) {
  if (button == Button::kRight) {
    view_.Close();
    return;
  }
  if (!ClickIntervalPassed()) {
    sound_.Alert();
    return;
  }
  if (button == Button::kLeft) {
    if (FPatternType == ptColorFill) {
      SetColor(Next(kColorCycle, FColor));
    } else if (const TPatternType next = NextVariant(); next != ptNone) {
      FPattern = next;
      view_.DrawNow(RoutineFor(next));
    }
    // Recorded even when the press changed nothing, as on the cross-hatch, so a quick second press
    // sounds the alert there too.
    FLastClickTime = clock_.Milliseconds();  // read after the drawing has finished
    return;
  }
  view_.Close();
}

}  // namespace rules
