// The yardsticks for the start-up benchmark: the least a Qt Widgets program does to open a window
// of the launcher's size, empty; or, given "label", holding the launcher's first label, its text
// in its face at its size, where the launcher has it: no window that shows the launcher's texts
// can be drawn sooner.
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QWidget>
#include <string_view>

#include "forms/main_form.h"

namespace {

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A window that draws itself again as it becomes active or inactive, as the launcher does (its
// title bar shows it). sway shows a window once the client has drawn a frame after sway's first
// configure of its size and state, which comes with the activation; a window that only
// acknowledges it, as Qt does for a window whose look does not change, is shown when sway stops
// waiting (200 ms by default), not when it is drawn.
class Window : public QWidget {
 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) update();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool with_label = argc > 1 && std::string_view(argv[1]) == "label";
  const forms::Form& form = forms::kMainForm;
  Window window;
  window.setWindowTitle(with_label ? QStringLiteral("label") : QStringLiteral("minimal"));
  window.setFixedSize(form.bounds.width, form.bounds.height);  // as the launcher, never tiled
  QLabel label;
  if (with_label) {
    const forms::Component& first = form.components.front();
    // The first of the launcher's faces that is installed, the one the launcher draws with.
    const QStringList installed = QFontDatabase::families();
    QString face;
    for (const std::string_view name : forms::kFaces) {
      if (installed.contains(Utf8(name), Qt::CaseInsensitive)) {
        face = Utf8(name);
        break;
      }
    }
    QFont font(face);
    font.setPixelSize(-first.font.height);
    label.setParent(&window);
    label.setFont(font);
    label.setTextFormat(Qt::PlainText);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setWordWrap(true);
    label.setText(Utf8(first.caption));
    label.setGeometry(first.bounds.left, first.bounds.top, first.bounds.width, first.bounds.height);
  }
  window.show();
  return app.exec();
}
