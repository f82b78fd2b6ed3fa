#include "toolkit/image.h"

#include <QImage>
#include <QMouseEvent>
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

void Image::SetPictureSize(QSize device_size) {
  if (surface_ && surface_->Width() == device_size.width() &&
      surface_->Height() == device_size.height()) {
    return;
  }
  try {
    pattern::Surface fresh(device_size.width(), device_size.height());
    canvas_.reset();
    surface_ = std::move(fresh);
    canvas_.emplace(*surface_);
  } catch (const std::bad_alloc&) {
    throw Exception("Out of memory: a drawing surface of " + std::to_string(device_size.width()) +
                    " × " + std::to_string(device_size.height()) + " pixels cannot be allocated");
  }
  update();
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
  if (surface_ && surface_->PixelCount() != 0) {
    // A view of the surface's rows, no copy (writable data, so setting the ratio does not detach);
    // RGB32 is also the window's own format, so the paint is a plain blit. At the device pixel
    // ratio one surface pixel lands on one device pixel.
    QImage view(reinterpret_cast<uchar*>(surface_->Row(0)), surface_->Width(), surface_->Height(),
                static_cast<qsizetype>(surface_->Stride()), QImage::Format_RGB32);
    view.setDevicePixelRatio(devicePixelRatioF());
    painter.drawImage(QPointF(0, 0), view);
  }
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
