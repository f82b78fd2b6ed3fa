// The display area on configured offscreen screens: two screens of different sizes, at scale 1,
// 1.5 (logical DPI 144) and 2 (QT_SCALE_FACTOR). Every device pixel of the chosen screen must be
// the pixel the engine draws for that screen's device size, and the surface follows the screen.
// Run as: chirarin_disp_screens_tests <scale1|dpi144|scale2|huge> [Qt Test options]
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Disp.h"
#include "fakes.h"
#include "images.h"
#include "toolkit/exception.h"

using namespace pattern;

namespace {

// The two screens, in device pixels, as the test is configured: the first is primary.
const QRect kScreens[] = {QRect(0, 0, 1024, 768), QRect(1024, 0, 1365, 767)};

QScreen* ScreenNo(int i) {
  return QGuiApplication::screens().at(i);
}

void PointAt(int i) {
  QCursor::setPos(ScreenNo(i)->geometry().center());
}

}  // namespace

class ScreensTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void wholeScreen_data();
  void wholeScreen();
  void surfaceFollowsScreen();
  void activeWindowChoosesScreen();
  void shownWindowMovesToLaunchersScreen();
};

void ScreensTest::init() {
  QCOMPARE(QGuiApplication::screens().size(), 2);
}

void ScreensTest::wholeScreen_data() {
  QTest::addColumn<int>("screen");
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("variant");  // drawn variant, or ptNone for red
  for (int screen : {0, 1}) {
    for (auto [n, v] : std::vector<std::pair<int, int>>{
             {1, 1}, {6, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 12}, {13, 13}, {2, ptNone}}) {
      QTest::addRow("screen %d, %d", screen, n) << screen << n << v;
    }
  }
}

void ScreensTest::wholeScreen() {
  QFETCH(int, screen);
  QFETCH(int, n);
  QFETCH(int, variant);
  const QSize device = kScreens[screen].size();

  DispFixture f;
  PointAt(screen);
  f.area->ShowPattern(n);
  QVERIFY(QTest::qWaitForWindowExposed(f.area.get()));
  QCOMPARE(f.area->screen(), ScreenNo(screen));
  QCOMPARE(f.area->geometry(), ScreenNo(screen)->geometry());
  if (variant != ptNone) {
    QCOMPARE(f.area->Image().Picture()->Width(), device.width());
    QCOMPARE(f.area->Image().Picture()->Height(), device.height());
  }
  const QImage expected = variant == ptNone
                              ? Solid(Qt::red, device.width(), device.height())
                              : EngineRendering(variant, device.width(), device.height());
  QCOMPARE(Mismatches(Grabbed(*f.area, device), expected), 0);
}

// A showing on a screen of another size makes the surface anew at that size; nothing else of
// the state changes.
void ScreensTest::surfaceFollowsScreen() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 50'000;
  PointAt(0);
  a.ShowPattern(6);
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  a.ShowPattern(3);
  a.imgClientMouseDown(&a, Qt::RightButton, Qt::NoModifier, 0, 0);
  QCOMPARE(a.Image().Picture()->Width(), kScreens[0].width());

  PointAt(1);
  a.ShowPattern(0);
  const QSize second = kScreens[1].size();
  QCOMPARE(a.screen(), ScreenNo(1));
  QCOMPARE(a.Image().Picture()->Width(), second.width());
  QCOMPARE(a.Image().Picture()->Height(), second.height());
  QCOMPARE(a.Color(), clRed);
  QCOMPARE(a.LastClickTime(), 50'000u);

  a.ShowPattern(10);
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  QCOMPARE(Mismatches(Grabbed(a, second), EngineRendering(10, second.width(), second.height())), 0);
}

// The launcher's screen wins over the pointer's.
void ScreensTest::activeWindowChoosesScreen() {
  QWidget launcher;
  launcher.setGeometry(QRect(ScreenNo(1)->geometry().topLeft() + QPoint(50, 50), QSize(200, 100)));
  launcher.show();
  launcher.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&launcher));
  QCOMPARE(launcher.screen(), ScreenNo(1));

  DispFixture f;
  PointAt(0);
  f.area->ShowPattern(1);
  QCOMPARE(f.area->screen(), ScreenNo(1));
  QCOMPARE(f.area->geometry(), ScreenNo(1)->geometry());
  QCOMPARE(f.area->Image().Picture()->Width(), kScreens[1].width());
}

// Shown on the first screen, asked again from a launcher on the second: the window moves there
// and the pattern is drawn for the second screen's size.
void ScreensTest::shownWindowMovesToLaunchersScreen() {
  DispFixture f;
  PointAt(0);
  f.area->ShowPattern(6);
  QVERIFY(QTest::qWaitForWindowExposed(f.area.get()));
  QCOMPARE(f.area->screen(), ScreenNo(0));

  QWidget launcher;
  launcher.setGeometry(QRect(ScreenNo(1)->geometry().topLeft() + QPoint(50, 50), QSize(200, 100)));
  launcher.show();
  launcher.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&launcher));
  f.area->ShowPattern(13);
  QVERIFY(QTest::qWaitForWindowExposed(f.area.get()));
  QCOMPARE(f.area->screen(), ScreenNo(1));
  QCOMPARE(f.area->geometry(), ScreenNo(1)->geometry());
  const QSize second = kScreens[1].size();
  QCOMPARE(
      Mismatches(Grabbed(*f.area, second), EngineRendering(13, second.width(), second.height())),
      0);
}

// A screen far too large for memory: ShowPattern raises the toolkit's exception and leaves the
// window hidden and its state untouched.
class HugeScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void surfaceTooLarge();
};

void HugeScreenTest::surfaceTooLarge() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  QSignalSpy shown(&a, &TfrmDispArea::PatternShown);
  for (int n : {1, 6, 11}) {
    QVERIFY_THROWS_EXCEPTION(toolkit::Exception, a.ShowPattern(n));
    QVERIFY(!a.isVisible());
    QCOMPARE(a.PatternType(), 0);
    QCOMPARE(a.Pattern(), ptNone);
    QVERIFY(!a.Image().HasPicture());
    QCOMPARE(a.size(), QSize(630, 423));
  }
  QCOMPARE(shown.count(), 0);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s scale1|dpi144|scale2|huge [Qt Test options]\n", argv[0]);
    return 2;
  }
  // The screens come with the test's environment (QT_QPA_PLATFORM, QT_SCALE_FACTOR).
  const QByteArray config = argv[1];
  const bool huge = config == "huge";

  std::vector<char*> args{argv[0]};
  for (int i = 2; i < argc; ++i)
    args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  QApplication app(count, args.data());
  if (huge) {
    HugeScreenTest test;
    return QTest::qExec(&test, count, args.data());
  }
  const qreal expected_ratio = config == "scale2" ? 2.0 : config == "dpi144" ? 1.5 : 1.0;
  if (ScreenNo(0)->devicePixelRatio() != expected_ratio) {
    std::fprintf(stderr, "screens did not take the scale %g\n", expected_ratio);
    return 2;
  }
  ScreensTest test;
  return QTest::qExec(&test, count, args.data());
}

#include "screens_test.moc"
