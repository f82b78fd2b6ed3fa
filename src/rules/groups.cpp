/*
 * Paints a look by its routine, or as a solid fill where none exists, and searches kGroups for a
 * row.
 */
#include "rules/groups.h"

#include <algorithm>

#include "pattern/canvas.h"
#include "pattern/routines.h"

namespace rules {

bool Look::Drawn() const {
  return pattern::RoutineFor(number) != nullptr;
}

void Look::Draw(pattern::Canvas& canvas, std::int32_t width, std::int32_t height) const {
  if (const pattern::Routine routine = pattern::RoutineFor(number)) {
    routine(canvas, width, height);
    return;
  }
  // A drawn variant has returned above, so its 0 is never painted.
  canvas.SetBrushColor(color);
  canvas.FillRect(0, 0, width, height);
}

const Group* GroupOf(pattern::TPatternType n) {
  // Compares the group's own number, not the variants in its cycle.
  const auto* found = std::ranges::find(kGroups, n, &Group::number);
  return found != std::end(kGroups) ? found : nullptr;
}

const Group* GroupHandledBy(std::string_view handler) {
  const auto* found = std::ranges::find(kGroups, handler, &Group::handler);
  // Points into the constant table, so the caller never frees it.
  return found != std::end(kGroups) ? found : nullptr;
}

}  // namespace rules
