// The image component: shows a drawing surface unscaled, one surface pixel on one device pixel,
// from its top-left corner, and hands its mouse presses on as MouseDown.
//
// The surface comes into being with SetPictureSize and is drawn through Canvas(); Changed() asks
// for a repaint from the surface's own content. Where the surface does not reach, or while there
// is none, the image shows its palette's window colour (the form's background).
#pragma once

#include <QWidget>
#include <optional>

#include "pattern/pattern.h"

namespace toolkit {

class Image : public QWidget {
  Q_OBJECT

 public:
  explicit Image(QWidget* parent = nullptr);
  ~Image() override;

  bool HasPicture() const { return surface_.has_value(); }
  // The surface, or nullptr before the first SetPictureSize.
  const pattern::Surface* Picture() const { return surface_ ? &*surface_ : nullptr; }

  // Makes the surface anew at width × height device pixels (black) unless it already has that
  // size. Throws toolkit::Exception, with everything left as it was, when the pixels cannot be had.
  void SetPictureSize(QSize device_size);

  // The canvas over the surface; only while HasPicture().
  pattern::Canvas& Canvas() { return *canvas_; }
  // The surface was drawn on: repaint it.
  void Changed() { update(); }

 signals:
  // A press of the left, right or middle button, at (x, y) in the image's coordinates.
  void MouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                 int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::optional<pattern::Surface> surface_;
  std::optional<pattern::Canvas> canvas_;
};

// Whether a press of this button is a mouse-down of the toolkit (left, right or middle).
bool IsMouseDownButton(Qt::MouseButton button);

}  // namespace toolkit
