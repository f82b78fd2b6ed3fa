#include "Disp.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <array>
#include <utility>

#include "pattern/pattern.h"
#include "toolkit/application.h"
#include "toolkit/color.h"
#include "toolkit/screen.h"
#include "ui_Disp.h"

TfrmDispArea* frmDispArea = nullptr;

using namespace pattern;

namespace {

// A press this many milliseconds or less after the last accepted left press is refused.
constexpr std::uint32_t kClickInterval = 300;

// Left presses on the solid colours, by the background colour; any other colour stays.
constexpr std::array<std::pair<pattern::Color, pattern::Color>, 5> kColorCycle{{
    {clRed, clGreen},
    {clGreen, clBlue},
    {clBlue, clWhite},
    {clWhite, clBlack},
    {clBlack, clRed},
}};

// Left presses on the gradations and the near colours, by the variant in view.
constexpr std::array<std::pair<TPatternType, TPatternType>, 4> kGraduationCycle{{
    {ptGraduationHorzWhiteFirst, ptGraduationHorzBlackFirst},
    {ptGraduationHorzBlackFirst, ptGraduationVertWhiteFirst},
    {ptGraduationVertWhiteFirst, ptGraduationVertBlackFirst},
    {ptGraduationVertBlackFirst, ptGraduationHorzWhiteFirst},
}};
constexpr std::array<std::pair<TPatternType, TPatternType>, 2> kApproximationCycle{{
    {ptApproximationWhite, ptApproximationBlack},
    {ptApproximationBlack, ptApproximationWhite},
}};

template <typename T, std::size_t N>
T Next(const std::array<std::pair<T, T>, N>& cycle, T now) {
  for (const auto& [from, to] : cycle) {
    if (from == now) return to;
  }
  return now;
}

// The variant that ShowPattern(n) draws (a group draws its first member), or ptNone.
TPatternType DrawnVariant(TPatternType n) {
  switch (n) {
    case ptGraduation:
      return ptGraduationHorzWhiteFirst;
    case ptApproximation:
      return ptApproximationWhite;
    default:
      return RoutineFor(n) != nullptr ? n : ptNone;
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
      FSound(std::move(sound)) {
  ui->setupUi(this);
  SetColor(toolkit::clBtnFace);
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

void TfrmDispArea::SetColor(pattern::Color color) {
  FColor = color;
  QPalette p = palette();
  p.setColor(QPalette::Window, toolkit::ToQColor(color, p));
  setPalette(p);
}

bool TfrmDispArea::ShowPattern(TPatternType n) {
  QScreen* screen = toolkit::ScreenForActiveWindow();
  // The surface has the screen's size in device pixels; it is made (or made anew for a screen of
  // another size) before anything changes, so a failed allocation leaves the window as it was.
  // The solid colours hide the image and need no surface at all.
  const bool solid = n >= ptColorFill && n <= ptFillBlue;
  if (!solid && (DrawnVariant(n) != ptNone || ui->imgClient->HasPicture())) {
    ui->imgClient->SetPictureSize(toolkit::DeviceSize(*screen));
  }

  FPatternType = n;
  FPattern = ptNone;
  Place(*screen);
  ui->imgClient->show();

  switch (n) {
    case ptColorFill:
      FPattern = ptFillRed;
      ShowColor(clRed);
      break;
    case ptFillRed:
      ShowColor(clRed);
      break;
    case ptFillGreen:
      ShowColor(clGreen);
      break;
    case ptFillBlue:
      ShowColor(clBlue);
      break;
    default:
      if (const TPatternType v = DrawnVariant(n); v != ptNone) {
        if (v != ptClossHatch) FPattern = v;  // the cross-hatch has no variant number
        Draw(v);
      }
      break;
  }

  showFullScreen();  // a window being shown comes up on top; one already shown stays as it is
  activateWindow();
  emit PatternShown(n);
  return true;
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
  QScreen* s = screen();
  const TPatternType v = VariantInView();
  const QSize device = toolkit::DeviceSize(*s);
  if (v != ptNone && ui->imgClient->PictureSize() != device) {
    try {
      ui->imgClient->SetPictureSize(device);
    } catch (...) {
      // Nothing is shown rather than a pattern that no longer fits (and the standard exception
      // display must not end up underneath an always-on-top window).
      hide();
      throw;
    }
    Draw(v);
  }
  Place(*s);
  showFullScreen();
  activateWindow();
}

TPatternType TfrmDispArea::VariantInView() const {
  if (!ImageVisible()) return ptNone;
  if (FPatternType == ptClossHatch) return ptClossHatch;
  return RoutineFor(FPattern) != nullptr ? FPattern : ptNone;
}

void TfrmDispArea::ShowColor(pattern::Color color) {
  ui->imgClient->hide();
  SetColor(color);
}

void TfrmDispArea::Draw(TPatternType v) {
  ui->imgClient->Draw(RoutineFor(v));
  PrepareNext();
}

void TfrmDispArea::DrawNow(TPatternType v) {
  ui->imgClient->DrawNow(RoutineFor(v));
  PrepareNext();
}

void TfrmDispArea::PrepareNext() {
  if (const TPatternType next = NextVariant(); next != ptNone) {
    ui->imgClient->Prepare(RoutineFor(next));
  }
}

TPatternType TfrmDispArea::NextVariant() const {
  TPatternType next = FPattern;
  if (FPatternType == ptGraduation) next = Next(kGraduationCycle, FPattern);
  if (FPatternType == ptApproximation) next = Next(kApproximationCycle, FPattern);
  return next != FPattern ? next : ptNone;
}

bool TfrmDispArea::ClickIntervalPassed() {
  const std::uint32_t now = FClock->Milliseconds();
  const std::uint32_t d = now - FLastClickTime;  // modulo 2^32: the clock wraps
  return d > kClickInterval;
}

void TfrmDispArea::imgClientMouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int,
                                      int) {
  if (Button == Qt::RightButton) {
    close();
    return;
  }
  if (!ClickIntervalPassed()) {
    FSound->Alert();
    return;
  }
  if (Button == Qt::LeftButton) {
    switch (FPatternType) {
      case ptColorFill:
        SetColor(Next(kColorCycle, FColor));
        break;
      case ptGraduation:
      case ptApproximation:
        if (const TPatternType next = NextVariant(); next != ptNone) {
          FPattern = next;
          // On its way to the screen before the press's time is taken: a press is handled to
          // its end.
          DrawNow(next);
        }
        break;
      default:
        break;
    }
    FLastClickTime = FClock->Milliseconds();
    return;
  }
  close();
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

void TfrmDispArea::mousePressEvent(QMouseEvent* event) {
  if (!toolkit::IsMouseDownButton(event->button())) return;
  const QPoint at = event->position().toPoint();
  FormMouseDown(this, event->button(), event->modifiers(), at.x(), at.y());
}
