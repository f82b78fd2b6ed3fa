// The yardsticks for the start-up benchmark: the least a Qt Widgets program does to open a window
// of the launcher's size, empty; or, given "label", holding the launcher's first label, its text
// in its face at its size, where the launcher has it: no window that shows the launcher's texts
// can be drawn sooner; or, given "labels", holding every label of the launcher so, each where
// the launcher has it (those of the warning box where they are on the window), in plain labels:
// what drawing the launcher's texts costs, without its buttons, box or pictures.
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
  const std::string_view kind = argc > 1 ? std::string_view(argv[1]) : std::string_view();
  const forms::Form& form = forms::kMainForm;
  Window window;
  window.setWindowTitle(kind.empty() ? QStringLiteral("minimal") : Utf8(kind));
  window.setFixedSize(form.bounds.width, form.bounds.height);  // as the launcher, never tiled
  if (kind == "label" || kind == "labels") {
    // The first of the launcher's faces that is installed, the one the launcher draws with.
    const QStringList installed = QFontDatabase::families();
    QString face;
    for (const std::string_view name : forms::kFaces) {
      if (installed.contains(Utf8(name), Qt::CaseInsensitive)) {
        face = Utf8(name);
        break;
      }
    }
    for (const forms::Component& component : form.components) {
      if (component.kind != forms::Kind::kLabel) continue;
      forms::Rect at = component.bounds;
      for (int p = component.parent; p >= 0; p = form.components[p].parent) {
        at.left += form.components[p].bounds.left;
        at.top += form.components[p].bounds.top;
      }
      QFont font(face);
      font.setPixelSize(-component.font.height);
      font.setBold(component.font.bold);
      auto* label = new QLabel(&window);
      label->setFont(font);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(true);
      label->setText(Utf8(component.caption));
      label->setGeometry(at.left, at.top, at.width, at.height);
      if (kind == "label") break;
    }
  }
  window.show();
  return app.exec();
}
