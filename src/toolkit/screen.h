// Which screen a full-screen window goes to, and that screen's size in device pixels.
#pragma once

#include <QSize>
#include <memory>

#include "toolkit/wayland.h"

class QScreen;

namespace toolkit {

// The screen of the active window; else the screen under the pointer; else the primary screen.
QScreen* ScreenForActiveWindow();

// Screens' sizes in device pixels, exact also when the scaled logical size was rounded.
class DeviceSizes {
 public:
  QSize Of(const QScreen& screen);

 private:
  std::unique_ptr<WaylandOutputs> wayland_;  // made at the first call, kept (see its header)
};

}  // namespace toolkit
