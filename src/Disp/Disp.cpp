#include "Disp.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <utility>

#include "pattern/pattern.h"
#include "toolkit/application.h"
#include "toolkit/color.h"
#include "toolkit/desktop.h"
#include "toolkit/screen.h"
#include "ui_Disp.h"

TfrmDispArea* frmDispArea = nullptr;

using namespace pattern;

namespace {

// The toolkit's mouse-down buttons as the rules know them: anything but left and right is the
// middle one.
rules::Button ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return rules::Button::kLeft;
    case Qt::RightButton:
      return rules::Button::kRight;
    default:
      return rules::Button::kMiddle;
  }
}

}  // namespace

TfrmDispArea::TfrmDispArea(QWidget* owner)
    : TfrmDispArea(std::make_unique<toolkit::SystemClock>(),
                   std::make_unique<toolkit::SystemSound>(), owner) {}

TfrmDispArea::TfrmDispArea(std::unique_ptr<toolkit::Clock> clock,
                           std::unique_ptr<toolkit::Sound> sound, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TfrmDispArea>()),
      FClock(std::move(clock)),
      FSound(std::move(sound)),
      FRules(*this, *FClock, *FSound) {
  ui->setupUi(this);
  // The program's task-bar entry is the launcher's.
  toolkit::KeepOffTaskbar(*this);
  toolkit::KeepAbove(*this);
  SetBackground(FRules.Color());
  // Nothing on a test pattern may hide a pixel, the pointer included.
  setCursor(Qt::BlankCursor);
  for (QScreen* s : QGuiApplication::screens())
    WatchScreen(s);
  connect(qGuiApp, &QGuiApplication::screenAdded, this, &TfrmDispArea::WatchScreen);
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, &TfrmDispArea::ScreenRemoved);
}

TfrmDispArea::~TfrmDispArea() = default;

bool TfrmDispArea::ImageVisible() const {
  return !ui->imgClient->isHidden();
}

const toolkit::Image& TfrmDispArea::Image() const {
  return *ui->imgClient;
}

void TfrmDispArea::SetBackground(pattern::Color color) {
  QPalette p = palette();
  p.setColor(QPalette::Window, toolkit::ToQColor(color, p));
  setPalette(p);
  ShowBackdrop();
}

bool TfrmDispArea::ShowPattern(TPatternType n) {
  FRules.ShowPattern(n);
  emit PatternShown(n);
  return true;
}

void TfrmDispArea::PrepareScreen(bool surface) {
  QScreen* screen = toolkit::ScreenForActiveWindow();
  const QSize device = FDeviceSizes.Of(*screen);
  // The surface has the screen's size in device pixels; it is made (or made anew for a screen of
  // another size) before anything changes, so a failed allocation leaves the window as it was.
  if (surface) ui->imgClient->SetPictureSize(device);
  FScreen = screen;
  FDeviceSize = device;
}

bool TfrmDispArea::RefitScreen(bool surface) {
  FScreen = screen();
  FDeviceSize = FDeviceSizes.Of(*FScreen);
  if (!surface || ui->imgClient->PictureSize() == FDeviceSize) return false;
  ui->imgClient->SetPictureSize(FDeviceSize);
  return true;
}

bool TfrmDispArea::HasSurface() const {
  return ui->imgClient->HasPicture();
}

void TfrmDispArea::CoverScreen() {
  Place(*FScreen);
}

void TfrmDispArea::SetImageVisible(bool visible) {
  ui->imgClient->setVisible(visible);
  ShowBackdrop();
}

void TfrmDispArea::ShowWindow() {
  if (!isVisible()) toolkit::MakeChildOfActiveWindow(*this);
  showFullScreen();  // a window being shown comes up on top; one already shown stays as it is
  activateWindow();
}

void TfrmDispArea::Close() {
  close();
}

void TfrmDispArea::Place(QScreen& s) {
  // A window manager keeps a full-screen window where it is: the window leaves the state here and
  // its caller takes it again. (Hiding it instead races with the window manager, which may drop a
  // window mapped again before it has seen it unmapped.)
  if (isVisible() && (this->screen() != &s || geometry() != s.geometry())) showNormal();
  setScreen(&s);
  setGeometry(s.geometry());
}

void TfrmDispArea::WatchScreen(QScreen* s) {
  connect(s, &QScreen::geometryChanged, this, &TfrmDispArea::ScreenChanged);
  connect(s, &QScreen::logicalDotsPerInchChanged, this, &TfrmDispArea::ScreenChanged);
  connect(s, &QScreen::physicalDotsPerInchChanged, this, &TfrmDispArea::ScreenChanged);
}

void TfrmDispArea::ScreenChanged() {
  // Screen signals come straight from the platform, outside any event, and one change often
  // brings several of them (size, then both resolutions).
  if (FFitPending) return;
  FFitPending = true;
  QMetaObject::invokeMethod(
      this, [this] { toolkit::Guarded([this] { FitScreen(); }); }, Qt::QueuedConnection);
}

void TfrmDispArea::ScreenRemoved(QScreen* gone) {
  QScreen* primary = QGuiApplication::primaryScreen();  // the removed screen is no longer listed
  if (!isVisible() || screen() != gone || primary == nullptr) return;
  // Qt moves a window off a screen that goes away by itself, but unless both screens belong to one
  // desktop it leaves the window hidden; moved here, it is placed and shown again by FitScreen.
  // Within one desktop it stays shown, and FitScreen moves it like any other.
  if (!gone->virtualSiblings().contains(primary)) hide();
  setScreen(primary);
  FMovedAway = true;
  ScreenChanged();
}

void TfrmDispArea::FitScreen() {
  FFitPending = false;
  if (!std::exchange(FMovedAway, false) && !isVisible()) return;  // ShowPattern sizes anyway
  FRules.ScreenChanged();
}

void TfrmDispArea::Draw(Routine routine) {
  ui->imgClient->Draw(routine);
  PrepareNext();
}

void TfrmDispArea::DrawNow(Routine routine) {
  ui->imgClient->DrawNow(routine);
  PrepareNext();
}

void TfrmDispArea::PrepareNext() {
  if (const TPatternType next = FRules.NextVariant(); next != ptNone) {
    ui->imgClient->Prepare(RoutineFor(next));
  }
}

void TfrmDispArea::imgClientMouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int,
                                      int) {
  FRules.MouseDown(ButtonOf(Button));
}

void TfrmDispArea::FormMouseDown(QObject* Sender, Qt::MouseButton Button,
                                 Qt::KeyboardModifiers Shift, int X, int Y) {
  imgClientMouseDown(Sender, Button, Shift, X, Y);
}

void TfrmDispArea::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A Wayland compositor that has told the window its new state waits for a frame drawn after
  // that, and until it comes (or its timeout of about 200 ms runs out) gives the window no pointer
  // input: a press in that time is lost. The window's size did not change, so Qt would draw
  // nothing; one pixel drawn again is a frame. (Drawn by the widget on top there: Qt skips a
  // region that an opaque child covers.)
  if (event->type() == QEvent::WindowStateChange) {
    QWidget* top = childAt(0, 0);
    (top != nullptr ? top : this)->update(0, 0, 1, 1);
  }
}

void TfrmDispArea::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!FBackdrop.Showing(*this)) ShowBackdrop();
}

void TfrmDispArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ShowBackdrop();  // the window's size decides whether its own buffer can show the colour
}

void TfrmDispArea::ShowBackdrop() {
  if (ImageVisible() || !isVisible()) {
    FBackdrop.Hide();
    return;
  }
  const QColor c = toolkit::ToQColor(FRules.Color(), palette());
  const auto colour = static_cast<pattern::Color>(c.red() | c.green() << 8 | c.blue() << 16);
  FBackdrop.ShowOver(*this, FDeviceSize, [colour](pattern::Canvas& canvas, int width, int height) {
    canvas.SetBrushColor(colour);
    canvas.FillRect(0, 0, width, height);
  });
}

void TfrmDispArea::hideEvent(QHideEvent* event) {
  FBackdrop.Hide();
  QWidget::hideEvent(event);
}

void TfrmDispArea::mousePressEvent(QMouseEvent* event) {
  if (!toolkit::IsMouseDownButton(event->button())) return;
  const QPoint at = event->position().toPoint();
  FormMouseDown(this, event->button(), event->modifiers(), at.x(), at.y());
}
