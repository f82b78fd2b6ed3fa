#include "toolkit/picturebutton.h"

#include <QBitmap>
#include <QImage>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace toolkit {

PictureButton::PictureButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
}

void PictureButton::setGlyph(const QPixmap& picture) {
  glyph_ = picture;
  masked_ = picture;
  if (picture.isNull()) return;
  const QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb transparent = image.pixel(0, image.height() - 1);
  masked_.setMask(QBitmap::fromImage(image.createMaskFromColor(transparent, Qt::MaskInColor)));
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
