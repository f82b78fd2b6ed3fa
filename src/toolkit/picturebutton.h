// A picture button: a raised push button whose picture (its glyph) sits 2 pixels in from the
// top-left corner, just inside the frame, with no caption. The colour of the picture's lower-left
// pixel is its transparent colour: every pixel of exactly that colour shows the button face.
// Space or Enter presses the focused button; it is never a default button.
#pragma once

#include <QPixmap>
#include <QPushButton>

#include "toolkit/picture.h"  // where the form's pictures come from (its pixmap function)

namespace toolkit {

class PictureButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(QPixmap glyph READ glyph WRITE setGlyph)

 public:
  // Where the picture's top-left pixel lies: on the inner edge of the 2-pixel frame.
  static constexpr QPoint kGlyphOffset{2, 2};

  explicit PictureButton(QWidget* parent = nullptr);

  // The picture as given, and as drawn: masked once here, where its lower-left pixel's colour
  // becomes transparent.
  QPixmap glyph() const { return glyph_; }
  void setGlyph(const QPixmap& picture);

  QSize sizeHint() const override { return {65, 65}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPixmap glyph_;
  QPixmap masked_;
};

}  // namespace toolkit
