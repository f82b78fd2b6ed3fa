#include "rules/groups.h"

#include <algorithm>

#include "pattern/routines.h"

namespace rules {

bool Look::Drawn() const {
  return pattern::RoutineFor(number) != nullptr;
}

const Group* GroupOf(pattern::TPatternType n) {
  const auto* found = std::ranges::find(kGroups, n, &Group::number);
  return found != std::end(kGroups) ? found : nullptr;
}

const Group* GroupHandledBy(std::string_view handler) {
  const auto* found = std::ranges::find(kGroups, handler, &Group::handler);
  return found != std::end(kGroups) ? found : nullptr;
}

}  // namespace rules
