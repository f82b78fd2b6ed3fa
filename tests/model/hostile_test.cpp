// Hostile screen sizes, with the real application object, launcher and display area on
// configured offscreen screens.
//
//   surfaceCannotBeAllocated   a primary screen far too large for any surface, beside a small one:
//                              the launcher's button raises the toolkit's exception, the standard
//                              exception display shows it, the display area stays as it was, and
//                              the launcher goes on working once it is on the small screen
//   tinyScreen                 a screen one pixel wide or high, or 1 × 1: every pattern, pixel for
//                              pixel, over the whole screen
//
// Run as: chirarin_model_hostile_tests <function> with QT_QPA_PLATFORM naming the screens and
// CHIRARIN_SCREEN giving the primary screen's size ("1x1000") for tinyScreen.
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

#include "Disp.h"
#include "Main.h"
#include "fakes.h"
#include "images.h"
#include "modalbox.h"
#include "toolkit/application.h"

using namespace pattern;

namespace {

QScreen* ScreenNo(int i) {
  return QGuiApplication::screens().at(i);
}

}  // namespace

class HostileTest : public QObject {
  Q_OBJECT

 private slots:
  void surfaceCannotBeAllocated();
  void tinyScreen_data();
  void tinyScreen();

 private:
  static bool PlaceLauncher(TfrmMain& launcher, QScreen* screen);
  static void Click(TfrmMain& launcher, const char* button);
};

// Moves the launcher onto the screen and makes it the active window, as the user would.
bool HostileTest::PlaceLauncher(TfrmMain& launcher, QScreen* screen) {
  launcher.move(screen->geometry().topLeft() + QPoint(10, 10));
  launcher.activateWindow();
  return QTest::qWaitForWindowActive(&launcher) && launcher.screen() == screen;
}

// A real click on the launcher's button, through its window.
void HostileTest::Click(TfrmMain& launcher, const char* button) {
  const auto* b = launcher.findChild<QPushButton*>(QString::fromLatin1(button));
  if (!b) qFatal("no button %s", button);
  QTest::mouseClick(launcher.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    b->mapTo(&launcher, b->rect().center()));
}

void HostileTest::surfaceCannotBeAllocated() {
  QCOMPARE(QGuiApplication::screens().size(), 2);
  QScreen* huge = ScreenNo(0);
  QScreen* small = ScreenNo(1);
  const QSize device = small->size();

  DispFixture f;
  TfrmDispArea& a = *f.area;
  TfrmMain launcher;
  // The program's two windows, as start-up makes them, until the test ends however it ends.
  frmDispArea = &a;
  frmMain = &launcher;
  toolkit::App()->SetMainForm(&launcher);
  const auto forget = qScopeGuard([] {
    toolkit::App()->SetMainForm(nullptr);
    frmMain = nullptr;
    frmDispArea = nullptr;
  });
  launcher.show();
  QVERIFY(PlaceLauncher(launcher, huge));

  // The standard exception display, with the toolkit's message, for a click on the button.
  auto clickFails = [&](const char* button) {
    const std::optional<BoxSeen> box = ModalBoxOf([&] { Click(launcher, button); });
    return box && !box->text.isEmpty() && box->title == toolkit::App()->Title() &&
           box->icon == QMessageBox::Critical && box->buttons == 1 && box->modal;
  };

  // Before anything was ever drawn: nothing changes, no surface is made.
  QVERIFY(clickFails("bbtnGraduation"));
  QVERIFY(!a.isVisible());
  QCOMPARE(a.PatternType(), 0);
  QCOMPARE(a.Pattern(), ptNone);
  QVERIFY(!a.Image().HasPicture());

  // The solid colours need no surface: red comes up (as large as a window can be) and a right
  // press closes it.
  const std::optional<BoxSeen> none = ModalBoxOf([&] { Click(launcher, "bbtnColorFill"); });
  QVERIFY(!none);
  QVERIFY(a.isVisible());
  QCOMPARE(a.Color(), clRed);
  QVERIFY(!a.ImageVisible());
  QVERIFY(!a.Image().HasPicture());
  QTest::mouseClick(a.windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  QVERIFY(!a.isVisible());

  // A pattern shown on the small screen, then a button pressed on the huge one: the pattern stays
  // in view as it was.
  QVERIFY(PlaceLauncher(launcher, small));
  Click(launcher, "bbtnApproximation");
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  QCOMPARE(a.geometry(), small->geometry());
  const QImage nearWhite = EngineRendering(ptApproximationWhite, device.width(), device.height());
  QCOMPARE(Mismatches(Grabbed(a), nearWhite), 0);

  QVERIFY(PlaceLauncher(launcher, huge));
  QVERIFY(clickFails("bbtnClossHatch"));
  QVERIFY(a.isVisible());
  QCOMPARE(a.geometry(), small->geometry());
  QCOMPARE(a.PatternType(), ptApproximation);
  QCOMPARE(a.Pattern(), ptApproximationWhite);
  QCOMPARE(SurfaceImage(*a.Image().Picture()), nearWhite);
  QCOMPARE(Mismatches(Grabbed(a), nearWhite), 0);
  // Its presses still work: the next near colour, then closing.
  f.clock->now = 10'000;
  QTest::mouseClick(a.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QCOMPARE(a.Pattern(), ptApproximationBlack);
  QTest::mouseClick(a.windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  QVERIFY(!a.isVisible());

  // Hidden, with a surface: each drawing button fails alike and leaves it hidden.
  for (const char* button : {"bbtnClossHatch", "bbtnGraduation", "bbtnApproximation"}) {
    QVERIFY2(clickFails(button), button);
    QVERIFY(!a.isVisible());
    QCOMPARE(a.PatternType(), ptApproximation);
    QCOMPARE(a.Image().Picture()->Width(), device.width());
  }
  // The solid colours still come up there, with a surface kept from before: they need none.
  QVERIFY(!ModalBoxOf([&] { Click(launcher, "bbtnColorFill"); }));
  QVERIFY(a.isVisible());
  QCOMPARE(a.Color(), clRed);
  QVERIFY(!a.ImageVisible());
  QCOMPARE(a.Image().Picture()->Width(), device.width());
  QTest::mouseClick(a.windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  QVERIFY(!a.isVisible());

  // Back on the small screen the launcher works as ever.
  QVERIFY(PlaceLauncher(launcher, small));
  Click(launcher, "bbtnGraduation");
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  QVERIFY(a.isVisible());
  QCOMPARE(a.geometry(), small->geometry());
  QCOMPARE(Mismatches(Grabbed(a),
                      EngineRendering(ptGraduationHorzWhiteFirst, device.width(), device.height())),
           0);
  f.clock->now = 20'000;
  QTest::mouseClick(a.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QCOMPARE(Mismatches(Grabbed(a),
                      EngineRendering(ptGraduationHorzBlackFirst, device.width(), device.height())),
           0);
  QCOMPARE(f.sound->alerts, 0);
}

void HostileTest::tinyScreen_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("variant");  // drawn, or ptNone for the solid red
  QTest::newRow("1 cross-hatch") << 1 << 1;
  QTest::newRow("2 red") << 2 << ptNone;
  QTest::newRow("6 gradation, white first") << 6 << 7;
  QTest::newRow("8") << 8 << 8;
  QTest::newRow("9") << 9 << 9;
  QTest::newRow("10") << 10 << 10;
  QTest::newRow("11 near white") << 11 << 12;
  QTest::newRow("13 near black") << 13 << 13;
}

void HostileTest::tinyScreen() {
  QFETCH(int, n);
  QFETCH(int, variant);
  // The configured screen, so that a configuration Qt did not take cannot pass unnoticed.
  const QByteArray given = qgetenv("CHIRARIN_SCREEN");
  const QList<QByteArray> wh = given.split('x');
  QVERIFY2(wh.size() == 2, "set CHIRARIN_SCREEN to the screen's size, e.g. 1x1000");
  const QSize device(wh[0].toInt(), wh[1].toInt());
  QScreen* screen = QGuiApplication::primaryScreen();
  QCOMPARE(screen->size(), device);

  DispFixture f;
  TfrmDispArea& a = *f.area;
  QVERIFY(a.ShowPattern(n));
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  QCOMPARE(a.geometry(), screen->geometry());
  const QImage expected = variant == ptNone
                              ? Solid(Qt::red, device.width(), device.height())
                              : EngineRendering(variant, device.width(), device.height());
  if (variant != ptNone) QCOMPARE(SurfaceImage(*a.Image().Picture()), expected);
  const QImage shown = Grabbed(a);
  QCOMPARE(shown.size(), device);
  QCOMPARE(Mismatches(shown, expected), 0);
}

int main(int argc, char** argv) {
  toolkit::Application app(argc, argv);
  HostileTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "hostile_test.moc"
