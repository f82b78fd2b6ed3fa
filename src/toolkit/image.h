// The image component: shows a drawing surface unscaled, one surface pixel on one device pixel,
// from its top-left corner, and hands its mouse presses on as MouseDown.
//
// The surface comes into being with SetPictureSize and is drawn with Draw(routine). Where the
// surface does not reach, or while there is none, the image shows its palette's window colour (the
// form's background).
//
// A screen-sized frame costs a pass over memory for every time it is written or copied, so a
// drawing takes the shortest way to the screen: the paint runs the routine straight into the
// window's backing store, the buffer that goes to the screen, instead of copying the surface there.
// The surface's own pixels are drawn when something needs them: Picture(), or a paint that cannot
// take the short way (a part of the image, another device).
#pragma once

#include <QSize>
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
  const pattern::Surface* Picture() const;
  // The surface's size in device pixels; empty before the first SetPictureSize.
  QSize PictureSize() const;

  // Makes the surface anew at width × height device pixels (black) unless it already has that
  // size. Throws toolkit::Exception, with everything left as it was, when the pixels cannot be had.
  void SetPictureSize(QSize device_size);

  // The surface takes what routine draws on it at its size, and the image is to be repainted.
  // Only while HasPicture().
  void Draw(pattern::Routine routine);

 signals:
  // A press of the left, right or middle button, at (x, y) in the image's coordinates.
  void MouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                 int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // Runs the surface's routine straight into the window's backing store, when that is what the
  // painter paints on and the paint covers the whole image; false when it cannot.
  bool PaintStraight(QPainter& painter, const QRegion& region);
  // Draws the surface's pixels if they are yet to be drawn.
  void BringUpToDate() const;

  // Logically const: the surface's pixels are its routine's picture whether drawn yet or not.
  mutable std::optional<pattern::Surface> surface_;
  pattern::Routine routine_ = nullptr;  // what the surface holds, if a routine's picture
  mutable bool stale_ = false;          // its pixels are still to be drawn
};

// Whether a press of this button is a mouse-down of the toolkit (left, right or middle).
bool IsMouseDownButton(Qt::MouseButton button);

}  // namespace toolkit
