#include "toolkit/screen.h"

#include <qpa/qplatformscreen.h>
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QWidget>

namespace toolkit {

QScreen* ScreenForActiveWindow() {
  if (const QWidget* active = QApplication::activeWindow()) {
    if (QScreen* s = active->screen()) return s;
  }
  if (QScreen* s = QGuiApplication::screenAt(QCursor::pos())) return s;
  return QGuiApplication::primaryScreen();
}

QSize DeviceSize(const QScreen& screen) {
  // QScreen::size() * devicePixelRatio() can be a pixel off after rounding, so the platform
  // screen's own size is taken instead. Its unit is the platform's: on X11 the device pixel itself
  // (ratio 1), on Wayland the compositor's logical pixel, which the output's integer buffer scale
  // turns into device pixels.
  const QPlatformScreen& platform = *screen.handle();
  return platform.geometry().size() * platform.devicePixelRatio();
}

}  // namespace toolkit
