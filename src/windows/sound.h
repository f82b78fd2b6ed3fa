// The alert sound of the Windows front end, as the display area's rules sound it (rules::Sound):
// the system's default alert, MessageBeep(0).
#pragma once

#include "rules/disp_rules.h"

namespace windows {

class SystemSound final : public rules::Sound {
 public:
  void Alert() override;
};

}  // namespace windows
