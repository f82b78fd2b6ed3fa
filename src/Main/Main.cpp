#include "Main.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#if CHIRARIN_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "Disp.h"
#include "forms/form.h"
#include "pattern/types.h"
#include "toolkit/application.h"
#include "ui_Main.h"

TfrmMain* frmMain = nullptr;

namespace {

// The form font and its two variants. The form was laid out for a face whose text height is 12
// pixels; where it is missing, the first installed of these metric-compatible faces stands in.
QFont FormFont(int pixelSize, bool bold) {
  QStringList families;
  for (const std::string_view face : forms::kFaces)
    families << QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size()));
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// The font that the form gives a widget in its fontHeight, fontBold and fontColor properties (the
// character height in pixels, negative, as the other front end's toolkit has it); a widget without
// them inherits its parent's.
void ApplyFormFont(QWidget& widget) {
  const QVariant height = widget.property("fontHeight");
  if (!height.isValid()) return;
  widget.setFont(FormFont(-height.toInt(), widget.property("fontBold").toBool()));
  if (widget.property("fontColor").toString() == QLatin1String("clRed")) {
    QPalette red = widget.palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    widget.setPalette(red);
  }
}

// The frame that an X11 window manager has put around the window (its _NET_FRAME_EXTENTS), or
// nothing while there is none or not under X11. Read directly: Qt's own idea of the frame lags
// behind for the first moments after mapping.
std::optional<QMargins> X11FrameExtents(const QWidget& window) {
#if CHIRARIN_HAVE_XCB
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return std::nullopt;
  static constexpr char kName[] = "_NET_FRAME_EXTENTS";
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr),
      &std::free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return std::nullopt;
  const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c,
                             xcb_get_property(c, 0, static_cast<xcb_window_t>(window.winId()),
                                              atom->atom, XCB_ATOM_CARDINAL, 0, 4),
                             nullptr),
      &std::free);
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
    return std::nullopt;
  const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));  // left, right, top, bottom
#else
  (void)window;
  return std::nullopt;
#endif
}

}  // namespace

TfrmMain::TfrmMain(QWidget* owner) : QWidget(owner), ui(std::make_unique<Ui::TfrmMain>()) {
  // The pictures live in this library; make sure the linker keeps them.
  Q_INIT_RESOURCE(chirarin);
  ui->setupUi(this);

  // A fixed dialog frame with a close box only: no resizing, minimising or maximising.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(592, 373);

  ApplyFormFont(*this);
  for (QWidget* component : findChildren<QWidget*>())
    ApplyFormFont(*component);

  ui->bbtnClossHatch->setFocus();

  FFramePoll.setInterval(10);
  connect(&FFramePoll, &QTimer::timeout, this, &TfrmMain::CentreOnceFramed);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::bbtnClossHatchClick() {
  toolkit::Guarded([] { frmDispArea->ShowPattern(pattern::ptClossHatch); });
}

void TfrmMain::bbtnColorFillClick() {
  toolkit::Guarded([] { frmDispArea->ShowPattern(pattern::ptColorFill); });
}

void TfrmMain::bbtnGraduationClick() {
  toolkit::Guarded([] { frmDispArea->ShowPattern(pattern::ptGraduation); });
}

void TfrmMain::bbtnApproximationClick() {
  toolkit::Guarded([] { frmDispArea->ShowPattern(pattern::ptApproximation); });
}

void TfrmMain::CentreOnPrimaryScreen(const QMargins& frame) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const int width = frame.left() + this->width() + frame.right();
  const int height = frame.top() + this->height() + frame.bottom();
  // The client area's position, so that no estimate of the frame by Qt enters it.
  windowHandle()->setPosition(screen.x() + (screen.width() - width) / 2 + frame.left(),
                              screen.y() + (screen.height() - height) / 2 + frame.top());
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (FShown) return;
  FShown = true;
  // Where the window system knows the frame before the window appears, it is in the margins.
  CentreOnPrimaryScreen(windowHandle()->frameMargins());
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // An X11 window manager adds its frame only after the window is mapped, and tells nobody
    // but the window's properties: look for it a little while, and centre again with it.
    FFrameWait.start();
    FFramePoll.start();
  }
}

void TfrmMain::CentreOnceFramed() {
  if (const auto frame = X11FrameExtents(*this)) {
    FFramePoll.stop();
    CentreOnPrimaryScreen(*frame);
  } else if (FFrameWait.hasExpired(kFrameWaitMs)) {
    FFramePoll.stop();  // no window manager, or one without frames
  }
}
