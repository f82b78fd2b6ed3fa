// The yardstick for the start-up benchmark: the least a Qt Widgets program does to open a window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("minimal"));
  window.resize(592, 373);
  window.show();
  return app.exec();
}
