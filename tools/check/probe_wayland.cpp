#include "probe.h"

namespace check {

std::optional<Desktop> ProbeWayland(std::string* error) {
  *error = "the Wayland probe is not written yet";
  return std::nullopt;
}

}  // namespace check
