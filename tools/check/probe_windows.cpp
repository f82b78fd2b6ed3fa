#include "probe.h"

namespace check {

std::optional<Desktop> ProbeWindows(std::string* error) {
  *error = "the Windows probe is not written yet";
  return std::nullopt;
}

}  // namespace check
