#include "probe.h"

namespace check {

void ReadBack(Desktop& desktop) {
  for (Monitor& m : desktop.monitors)
    m.readback_unknown = "the read-back is not written yet";
}

}  // namespace check
