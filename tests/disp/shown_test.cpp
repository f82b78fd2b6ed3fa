// What a drawing puts on the screen, on the offscreen platform, whose screen shows the window's
// backing store: the paint draws the variant straight into it, and the surface's own pixels are
// drawn only when something needs them. Both must be the variant in view, whatever way it came:
// the first press after ShowPattern, a refused press, a paint of a part of the window.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "Disp.h"
#include "fakes.h"
#include "images.h"
#include "toolkit/color.h"
#include "toolkit/screen.h"

using namespace pattern;

namespace {

// The variant v (a drawn one, or ptNone for the background colour) on the whole screen.
QImage Expected(const TfrmDispArea& a, TPatternType v) {
  const QSize d = toolkit::DeviceSizes().Of(*a.screen());
  return v == ptNone ? Solid(toolkit::ToQColor(a.Color(), a.palette()), d.width(), d.height())
                     : EngineRendering(v, d.width(), d.height());
}

// Both what the screen shows and, for a drawn variant, the surface are the variant v.
bool Shows(TfrmDispArea& a, TPatternType v) {
  if (!QTest::qWaitForWindowExposed(&a)) return false;
  QCoreApplication::processEvents();
  const QImage expected = Expected(a, v);
  if (Mismatches(OnScreen(a), expected) != 0) return false;
  return v == ptNone || Mismatches(SurfaceImage(*a.Image().Picture()), expected) == 0;
}

}  // namespace

class ShownTest : public QObject {
  Q_OBJECT

 private slots:
  void firstPressAfterShowPattern_data();
  void firstPressAfterShowPattern();
  void refusedPressChangesNothing();
  void partOfTheWindowRepainted();
};

void ShownTest::firstPressAfterShowPattern_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("first");   // ptNone: a solid colour
  QTest::addColumn<int>("second");  // after one press
  QTest::addColumn<int>("third");   // after two
  QTest::newRow("colours") << 2 << int{ptNone} << int{ptNone} << int{ptNone};
  QTest::newRow("gradations") << 6 << 7 << 8 << 9;
  QTest::newRow("near colours") << 11 << 12 << 13 << 12;
}

// A press at once after ShowPattern, before the window has been painted, and one after it was.
void ShownTest::firstPressAfterShowPattern() {
  QFETCH(int, n);
  QFETCH(int, first);
  QFETCH(int, second);
  QFETCH(int, third);
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 10'000;
  a.ShowPattern(n);
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QVERIFY(Shows(a, second));
  if (n == ptColorFill) QCOMPARE(a.Color(), clGreen);

  f.clock->now = 20'000;
  a.ShowPattern(n);
  QVERIFY(Shows(a, first));
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QVERIFY(Shows(a, second));
  f.clock->now = 30'000;
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QVERIFY(Shows(a, third));
  QCOMPARE(f.sound->alerts, 0);
}

// A press within 300 ms of the one that drew the variant straight onto the screen changes
// neither the screen nor the surface.
void ShownTest::refusedPressChangesNothing() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 10'000;
  a.ShowPattern(6);
  QVERIFY(Shows(a, 7));
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  f.clock->now += 300;
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QCOMPARE(f.sound->alerts, 1);
  QCOMPARE(a.Pattern(), 8);
  QVERIFY(Shows(a, 8));
  a.imgClientMouseDown(&a, Qt::MiddleButton, Qt::NoModifier, 0, 0);
  QCOMPARE(f.sound->alerts, 2);
  QVERIFY(Shows(a, 8));
}

// A paint of part of the window cannot draw the variant straight: it shows the surface's pixels,
// drawn for it. Hiding and showing again paints the whole window once more.
void ShownTest::partOfTheWindowRepainted() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 10'000;
  a.ShowPattern(11);
  QVERIFY(Shows(a, 12));
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  a.repaint(QRect(100, 50, 300, 200));
  QVERIFY(Shows(a, 13));
  a.hide();
  a.show();
  QVERIFY(Shows(a, 13));
}

QTEST_MAIN(ShownTest)
#include "shown_test.moc"
