// The alert sound, played when a press comes too soon.
#pragma once

#include <memory>

#include "rules/disp_rules.h"

namespace toolkit {

using Sound = rules::Sound;

// The system's alert: the desktop's "bell-window-system" event sound when libcanberra is built in
// and can play it, else the window system's bell.
class SystemSound final : public Sound {
 public:
  SystemSound();
  ~SystemSound() override;
  void Alert() override;

 private:
  struct Player;
  std::unique_ptr<Player> player_;
};

}  // namespace toolkit
