// The display area on its own, for the end-to-end tests: shows pattern number argv[1] and then
// lives on (hidden or shown) until it is killed, so that tests can press on it and read the
// screen. Writes "shown <n>" and "hidden" lines as it goes.
#include <QApplication>
#include <QEvent>
#include <cstdio>
#include <cstdlib>

#include "Disp.h"

namespace {

class HideWatcher : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) {
      std::printf("hidden\n");
      std::fflush(stdout);
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s pattern-number\n", argv[0]);
    return 2;
  }
  TfrmDispArea area;
  frmDispArea = &area;
  HideWatcher watcher;
  area.installEventFilter(&watcher);
  QObject::connect(&area, &TfrmDispArea::PatternShown, [](pattern::TPatternType n) {
    std::printf("shown %d\n", n);
    std::fflush(stdout);
  });
  area.ShowPattern(std::atoi(argv[1]));
  return app.exec();
}
