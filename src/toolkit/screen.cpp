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

QSize DeviceSizes::Of(const QScreen& screen) {
  // On Wayland only the output's mode is the device size: Qt's geometry there is the compositor's
  // logical one, in a unit that differs from compositor to compositor.
  if (!wayland_) wayland_ = std::make_unique<WaylandOutputs>();
  if (const std::optional<QSize> mode = wayland_->Mode(screen)) return *mode;
  // QScreen::size() * devicePixelRatio() can be a pixel off after rounding, so the platform
  // screen's own size is taken instead: on X11 the device pixel itself (ratio 1).
  const QPlatformScreen& platform = *screen.handle();
  return platform.geometry().size() * platform.devicePixelRatio();
}

}  // namespace toolkit
