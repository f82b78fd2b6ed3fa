// The display area while its screen changes under it, on the offscreen platform: screens of our
// own are plugged in, resized, rescaled and unplugged through Qt's window-system interface, the
// way a platform reports a monitor that changes mode or goes away. The window must cover its
// screen again with the variant in view drawn anew for the new device size, and nothing of the
// press state may change; a hidden window stays as it is.
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>
#include <QCursor>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <memory>

#include "Disp.h"
#include "fakes.h"
#include "images.h"
#include "modalbox.h"
#include "toolkit/application.h"
#include "toolkit/color.h"

using namespace pattern;

namespace {

// A monitor whose mode and resolution the test sets. geometry() is in device pixels, as a
// platform reports it; the logical resolution over 96 is the scale.
class TestScreen final : public QPlatformScreen {
 public:
  TestScreen(QRect device, qreal dpi) : geometry_(device), dpi_(dpi) {}
  QRect geometry() const override { return geometry_; }
  int depth() const override { return 32; }
  QImage::Format format() const override { return QImage::Format_RGB32; }
  QDpi logicalDpi() const override { return {dpi_, dpi_}; }
  QDpi logicalBaseDpi() const override { return {96, 96}; }
  QString name() const override { return QStringLiteral("test"); }

  QRect geometry_;
  qreal dpi_;
};

// One TestScreen plugged in for the life of the object, unless the test unplugs it first. Qt owns
// the platform screen from plugging to unplugging.
class PluggedScreen {
 public:
  PluggedScreen(QRect device, qreal dpi) {
    auto screen = std::make_unique<TestScreen>(device, dpi);
    platform_ = screen.get();
    QWindowSystemInterface::handleScreenAdded(screen.release());
  }
  ~PluggedScreen() { Unplug(); }
  PluggedScreen(const PluggedScreen&) = delete;
  PluggedScreen& operator=(const PluggedScreen&) = delete;

  QScreen* screen() const { return platform_->screen(); }

  // A new mode: device geometry and logical resolution, reported as a platform does.
  void Change(QRect device, qreal dpi) {
    platform_->geometry_ = device;
    const bool rescaled = platform_->dpi_ != dpi;
    platform_->dpi_ = dpi;
    if (rescaled) {
      QWindowSystemInterface::handleScreenLogicalDotsPerInchChange(screen(), dpi, dpi);
      // The new geometry is taken to logical pixels when it is reported: at the new scale.
      QWindowSystemInterface::flushWindowSystemEvents();
    }
    QWindowSystemInterface::handleScreenGeometryChange(screen(), device, device);
  }

  void Unplug() {
    if (platform_ == nullptr) return;
    QWindowSystemInterface::handleScreenRemoved(std::exchange(platform_, nullptr));
  }

 private:
  TestScreen* platform_ = nullptr;
};

// Lets queued work run (a screen change is handled from the event loop).
void Settle() {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

// The press state, which no screen change may touch.
struct PressState {
  TPatternType type, pattern;
  pattern::Color color;
  std::uint32_t last_click;
  bool image_visible;
  int alerts;
  std::uint32_t clock;
  friend bool operator==(const PressState&, const PressState&) = default;
};

PressState StateOf(const DispFixture& f) {
  const TfrmDispArea& a = *f.area;
  return {a.PatternType(),  a.Pattern(),     a.Color(),   a.LastClickTime(),
          a.ImageVisible(), f.sound->alerts, f.clock->now};
}

const QRect kSecond(2000, 0, 1024, 768);  // right of the primary screen, in device pixels

}  // namespace

class ScreenChangeTest : public QObject {
  Q_OBJECT

 private slots:
  void modeChange_data();
  void modeChange();
  void solidColourKeepsItsColour();
  void nothingDrawnKeepsTheSurface();
  void screenGoesAway_data();
  void screenGoesAway();
  void hiddenWindowStaysAsItIs();
  void surfaceTooLargeHidesAndReports();
  void pressAfterModeChange();
};

void ScreenChangeTest::modeChange_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("presses");  // accepted left presses before the change
  QTest::addColumn<int>("variant");  // the variant in view
  QTest::addColumn<qreal>("dpi");    // before the change
  QTest::addColumn<QRect>("device");
  QTest::addColumn<qreal>("newDpi");
  // Larger, smaller, and sizes whose logical size is rounded at the scale (1365 × 767).
  const QRect larger(2000, 0, 1365, 767), smaller(2000, 0, 640, 480), same = kSecond;
  QTest::newRow("cross-hatch, larger") << 1 << 0 << 1 << 96.0 << larger << 96.0;
  QTest::newRow("cross-hatch, smaller") << 1 << 0 << 1 << 96.0 << smaller << 96.0;
  QTest::newRow("gradation 7, larger at 1.5") << 6 << 0 << 7 << 96.0 << larger << 144.0;
  QTest::newRow("gradation 9 after presses") << 6 << 2 << 9 << 96.0 << smaller << 96.0;
  QTest::newRow("gradation 8 given, scale 2 to 1") << 8 << 0 << 8 << 192.0 << larger << 96.0;
  QTest::newRow("near black after a press, to 2") << 11 << 1 << 13 << 96.0 << larger << 192.0;
  // Twice the pixels at twice the scale: the logical geometry stays, only the resolution says so.
  QTest::newRow("gradation 10, twice the pixels at 2")
      << 10 << 0 << 10 << 96.0 << QRect(2000, 0, 2048, 1536) << 192.0;
  QTest::newRow("near white, only the scale 1 to 2") << 12 << 0 << 12 << 96.0 << same << 192.0;
  QTest::newRow("near white, only the scale 1.5 to 1") << 12 << 0 << 12 << 144.0 << same << 96.0;
}

void ScreenChangeTest::modeChange() {
  QFETCH(int, n);
  QFETCH(int, presses);
  QFETCH(int, variant);
  QFETCH(qreal, dpi);
  QFETCH(QRect, device);
  QFETCH(qreal, newDpi);

  PluggedScreen monitor(kSecond, dpi);
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 100'000;
  f.clock->step = 1000;  // every reading of the clock shows
  QCursor::setPos(monitor.screen()->geometry().center());
  a.ShowPattern(n);
  for (int i = 0; i < presses; ++i)
    a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QCOMPARE(a.Pattern(), n == 1 ? 0 : variant);
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  const PressState before = StateOf(f);

  monitor.Change(device, newDpi);
  Settle();
  QCOMPARE(monitor.screen()->devicePixelRatio(), newDpi / 96);

  QVERIFY(a.isVisible());
  QCOMPARE(a.screen(), monitor.screen());
  QCOMPARE(a.geometry(), monitor.screen()->geometry());
  QCOMPARE(a.Image().Picture()->Width(), device.width());
  QCOMPARE(a.Image().Picture()->Height(), device.height());
  const QImage expected = EngineRendering(variant, device.width(), device.height());
  QCOMPARE(Mismatches(SurfaceImage(*a.Image().Picture()), expected), 0);
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  QCOMPARE(Mismatches(Grabbed(a, device.size()), expected), 0);
  QCOMPARE(StateOf(f), before);
}

// The solid colours are the window's background: the window covers the new size and the colour
// in view stays, with no surface made for it.
void ScreenChangeTest::solidColourKeepsItsColour() {
  PluggedScreen monitor(kSecond, 96);
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 100'000;
  QCursor::setPos(monitor.screen()->geometry().center());
  a.ShowPattern(2);
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QCOMPARE(a.Color(), clGreen);
  const PressState before = StateOf(f);

  const QRect device(2000, 0, 1280, 1024);
  monitor.Change(device, 144);
  Settle();
  QVERIFY(a.isVisible());
  QCOMPARE(a.geometry(), monitor.screen()->geometry());
  QVERIFY(!a.Image().HasPicture());
  QCOMPARE(StateOf(f), before);
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  QCOMPARE(Mismatches(Grabbed(a, device.size()),
                      Solid(toolkit::ToQColor(clGreen, a.palette()), 1280, 1024)),
           0);
}

// Number 0 draws nothing: the window covers the new size, and the surface keeps what was last
// drawn on it, at its old size.
void ScreenChangeTest::nothingDrawnKeepsTheSurface() {
  PluggedScreen monitor(kSecond, 96);
  DispFixture f;
  TfrmDispArea& a = *f.area;
  QCursor::setPos(monitor.screen()->geometry().center());
  a.ShowPattern(9);
  a.ShowPattern(0);
  const QImage drawn = SurfaceImage(*a.Image().Picture());

  monitor.Change(QRect(2000, 0, 1600, 900), 96);
  Settle();
  QVERIFY(a.isVisible());
  QCOMPARE(a.geometry(), monitor.screen()->geometry());
  QCOMPARE(SurfaceImage(*a.Image().Picture()), drawn);
  QCOMPARE(a.Pattern(), ptNone);
}

void ScreenChangeTest::screenGoesAway_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("variant");  // ptNone: red
  QTest::newRow("cross-hatch") << 1 << 1;
  QTest::newRow("gradation") << 6 << 7;
  QTest::newRow("near black") << 13 << 13;
  QTest::newRow("red") << 2 << int{ptNone};
}

// The window's screen is unplugged: the pattern moves to the primary screen, drawn for its size.
void ScreenChangeTest::screenGoesAway() {
  QFETCH(int, n);
  QFETCH(int, variant);
  QScreen* primary = QGuiApplication::primaryScreen();
  const QSize device = primary->size() * primary->devicePixelRatio();

  PluggedScreen monitor(kSecond, 96);
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 100'000;
  QCursor::setPos(monitor.screen()->geometry().center());
  a.ShowPattern(n);
  QCOMPARE(a.screen(), monitor.screen());
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  const PressState before = StateOf(f);

  monitor.Unplug();
  Settle();
  QVERIFY(a.isVisible());
  QCOMPARE(a.screen(), primary);
  QCOMPARE(a.geometry(), primary->geometry());
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  const QImage expected = variant == ptNone
                              ? Solid(Qt::red, device.width(), device.height())
                              : EngineRendering(variant, device.width(), device.height());
  QCOMPARE(Mismatches(Grabbed(a, device), expected), 0);
  QCOMPARE(StateOf(f), before);
}

// Closed, the window ignores its screen: the next ShowPattern sizes it.
void ScreenChangeTest::hiddenWindowStaysAsItIs() {
  PluggedScreen monitor(kSecond, 96);
  DispFixture f;
  TfrmDispArea& a = *f.area;
  QCursor::setPos(monitor.screen()->geometry().center());
  a.ShowPattern(6);
  a.imgClientMouseDown(&a, Qt::RightButton, Qt::NoModifier, 0, 0);
  QVERIFY(!a.isVisible());
  const QImage drawn = SurfaceImage(*a.Image().Picture());
  const QRect geometry = a.geometry();

  monitor.Change(QRect(2000, 0, 1600, 900), 144);
  Settle();
  QVERIFY(!a.isVisible());
  QCOMPARE(a.geometry(), geometry);
  QCOMPARE(SurfaceImage(*a.Image().Picture()), drawn);

  monitor.Unplug();
  Settle();
  QVERIFY(!a.isVisible());
  QCOMPARE(SurfaceImage(*a.Image().Picture()), drawn);
}

// A screen grown beyond any memory: the window hides, and the application's standard exception
// display reports the failure; the press state and the old surface stay.
void ScreenChangeTest::surfaceTooLargeHidesAndReports() {
  PluggedScreen monitor(kSecond, 96);
  DispFixture f;
  TfrmDispArea& a = *f.area;
  QCursor::setPos(monitor.screen()->geometry().center());
  a.ShowPattern(11);
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  const PressState before = StateOf(f);
  const QImage drawn = SurfaceImage(*a.Image().Picture());

  bool areaHiddenMeanwhile = false;
  const std::optional<BoxSeen> box = ModalBoxOf(
      [&] {
        monitor.Change(QRect(2000, 0, 1'000'000'000, 1'000'000'000), 96);
        Settle();
      },
      [&](QMessageBox&) { areaHiddenMeanwhile = !a.isVisible(); });
  QVERIFY(box);
  QVERIFY2(box->text.contains(QStringLiteral("1000000000")), qPrintable(box->text));
  QVERIFY(areaHiddenMeanwhile);
  QVERIFY(!a.isVisible());
  QCOMPARE(StateOf(f), before);
  QCOMPARE(SurfaceImage(*a.Image().Picture()), drawn);
}

// The variant in view went straight onto the screen, and its surface was never drawn; after the
// change both it and the next press's variant are drawn at the new size, on the screen and on
// the surface.
void ScreenChangeTest::pressAfterModeChange() {
  PluggedScreen monitor(kSecond, 96);
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 100'000;
  QCursor::setPos(monitor.screen()->geometry().center());
  a.ShowPattern(6);
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QCOMPARE(Mismatches(OnScreen(a), EngineRendering(8, 1024, 768)), 0);

  const QRect device(2000, 0, 1365, 767);
  monitor.Change(device, 144);
  Settle();
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  QCoreApplication::processEvents();
  QCOMPARE(Mismatches(OnScreen(a), EngineRendering(8, device.width(), device.height())), 0);
  f.clock->now = 200'000;
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  const QImage expected = EngineRendering(9, device.width(), device.height());
  QCOMPARE(Mismatches(OnScreen(a), expected), 0);
  QCOMPARE(Mismatches(SurfaceImage(*a.Image().Picture()), expected), 0);
}

int main(int argc, char** argv) {
  // The application object of the program, whose guard reports what an event's handler throws.
  toolkit::Application app(argc, argv);
  ScreenChangeTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "screen_change_test.moc"
