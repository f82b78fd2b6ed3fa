#include "toolkit/titlebar.h"

#include <qpa/qwindowsysteminterface.h>

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

namespace toolkit {

namespace {

// Around the title and the close box, in logical pixels.
constexpr int kPadding = 6;

// The desktop's font, not the form's own.
QFont TitleFont() {
  QFont font = QApplication::font();
  font.setBold(true);
  return font;
}

}  // namespace

TitleBar::TitleBar(QWidget& form) : QWidget(&form), close_(new QToolButton(this)) {
  // What the form holds so far moves down; the bar, one of them already, stays.
  const QList<QWidget*> held = form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  const int height = std::max(QFontMetrics(TitleFont()).height(), icon) + 2 * kPadding + 4;

  close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
  close_->setIconSize(QSize(icon, icon));
  close_->setAutoRaise(true);
  close_->setFocusPolicy(Qt::NoFocus);  // the keyboard stays with the form's own controls
  connect(close_, &QToolButton::clicked, &form, &QWidget::close);
  // Alone: with the frame's hints beside it Qt keeps its own frame.
  form.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

  if (QLayout* layout = form.layout()) {
    // A form laid out (a message box) leaves the bar's room above what it holds and takes the size
    // its layout asks for; the bar follows its width.
    QMargins margins = layout->contentsMargins();
    margins.setTop(margins.top() + height);
    layout->setContentsMargins(margins);
    resize(form.width(), height);
    form.installEventFilter(this);
    return;
  }
  for (QWidget* w : held) {
    if (w != this) w->move(w->pos() + QPoint(0, height));
  }
  resize(form.width(), height);
  form.setFixedSize(form.width(), form.height() + height);
}

void TitleBar::resizeEvent(QResizeEvent*) {
  close_->setGeometry(width() - height() + 2, 2, height() - 4, height() - 4);
}

bool TitleBar::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Resize) resize(parentWidget()->width(), height());
  return false;
}

bool TitleBar::event(QEvent* event) {
  if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ActivationChange)
    update();
  return QWidget::event(event);
}

void TitleBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& p = palette();
  painter.fillRect(rect(), p.color(QPalette::Window).darker(108));
  painter.setPen(p.color(QPalette::Mid));
  painter.drawLine(0, height() - 1, width() - 1, height() - 1);
  painter.setFont(TitleFont());
  painter.setPen(
      p.color(isActiveWindow() ? QPalette::Active : QPalette::Inactive, QPalette::WindowText));
  // Centred on the bar, clear of the close box.
  const int side = width() - close_->geometry().left();
  const QRect text = rect().adjusted(side, 0, -side, 0);
  painter.drawText(
      text, Qt::AlignCenter,
      painter.fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight, text.width()));
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
  // The compositor moves the window: a client cannot place itself on Wayland.
  QWindow* window = this->window()->windowHandle();
  if (event->button() != Qt::LeftButton || window == nullptr || !window->startSystemMove()) return;
  // The compositor takes the rest of the press, its release included, which Qt 6.4 then never
  // hears of: it would hold the button down and give the next press to this bar again (another
  // move, not a click where it lands). The release is told here instead.
  QWindowSystemInterface::handleMouseEvent(window, mapTo(this->window(), event->position()),
                                           event->globalPosition(), Qt::NoButton, Qt::LeftButton,
                                           QEvent::MouseButtonRelease);
}

}  // namespace toolkit
