#include "toolkit/image.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "rules/disp_rules.h"
#include "toolkit/display_format.h"
#include "toolkit/exception.h"

namespace toolkit {

Image::Image(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted by paintEvent, so Qt need not fill the background first: that would be
  // a second full write of the frame on every switch.
  setAttribute(Qt::WA_OpaquePaintEvent);
  ahead_timer_.setSingleShot(true);
  ahead_timer_.setInterval(0);
  connect(&ahead_timer_, &QTimer::timeout, this, &Image::DrawAhead);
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
    Withdraw();
    surface_ = std::move(fresh);
    routine_ = nullptr;
    stale_ = false;
    in_store_ = false;
    prepared_ = nullptr;
  } catch (const std::bad_alloc&) {
    throw Exception(rules::SurfaceFailureText(device_size.width(), device_size.height()));
  }
  update();
}

void Image::Draw(pattern::Routine routine) {
  Withdraw();
  routine_ = routine;
  stale_ = true;
  in_store_ = false;
  prepared_ = nullptr;
  // On a surface of its own the picture goes to the screen at once: the window's own surface,
  // covered by it, may get no more frames from the compositor (kwin), so a paint that waits for
  // the window's next frame might never come.
  if (!ShowOnOwnSurface()) update();
}

void Image::DrawNow(pattern::Routine routine) {
  if (ahead_ == nullptr || ahead_ != routine || !isVisible()) {
    Draw(routine);
    if (!own_surface_.Showing(*this)) repaint();
    return;
  }
  // The backing store holds the picture already: it only goes to the screen.
  routine_ = std::exchange(ahead_, nullptr);
  stale_ = true;
  in_store_ = true;
  prepared_ = nullptr;
  QWidget* top = window();
  backingStore()->flush(QRegion(QRect(mapTo(top, QPoint(0, 0)), size())), top->windowHandle());
}

void Image::Prepare(pattern::Routine routine) {
  prepared_ = routine;
  ahead_timer_.start();
}

void Image::BringUpToDate() const {
  if (!stale_) return;
  pattern::Canvas canvas(*surface_);
  routine_(canvas, surface_->Width(), surface_->Height());
  stale_ = false;
}

void Image::Withdraw() {
  if (ahead_ == nullptr) return;
  if (prepared_ == nullptr) prepared_ = ahead_;  // to be drawn ahead again
  ahead_ = nullptr;
  in_store_ = false;
  update();
}

void Image::DrawAhead() {
  // Only where a flush copies the backing store to the screen: elsewhere (the offscreen platform,
  // a Wayland compositor reading a buffer it was given) what the backing store holds may be shown.
  if (prepared_ == nullptr || ahead_ != nullptr || !in_store_ || !isVisible() ||
      QGuiApplication::platformName() != QLatin1String("xcb")) {
    return;
  }
  QWindow* window = this->window()->windowHandle();
  QBackingStore* store = backingStore();
  if (window == nullptr || !window->isExposed() || store == nullptr) return;
  if (watched_ != window) {
    if (watched_ != nullptr) watched_->removeEventFilter(this);
    window->installEventFilter(this);
    watched_ = window;
  }
  // Painting begins only once the server has read the frame in view from the backing store.
  const QRegion all(QRect(mapTo(this->window(), QPoint(0, 0)), size()));
  store->beginPaint(all);
  if (QImage* target = StraightTarget(nullptr)) {
    DrawStraight(*target, prepared_);
    ahead_ = std::exchange(prepared_, nullptr);
  }
  store->endPaint();
}

bool Image::eventFilter(QObject* watched, QEvent* event) {
  // An expose is answered from the backing store as it stands, unless the image is to be painted.
  if (watched == watched_ && event->type() == QEvent::Expose) Withdraw();
  return QWidget::eventFilter(watched, event);
}

void Image::resizeEvent(QResizeEvent* event) {
  Withdraw();
  QWidget::resizeEvent(event);
  ShowOnOwnSurface();  // the window's size decides whether its own buffer can show the picture
}

bool Image::ShowOnOwnSurface() {
  return surface_ && routine_ != nullptr && isVisible() &&
         own_surface_.ShowOver(*this, PictureSize(), routine_);
}

void Image::hideEvent(QHideEvent* event) {
  Withdraw();
  in_store_ = false;
  own_surface_.Hide();
  QWidget::hideEvent(event);
}

void Image::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (own_surface_.Showing(*this) || ShowOnOwnSurface()) {
    // Under the picture, and committed with it: the picture's surface appears with this commit.
    painter.fillRect(event->rect(), Qt::black);
    return;
  }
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
  const bool whole = (QRegion(rect()) - event->region()).isEmpty();
  QImage* target = routine_ != nullptr && painter.paintEngine() != nullptr
                       ? StraightTarget(painter.paintEngine()->paintDevice())
                       : nullptr;
  if (ahead_ != nullptr) {
    // The backing store holds a drawing ahead: the frame in view goes back over all of it, also
    // where this paint does not reach.
    if (prepared_ == nullptr) prepared_ = ahead_;
    ahead_ = nullptr;
    if (!whole && target != nullptr) DrawStraight(*target, routine_);
    if (!whole && target == nullptr) update();
  }
  if (target != nullptr && whole) {
    DrawStraight(*target, routine_);
    in_store_ = true;
  } else {
    BringUpToDate();
    // A view of the surface's rows, no copy (writable data, so setting the ratio does not
    // detach); RGB32 is the window's own format on a display of 8 bits a channel, so the paint is
    // a plain blit. At the device pixel ratio one surface pixel lands on one device pixel.
    QImage view(reinterpret_cast<uchar*>(surface_->Row(0)), surface_->Width(), surface_->Height(),
                static_cast<qsizetype>(surface_->Stride()), QImage::Format_RGB32);
    view.setDevicePixelRatio(devicePixelRatioF());
    // On a display of fewer (or more) bits a channel the backing store has the display's format:
    // the picture goes there rounded, where Qt's own conversion would cut the low bits off.
    const QPaintDevice* device =
        painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : nullptr;
    const QImage::Format format = device != nullptr && device->devType() == QInternal::Image
                                      ? static_cast<const QImage*>(device)->format()
                                      : QImage::Format_RGB32;
    painter.drawImage(QPointF(0, 0), RoundsInto(format) ? RoundedTo(view, format) : view);
    if (whole) in_store_ = routine_ != nullptr;
  }
  if (prepared_ != nullptr) ahead_timer_.start();
}

QImage* Image::StraightTarget(const QPaintDevice* device) const {
  // The backing store, an image of 32-bit pixels in rows as packed as the surface's, whose pixel
  // (0, 0) is the image's top-left device pixel; when painting, what the painter paints on.
  QBackingStore* store = backingStore();
  QPaintDevice* own = store != nullptr ? store->paintDevice() : nullptr;
  if (own == nullptr || own->devType() != QInternal::Image ||
      (device != nullptr && device != own)) {
    return nullptr;
  }
  auto* target = static_cast<QImage*>(own);
  const QImage::Format format = target->format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
      format != QImage::Format_ARGB32_Premultiplied) {
    return nullptr;
  }
  if (target->bytesPerLine() != static_cast<qsizetype>(target->width()) * 4 ||
      mapTo(window(), QPoint(0, 0)) != QPoint(0, 0)) {
    return nullptr;
  }
  // Every pixel the routine draws lies within the image.
  const qreal ratio = devicePixelRatioF();
  const QSize footprint(static_cast<int>(std::ceil(surface_->Width() / ratio)),
                        static_cast<int>(std::ceil(surface_->Height() / ratio)));
  if (footprint.width() > width() || footprint.height() > height() ||
      surface_->Width() > target->width() || surface_->Height() > target->height()) {
    return nullptr;
  }
  return target;
}

void Image::DrawStraight(QImage& target, pattern::Routine routine) const {
  // Pixels 0xFFRRGGBB are those of all three formats, opaque. The bits are written in place, never
  // detached from the store (as bits() could): they are what goes to the screen.
  pattern::Surface pixels = pattern::Surface::Over(
      reinterpret_cast<pattern::Pixel*>(const_cast<uchar*>(target.constBits())), target.width(),
      target.height());
  pattern::Canvas canvas(pixels);
  routine(canvas, surface_->Width(), surface_->Height());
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
