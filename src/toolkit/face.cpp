#include "toolkit/face.h"

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>
#include <utility>

namespace toolkit {

namespace {

QString InstalledFace(const QStringList& faces) {
  const QStringList installed = QFontDatabase::families();
  for (const QString& face : faces)
    if (installed.contains(face, Qt::CaseInsensitive)) return face;
  return faces.value(0);
}

class FaceChoice final : public QObject {
 public:
  FaceChoice(QWidget& form, QStringList faces)
      : QObject(&form), form_(form), faces_(std::move(faces)) {
    form.installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    // The request to repaint, which comes before each drawing of the form's window, its first
    // included.
    if (event->type() != QEvent::UpdateRequest) return false;
    form_.removeEventFilter(this);
    const QStringList face{InstalledFace(faces_)};
    Narrow(form_, face);
    for (QWidget* component : form_.findChildren<QWidget*>())
      Narrow(*component, face);
    deleteLater();
    return false;
  }

 private:
  // Only fonts set on the widget itself: the others are its parent's and follow it.
  void Narrow(QWidget& widget, const QStringList& face) const {
    if (!widget.testAttribute(Qt::WA_SetFont) || widget.font().families() != faces_) return;
    QFont font = widget.font();
    font.setFamilies(face);
    widget.setFont(font);
  }

  QWidget& form_;
  const QStringList faces_;
};

}  // namespace

void UseInstalledFace(QWidget& form, QStringList faces) {
  new FaceChoice(form, std::move(faces));
}

}  // namespace toolkit
