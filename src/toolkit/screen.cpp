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
  // QScreen::size() * devicePixelRatio() can be a pixel off after rounding; the platform screen
  // keeps the real mode.
  return screen.handle()->geometry().size();
}

}  // namespace toolkit
