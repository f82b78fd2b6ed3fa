// A title bar of the program's own, for a fixed-size form on a Wayland compositor that leaves
// frames to the clients (weston, mutter, gnome-shell), where Qt's own frame would offer minimise
// and maximise too: the form's title and a close box, in the colours of the form's palette and the
// style's close icon, and a press on the bar that moves the window.
//
// The form becomes frameless and grows by the bar's height; what it holds moves down by as much,
// so that its own area keeps its size and its layout. A form with a layout (a message box) keeps
// the bar's room in its layout instead, and the bar follows the form's width.
#pragma once

#include <QWidget>

class QToolButton;

namespace toolkit {

class TitleBar final : public QWidget {
  Q_OBJECT

 public:
  // Puts a title bar on top of the form, a top-level widget not yet shown: of a fixed size, or
  // sized by its layout.
  explicit TitleBar(QWidget& form);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QToolButton* close_;  // a child of the bar
};

}  // namespace toolkit
