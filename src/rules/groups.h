// The pattern groups that the launcher offers, as data: the number that each button passes to the
// display area, the button and handler that pass it, and what the screen shows, first and after
// each left press, with the names by which the renderer knows each look. The display area's rules
// step through these cycles, the launchers bind their handlers by them, the renderer lists them,
// and the tests take what to expect from them. One more group is one more row here, its routines,
// its picture and its tests' cases.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pattern/types.h"

namespace pattern {
class Canvas;
}

namespace rules {

// What a whole screen shows: a drawn variant (one that has a routine) or a solid colour.
struct Look {
  pattern::TPatternType number;  // its pattern number; ptNone for a colour without one
  pattern::Color color;          // the solid colour; 0 for a drawn variant
  std::string_view name;         // the pattern number's name, or empty
  std::string_view alias;        // a short name of its own
  std::string_view description;
  bool Drawn() const;
  // Draws the look over the whole of a canvas of width × height pixels.
  void Draw(pattern::Canvas& canvas, std::int32_t width, std::int32_t height) const;
};

// How a left press steps through a group's cycle.
enum class Step {
  kNone,       // the one look stays
  kByColor,    // the background colour moves on; any colour outside the cycle stays
  kByVariant,  // the variant in view moves on
};

struct Group {
  pattern::TPatternType number;  // what the launcher's button passes to ShowPattern
  pattern::TPatternType first;   // the variant that ShowPattern(number) records, or ptNone
  std::string_view button;       // the launcher's picture button
  std::string_view handler;      // its click handler
  Step step;
  std::span<const Look> cycle;  // as ShowPattern(number) shows it, then after each left press
};

namespace detail {

using namespace pattern;

inline constexpr Look kClossHatch[] = {
    {ptClossHatch, 0, "ptClossHatch", "crosshatch",
     "black squares on a white grid, black margin, red frame"},
};
inline constexpr Look kColors[] = {
    {ptFillRed, clRed, "ptFillRed", "red", "the whole surface red (255, 0, 0)"},
    {ptFillGreen, clGreen, "ptFillGreen", "green", "the whole surface green (0, 128, 0)"},
    {ptFillBlue, clBlue, "ptFillBlue", "blue", "the whole surface blue (0, 0, 255)"},
    {ptNone, clWhite, "", "white", "the whole surface white"},
    {ptNone, clBlack, "", "black", "the whole surface black"},
};
inline constexpr Look kGraduations[] = {
    {ptGraduationHorzWhiteFirst, 0, "ptGraduationHorzWhiteFirst", "gradation-h-white",
     "256 grey columns, white at the left"},
    {ptGraduationHorzBlackFirst, 0, "ptGraduationHorzBlackFirst", "gradation-h-black",
     "256 grey columns, white at the right"},
    {ptGraduationVertWhiteFirst, 0, "ptGraduationVertWhiteFirst", "gradation-v-white",
     "256 grey rows, white at the top"},
    {ptGraduationVertBlackFirst, 0, "ptGraduationVertBlackFirst", "gradation-v-black",
     "256 grey rows, white at the bottom"},
};
inline constexpr Look kApproximations[] = {
    {ptApproximationWhite, 0, "ptApproximationWhite", "near-white",
     "near-white circle and square on white"},
    {ptApproximationBlack, 0, "ptApproximationBlack", "near-black",
     "near-black circle and square on black"},
};

}  // namespace detail

// In the launcher's order. The cross-hatch has no variant number of its own to record.
inline constexpr Group kGroups[] = {
    {pattern::ptClossHatch, pattern::ptNone, "bbtnClossHatch", "bbtnClossHatchClick", Step::kNone,
     detail::kClossHatch},
    {pattern::ptColorFill, pattern::ptFillRed, "bbtnColorFill", "bbtnColorFillClick",
     Step::kByColor, detail::kColors},
    {pattern::ptGraduation, pattern::ptGraduationHorzWhiteFirst, "bbtnGraduation",
     "bbtnGraduationClick", Step::kByVariant, detail::kGraduations},
    {pattern::ptApproximation, pattern::ptApproximationWhite, "bbtnApproximation",
     "bbtnApproximationClick", Step::kByVariant, detail::kApproximations},
};

// The group that pattern number n names, or null.
const Group* GroupOf(pattern::TPatternType n);
// The group whose launcher handler is `handler`, or null.
const Group* GroupHandledBy(std::string_view handler);

}  // namespace rules
