#include "probe.h"

namespace check {

std::optional<Desktop> ProbeX11(std::string* error) {
  *error = "the X11 probe is not written yet";
  return std::nullopt;
}

}  // namespace check
