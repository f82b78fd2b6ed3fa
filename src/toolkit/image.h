// The image component: shows a drawing surface unscaled, one surface pixel on one device pixel,
// from its top-left corner, and hands its mouse presses on as MouseDown.
//
// The surface comes into being with SetPictureSize and is drawn with Draw(routine). Where the
// surface does not reach, or while there is none, the image shows its palette's window colour (the
// form's background).
//
// A screen-sized frame costs a pass over memory for every time it is written or copied, so a
// drawing takes the shortest way to the screen. The paint runs the routine straight into the
// window's backing store, the buffer that goes to the screen, instead of copying the surface
// there; the surface's own pixels are drawn when something needs them (Picture(), or a paint that
// cannot take the short way: a part of the image, another device). Where the platform copies the
// backing store to the screen (X11), the drawing that is likely to come next (Prepare) is drawn
// into the backing store ahead, once the frame in view has gone to the screen, and DrawNow of it
// only sends it; anything that could show the backing store meanwhile (a paint, an expose, a
// change of size or of the drawing) puts the frame in view back first. Where the window's own
// buffer cannot show the surface 1:1 (Wayland at a fractional scale, or a mode that the scale does
// not divide), the picture goes to the screen on a surface of its own over the window instead.
#pragma once

#include <QSize>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "pattern/pattern.h"
#include "toolkit/wayland.h"

class QImage;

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
  // The same, and the new picture is on its way to the screen when this returns (if shown).
  void DrawNow(pattern::Routine routine);
  // routine is likely to be drawn next: drawn ahead where that pays (see above).
  void Prepare(pattern::Routine routine);

 signals:
  // A press of the left, right or middle button, at (x, y) in the image's coordinates.
  void MouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                 int y);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The window's backing store as an image that routines can draw on, with one surface pixel on
  // one device pixel from its (0, 0), the surface lying within the image's part of it; nullptr
  // when it is not such an image. device: what a painter paints on, or nullptr outside a paint.
  QImage* StraightTarget(const QPaintDevice* device) const;
  // Runs routine over the whole target, at the surface's size.
  void DrawStraight(QImage& target, pattern::Routine routine) const;
  // Draws the surface's pixels if they are yet to be drawn.
  void BringUpToDate() const;
  // Draws prepared_ into the backing store, if it can be and the frame in view is there.
  void DrawAhead();
  // The backing store is to show the frame in view again (a repaint of the whole image).
  void Withdraw();
  // Shows the picture on the surface of its own where that is needed; true when it did.
  bool ShowOnOwnSurface();

  // Logically const: the surface's pixels are its routine's picture whether drawn yet or not.
  mutable std::optional<pattern::Surface> surface_;
  pattern::Routine routine_ = nullptr;   // what the surface holds, if a routine's picture
  mutable bool stale_ = false;           // its pixels are still to be drawn
  bool in_store_ = false;                // the backing store holds routine_'s picture, all of it
  pattern::Routine prepared_ = nullptr;  // to be drawn ahead
  pattern::Routine ahead_ = nullptr;     // drawn ahead: in the backing store instead of routine_'s
  QTimer ahead_timer_;                   // DrawAhead once the event loop is idle
  QWindow* watched_ = nullptr;           // the window whose exposes are watched
  WaylandPicture own_surface_;           // where the window's buffer cannot show the surface 1:1
};

// Whether a press of this button is a mouse-down of the toolkit (left, right or middle).
bool IsMouseDownButton(Qt::MouseButton button);

}  // namespace toolkit
