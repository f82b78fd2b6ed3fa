// The alert sound, played when a press comes too soon.
#pragma once

#include <memory>

namespace toolkit {

class Sound {
 public:
  virtual ~Sound() = default;
  virtual void Alert() = 0;
};

// The system's alert: MessageBeep(0) on Windows; elsewhere the desktop's "bell-window-system"
// event sound when libcanberra is built in and can play it, else the window system's bell.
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
