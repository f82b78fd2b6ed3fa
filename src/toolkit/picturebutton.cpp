#include "toolkit/picturebutton.h"

#include <QImage>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <utility>

namespace toolkit {

PictureButton::PictureButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
}

void PictureButton::setGlyph(const QPixmap& picture) {
  glyph_ = picture;
  masked_ = picture;
  if (picture.isNull()) return;
  QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb transparent = image.pixel(0, image.height() - 1);
  // Opaque RGB32 pixels are ARGB32 ones; those of the transparent colour lose their alpha. (What
  // a mask would give, without the two conversions that setting one costs.)
  image.reinterpretAsFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::replace(row, row + image.width(), transparent, QRgb{0});
  }
  masked_ = QPixmap::fromImage(std::move(image));
  update();
}

void PictureButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  p.drawControl(QStyle::CE_PushButtonBevel, option);
  if (!masked_.isNull()) {
    QPoint at = kGlyphOffset;
    if (isDown() || isChecked())
      at += QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                   style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    // The transparent pixels show the flat button face, as the window's background does.
    p.fillRect(QRect(at, masked_.size()), option.palette.button());
    p.drawPixmap(at, masked_);
  }
  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
  // A push button outside a dialog ignores Enter; here it presses the button like Space.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (!event->isAutoRepeat()) click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace toolkit
