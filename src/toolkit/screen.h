// Which screen a full-screen window goes to, and that screen's size in device pixels.
#pragma once

#include <QSize>

class QScreen;

namespace toolkit {

// The screen of the active window; else the screen under the pointer; else the primary screen.
QScreen* ScreenForActiveWindow();

// The screen's size in device pixels, exact also when the scaled logical size was rounded.
QSize DeviceSize(const QScreen& screen);

}  // namespace toolkit
