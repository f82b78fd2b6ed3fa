#include "toolkit/image.h"

#include <QBackingStore>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <new>
#include <string>

#include "toolkit/exception.h"

namespace toolkit {

Image::Image(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted by paintEvent, so Qt need not fill the background first: that would be
  // a second full write of the frame on every switch.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

Image::~Image() = default;

const pattern::Surface* Image::Picture() const {
  BringUpToDate();
  return surface_ ? &*surface_ : nullptr;
}

QSize Image::PictureSize() const {
  return surface_ ? QSize(surface_->Width(), surface_->Height()) : QSize();
}

void Image::SetPictureSize(QSize device_size) {
  if (surface_ && surface_->Width() == device_size.width() &&
      surface_->Height() == device_size.height()) {
    return;
  }
  try {
    pattern::Surface fresh(device_size.width(), device_size.height());
    surface_ = std::move(fresh);
    routine_ = nullptr;
    stale_ = false;
  } catch (const std::bad_alloc&) {
    throw Exception("Out of memory: a drawing surface of " + std::to_string(device_size.width()) +
                    " × " + std::to_string(device_size.height()) + " pixels cannot be allocated");
  }
  update();
}

void Image::Draw(pattern::Routine routine) {
  routine_ = routine;
  stale_ = true;
  update();
}

void Image::BringUpToDate() const {
  if (!stale_) return;
  pattern::Canvas canvas(*surface_);
  routine_(canvas, surface_->Width(), surface_->Height());
  stale_ = false;
}

void Image::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  QRegion uncovered = event->region();
  if (surface_) {
    const qreal ratio = devicePixelRatioF();
    // The region wholly covered by surface pixels, in whole logical pixels.
    uncovered -= QRect(0, 0, static_cast<int>(std::floor(surface_->Width() / ratio)),
                       static_cast<int>(std::floor(surface_->Height() / ratio)));
  }
  for (const QRect& r : uncovered)
    painter.fillRect(r, palette().window());
  if (!surface_ || surface_->PixelCount() == 0) return;
  if (routine_ && PaintStraight(painter, event->region())) return;
  BringUpToDate();
  // A view of the surface's rows, no copy (writable data, so setting the ratio does not detach);
  // RGB32 is also the window's own format, so the paint is a plain blit. At the device pixel
  // ratio one surface pixel lands on one device pixel.
  QImage view(reinterpret_cast<uchar*>(surface_->Row(0)), surface_->Width(), surface_->Height(),
              static_cast<qsizetype>(surface_->Stride()), QImage::Format_RGB32);
  view.setDevicePixelRatio(devicePixelRatioF());
  painter.drawImage(QPointF(0, 0), view);
}

bool Image::PaintStraight(QPainter& painter, const QRegion& region) {
  // The painter must paint on the window's backing store, an image of 32-bit pixels in rows as
  // packed as the surface's, whose pixel (0, 0) is the image's top-left device pixel.
  QBackingStore* store = backingStore();
  QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
  if (!store || device != store->paintDevice() || device->devType() != QInternal::Image) {
    return false;
  }
  const auto* target = static_cast<const QImage*>(device);
  const QImage::Format format = target->format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
      format != QImage::Format_ARGB32_Premultiplied) {
    return false;
  }
  if (target->bytesPerLine() != static_cast<qsizetype>(target->width()) * 4 ||
      mapTo(window(), QPoint(0, 0)) != QPoint(0, 0)) {
    return false;
  }
  // Every pixel the routine draws must be one that this paint repaints: the paint covers the
  // whole image, and the surface lies within it.
  const qreal ratio = devicePixelRatioF();
  const QSize footprint(static_cast<int>(std::ceil(surface_->Width() / ratio)),
                        static_cast<int>(std::ceil(surface_->Height() / ratio)));
  if (!(QRegion(rect()) - region).isEmpty() || footprint.width() > width() ||
      footprint.height() > height() || surface_->Width() > target->width() ||
      surface_->Height() > target->height()) {
    return false;
  }
  // Pixels 0xFFRRGGBB are those of all three formats, opaque. The bits are written in place, never
  // detached from the store (as bits() could): they are what goes to the screen.
  pattern::Surface pixels = pattern::Surface::Over(
      reinterpret_cast<pattern::Pixel*>(const_cast<uchar*>(target->constBits())), target->width(),
      target->height());
  pattern::Canvas canvas(pixels);
  routine_(canvas, surface_->Width(), surface_->Height());
  return true;
}

void Image::mousePressEvent(QMouseEvent* event) {
  if (!IsMouseDownButton(event->button())) return;
  const QPoint at = event->position().toPoint();
  emit MouseDown(this, event->button(), event->modifiers(), at.x(), at.y());
}

bool IsMouseDownButton(Qt::MouseButton button) {
  return button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
}

}  // namespace toolkit
