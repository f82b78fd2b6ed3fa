// The display area's behaviour on the offscreen platform at scale 1: ShowPattern for every number,
// the three cycles of a left press, the 300 ms rule and what carries over between showings.
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <climits>

#include "Disp.h"
#include "fakes.h"
#include "images.h"
#include "toolkit/color.h"

using namespace pattern;

namespace {

// At scale 1 this logical size is also the number of device pixels, so it can be compared with
// surfaces and grabs directly.
QSize ScreenSize() {
  return QGuiApplication::primaryScreen()->size();
}

// The surface as the engine draws variant v at the screen's size, or an empty image for ptNone.
QImage Expected(TPatternType v) {
  // A null image equals the null image that Shown gives for no picture, so rows without a surface
  // need no check of their own.
  if (v == ptNone) return {};
  return EngineRendering(v, ScreenSize().width(), ScreenSize().height());
}

// Reads the surface itself and not the window, so it also tells what is kept while the image is
// hidden or the window closed.
QImage Shown(const TfrmDispArea& area) {
  const Surface* s = area.Image().Picture();
  return s ? SurfaceImage(*s) : QImage();
}

}  // namespace

// Each test, and each row of a table, builds its own DispFixture with a fresh form, a clock set by
// hand and a sound that only counts its alerts. Nothing carries over from one to the next.
class DispTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs the private slots as tests. A slot ending in _data is no test: it fills the table
  // for the slot of the same name, which then runs once for each row.
  void formDefinition();
  void showPattern_data();
  void showPattern();
  void leftPressCycles_data();
  void leftPressCycles();
  void leftPressWithoutCycle_data();
  void leftPressWithoutCycle();
  void clickInterval_data();
  void clickInterval();
  void pressTimeIsReadAfterDrawing();
  void rightPressNeverRefused();
  void middlePress();
  void closingKeepsState();
  void colorFillRestartsAtRed();
  void otherColorsStay_data();
  void otherColorsStay();
  void pressesReachHandlerThroughForm();
  void doubleClickAdvancesOnce();
  void otherButtonsAreNoPress();
  void imageComesBackAfterSolidColor();
  void nothingDrawnShowsBackground();
};

void DispTest::formDefinition() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  QCOMPARE(a.windowTitle(), QStringLiteral("表示領域として使われます"));
  QVERIFY(a.windowFlags() & Qt::FramelessWindowHint);
  QVERIFY(a.windowFlags() & Qt::WindowStaysOnTopHint);
  QVERIFY(a.isWindow());
  QVERIFY(!a.isVisible());
  // The size before the first showing; ShowPattern later stretches the window over the whole
  // screen.
  QCOMPARE(a.size(), QSize(630, 423));
  QCOMPARE(a.Color(), rules::clBtnFace);
  QCOMPARE(a.PatternType(), 0);
  QCOMPARE(a.Pattern(), ptNone);
  QCOMPARE(a.LastClickTime(), 0u);
  QVERIFY(a.ImageVisible());
  QVERIFY(!a.Image().HasPicture());
  // The image fills the client area, also after the window's size changes.
  a.show();
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  QCOMPARE(a.Image().geometry(), a.rect());
  // The new size reaches the image through the event loop, so the check below retries until it has
  // arrived.
  a.resize(333, 222);
  QTRY_COMPARE(a.Image().geometry(), QRect(0, 0, 333, 222));
}

// Each row must give its values in the order and with the types of these columns. Numbers outside
// 1 to 13 leave colour and surface as they were.
void DispTest::showPattern_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("pattern");  // FPattern afterwards
  QTest::addColumn<bool>("imageVisible");
  QTest::addColumn<Color>("color");  // background afterwards (clBtnFace when untouched)
  QTest::addColumn<int>("drawn");    // the variant on the surface, ptNone for no surface

  const Color face = rules::clBtnFace;
  QTest::newRow("INT_MIN") << INT_MIN << 0 << true << face << ptNone;
  QTest::newRow("-1") << -1 << 0 << true << face << ptNone;
  QTest::newRow("0 ptNone") << 0 << 0 << true << face << ptNone;
  QTest::newRow("1 cross-hatch") << 1 << 0 << true << face << ptClossHatch;
  // 2 and 3 both show red, but only 2 sets FPattern to 3; the single colours leave it at 0.
  // Colours are written blue, green, red from the high byte down, so 0xFF0000 is blue.
  QTest::newRow("2 colour group") << 2 << 3 << false << clRed << ptNone;
  QTest::newRow("3 red") << 3 << 0 << false << Color{0x0000FF} << ptNone;
  QTest::newRow("4 green") << 4 << 0 << false << Color{0x008000} << ptNone;
  QTest::newRow("5 blue") << 5 << 0 << false << Color{0xFF0000} << ptNone;
  // 6 starts its group at 7 and so ends in the same state as 7 itself, apart from PatternType.
  // That number is what lets a left press step on after 6 and not after 7.
  QTest::newRow("6 gradation group") << 6 << 7 << true << face << 7;
  QTest::newRow("7") << 7 << 7 << true << face << 7;
  QTest::newRow("8") << 8 << 8 << true << face << 8;
  QTest::newRow("9") << 9 << 9 << true << face << 9;
  QTest::newRow("10") << 10 << 10 << true << face << 10;
  QTest::newRow("11 near-colour group") << 11 << 12 << true << face << 12;
  QTest::newRow("12") << 12 << 12 << true << face << 12;
  QTest::newRow("13") << 13 << 13 << true << face << 13;
  QTest::newRow("14") << 14 << 0 << true << face << ptNone;
  QTest::newRow("INT_MAX") << INT_MAX << 0 << true << face << ptNone;
}

void DispTest::showPattern() {
  QFETCH(int, n);
  QFETCH(int, pattern);
  QFETCH(bool, imageVisible);
  QFETCH(Color, color);
  QFETCH(int, drawn);

  DispFixture f;
  TfrmDispArea& a = *f.area;
  // The spy has to be connected before the call, or it would miss the signal.
  QSignalSpy shown(&a, &TfrmDispArea::PatternShown);
  // The call succeeds and the window is shown full screen for every number, even one that draws
  // nothing.
  QVERIFY(a.ShowPattern(n));

  QCOMPARE(a.PatternType(), n);
  QCOMPARE(a.Pattern(), pattern);
  QCOMPARE(a.ImageVisible(), imageVisible);
  QCOMPARE(a.Color(), color);
  QCOMPARE(a.LastClickTime(), 0u);
  QCOMPARE(Shown(a), Expected(drawn));
  QVERIFY(a.isVisible());
  QVERIFY(a.isFullScreen());
  QCOMPARE(a.geometry(), QGuiApplication::primaryScreen()->geometry());
  QCOMPARE(a.cursor().shape(), Qt::BlankCursor);
  QCOMPARE(shown.count(), 1);
  // The signal carries the number asked for, not the pattern it led to: 2 for the colour group,
  // not 3.
  QCOMPARE(shown.at(0).at(0).toInt(), n);
}

// Each list runs past the end of its cycle to show the wrap. The colours go red, green, blue,
// white, black and back to red; FPattern stays 3 throughout, so the step is taken from the colour
// alone.
void DispTest::leftPressCycles_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<QList<int>>("patterns");  // FPattern after each press
  QTest::addColumn<QList<Color>>("colors");  // Color after each press (empty: not looked at)

  QTest::newRow("2 colours") << 2 << QList<int>{3, 3, 3, 3, 3, 3}
                             << QList<Color>{0x008000, 0xFF0000, 0xFFFFFF,
                                             0x000000, 0x0000FF, 0x008000};
  QTest::newRow("6 gradations") << 6 << QList<int>{8, 9, 10, 7, 8} << QList<Color>{};
  QTest::newRow("11 near colours") << 11 << QList<int>{13, 12, 13} << QList<Color>{};
}

void DispTest::leftPressCycles() {
  QFETCH(int, n);
  QFETCH(QList<int>, patterns);
  QFETCH(QList<Color>, colors);

  DispFixture f;
  TfrmDispArea& a = *f.area;
  // Far enough from the initial press time of 0 that the first press passes the interval test.
  f.clock->now = 10'000;
  a.ShowPattern(n);
  for (qsizetype i = 0; i < patterns.size(); ++i) {
    // 301 ms is the shortest gap that passes.
    f.clock->now += 301;
    a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 5, 5);
    QCOMPARE(a.Pattern(), patterns[i]);
    QCOMPARE(a.LastClickTime(), f.clock->now);
    // The group's number must survive each step, because the next press picks its cycle by it.
    QCOMPARE(a.PatternType(), n);
    QVERIFY(a.isVisible());
    if (!colors.isEmpty()) {
      QCOMPARE(a.Color(), colors[i]);
      QVERIFY(!a.ImageVisible());
    } else {
      QCOMPARE(Shown(a), Expected(patterns[i]));
    }
  }
  QCOMPARE(f.sound->alerts, 0);
}

// Every number here lacks a cycle, including the members of the groups when they are asked for by
// their own number.
void DispTest::leftPressWithoutCycle_data() {
  QTest::addColumn<int>("n");
  for (int n : {INT_MIN, -5, 0, 1, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, INT_MAX}) {
    QTest::addRow("%d", n) << n;
  }
}

// Such a press changes nothing on screen but still records its time, so a second one within
// 300 ms is refused.
void DispTest::leftPressWithoutCycle() {
  QFETCH(int, n);
  DispFixture f;
  TfrmDispArea& a = *f.area;
  a.ShowPattern(n);
  // The state is taken after the showing, so the same checks serve rows with a drawn picture, with
  // a solid colour and with nothing.
  const int pattern = a.Pattern();
  const Color color = a.Color();
  const bool image = a.ImageVisible();
  const QImage before = Shown(a);

  f.clock->now = 5'000;
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QCOMPARE(a.LastClickTime(), 5'000u);
  QCOMPARE(a.Pattern(), pattern);
  QCOMPARE(a.Color(), color);
  QCOMPARE(a.ImageVisible(), image);
  QCOMPARE(Shown(a), before);
  QCOMPARE(f.sound->alerts, 0);

  // Exactly 300 ms is still too soon. The refused press leaves the time at 5'000, so repeated
  // quick presses do not prolong the wait.
  f.clock->now = 5'300;
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QCOMPARE(f.sound->alerts, 1);
  QCOMPARE(a.LastClickTime(), 5'000u);
}

// A press passes when now - last, in unsigned 32-bit arithmetic, is more than 300. Without an
// earlier press last is 0, so presses are refused while the clock itself reads 300 or less.
void DispTest::clickInterval_data() {
  QTest::addColumn<bool>("earlierPress");  // an accepted left press at `last` first
  QTest::addColumn<uint>("last");
  QTest::addColumn<uint>("now");
  QTest::addColumn<bool>("passes");

  QTest::newRow("no press yet, clock at 300") << false << 0u << 300u << false;
  QTest::newRow("no press yet, clock at 301") << false << 0u << 301u << true;
  QTest::newRow("299 after") << true << 1000u << 1299u << false;
  QTest::newRow("300 after") << true << 1000u << 1300u << false;
  QTest::newRow("301 after") << true << 1000u << 1301u << true;
  // 0x2C - 0xFFFFFF00 wraps to 0x12C, which is 300; the next row gives 301. A plain comparison of
  // the two times would go wrong here.
  QTest::newRow("300 across the wrap") << true << 0xFFFFFF00u << 0x2Cu << false;
  QTest::newRow("301 across the wrap") << true << 0xFFFFFF00u << 0x2Du << true;
  QTest::newRow("clock read 0 after wrap, 1 ms") << true << 0xFFFFFFFFu << 0u << false;
  // The difference is 0x80000000, which would be negative as a signed number and be refused.
  QTest::newRow("2^31 later") << true << 1000u << 0x800003E8u << true;
}

// Left presses on the gradations: a passing one steps on, a refused one only sounds the alert.
void DispTest::clickInterval() {
  QFETCH(bool, earlierPress);
  QFETCH(uint, last);
  QFETCH(uint, now);
  QFETCH(bool, passes);

  DispFixture f;
  TfrmDispArea& a = *f.area;
  a.ShowPattern(6);
  // The earlier press must itself pass, so each last in those rows is more than 300 away from the
  // initial 0. It moves the pattern from 7 to 8.
  if (earlierPress) {
    f.clock->now = last;
    a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
    QCOMPARE(a.LastClickTime(), last);
    QCOMPARE(a.Pattern(), 8);
  }
  const int before = a.Pattern();
  const QImage picture = Shown(a);

  f.clock->now = now;
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  if (passes) {
    QCOMPARE(f.sound->alerts, 0);
    // Without an earlier press the step is from 7 to 8, with one from 8 to 9.
    QCOMPARE(a.Pattern(), before == 8 ? 9 : 8);
    QCOMPARE(a.LastClickTime(), now);
  } else {
    QCOMPARE(f.sound->alerts, 1);
    QCOMPARE(a.Pattern(), before);
    QCOMPARE(a.LastClickTime(), last);
    QCOMPARE(Shown(a), picture);
  }
  QVERIFY(a.isVisible());
}

// The recorded time is the clock after the drawing, not the one the interval test read.
void DispTest::pressTimeIsReadAfterDrawing() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  a.ShowPattern(11);
  f.clock->now = 2'000;
  // Each reading moves the clock on by 40: the interval test reads 2'000 and the reading after the
  // drawing gives 2'040. The time spent drawing therefore does not count towards the 300 ms.
  f.clock->step = 40;
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QCOMPARE(a.Pattern(), 13);
  QCOMPARE(a.LastClickTime(), 2'040u);
}

void DispTest::rightPressNeverRefused() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 100;  // within 300 ms of the start
  a.ShowPattern(6);
  a.imgClientMouseDown(&a, Qt::RightButton, Qt::NoModifier, 0, 0);
  QVERIFY(!a.isVisible());
  QCOMPARE(f.sound->alerts, 0);
  // A right press leaves no time behind, so it never delays a left press after the next showing.
  QCOMPARE(a.LastClickTime(), 0u);

  f.clock->now = 1'000;
  // Showing the group again starts it over at 7, so the left press below leads to 8.
  a.ShowPattern(6);
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QCOMPARE(a.LastClickTime(), 1'000u);
  f.clock->now = 1'001;  // right after an accepted left press
  a.imgClientMouseDown(&a, Qt::RightButton, Qt::NoModifier, 0, 0);
  QVERIFY(!a.isVisible());
  QCOMPARE(f.sound->alerts, 0);
  QCOMPARE(a.LastClickTime(), 1'000u);
  QCOMPARE(a.Pattern(), 8);
}

// The middle button shares the interval test with the left one and closes like the right one, but
// records no time of its own.
void DispTest::middlePress() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 1'000;
  a.ShowPattern(6);
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  const QImage picture = Shown(a);

  f.clock->now = 1'300;  // too soon: alert, pattern stays
  a.imgClientMouseDown(&a, Qt::MiddleButton, Qt::NoModifier, 0, 0);
  QCOMPARE(f.sound->alerts, 1);
  QVERIFY(a.isVisible());
  QCOMPARE(a.Pattern(), 8);
  QCOMPARE(Shown(a), picture);

  // 301 ms are counted from the left press at 1'000; the refused press at 1'300 did not restart
  // the wait.
  f.clock->now = 1'301;  // late enough: closes, time stays
  a.imgClientMouseDown(&a, Qt::MiddleButton, Qt::NoModifier, 0, 0);
  QCOMPARE(f.sound->alerts, 1);
  QVERIFY(!a.isVisible());
  QCOMPARE(a.LastClickTime(), 1'000u);
  QCOMPARE(a.Pattern(), 8);
}

// Closing only hides: the press time, the colour and the surface carry over.
void DispTest::closingKeepsState() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 7'000;
  a.ShowPattern(2);
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);  // green
  QVERIFY(a.close());
  QVERIFY(!a.isVisible());

  // Nothing is drawn for 0, so the green from before closing stays as the background. The image is
  // visible again but has no picture, since only solid colours were shown so far.
  a.ShowPattern(0);
  QCOMPARE(a.Color(), clGreen);
  QCOMPARE(a.PatternType(), 0);
  QCOMPARE(a.Pattern(), ptNone);
  QVERIFY(a.ImageVisible());
  QVERIFY(!a.Image().HasPicture());

  a.ShowPattern(9);
  const QImage gradation = Shown(a);
  a.imgClientMouseDown(&a, Qt::RightButton, Qt::NoModifier, 0, 0);
  f.clock->now = 7'300;
  // A number that draws nothing brings back the window with the last surface still on it, here
  // gradation 9.
  a.ShowPattern(-3);
  QCOMPARE(Shown(a), gradation);
  QCOMPARE(Shown(a), Expected(9));
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QCOMPARE(f.sound->alerts, 1);  // 300 ms after the press before closing
  QCOMPARE(a.LastClickTime(), 7'000u);
  // The press passes and records its time although -3 has no cycle to step through.
  f.clock->now = 7'301;
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QCOMPARE(f.sound->alerts, 1);
  QCOMPARE(a.LastClickTime(), 7'301u);
}

void DispTest::colorFillRestartsAtRed() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 1'000;
  a.ShowPattern(2);
  // Three accepted presses lead from red over green and blue to white, so the restart below is
  // told apart from a mere next step, which would be black.
  for (int i = 0; i < 3; ++i) {
    f.clock->now += 400;
    a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  }
  QCOMPARE(a.Color(), clWhite);
  a.ShowPattern(2);
  QCOMPARE(a.Color(), clRed);
  QCOMPARE(a.Pattern(), ptFillRed);
  f.clock->now += 400;
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QCOMPARE(a.Color(), clGreen);
}

// The cycle steps only from its own five colours, compared over all 32 bits: its green is
// 0x008000, so 0x00FF00 is not part of it, and a set high byte makes red a different value.
void DispTest::otherColorsStay_data() {
  QTest::addColumn<Color>("color");
  QTest::newRow("clBtnFace") << rules::clBtnFace;
  QTest::newRow("one step from black") << Color{0x000001};
  QTest::newRow("green at 255") << Color{0x00FF00};
  QTest::newRow("red with a high byte") << Color{0x010000FF};
}

void DispTest::otherColorsStay() {
  QFETCH(Color, color);
  DispFixture f;
  TfrmDispArea& a = *f.area;
  a.ShowPattern(2);
  // Set after the showing, because ShowPattern(2) sets the colour to red.
  a.SetColor(color);
  f.clock->now = 3'000;
  a.imgClientMouseDown(&a, Qt::LeftButton, Qt::NoModifier, 0, 0);
  QCOMPARE(a.Color(), color);
  // The press counts as accepted though no colour follows, so the next one still has to wait.
  QCOMPARE(a.LastClickTime(), 3'000u);
  QCOMPARE(a.Pattern(), ptFillRed);
}

// While the image is hidden (the solid colours) presses land on the window itself and take the
// same way; while it is shown they land on the image.
void DispTest::pressesReachHandlerThroughForm() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 1'000;
  a.ShowPattern(2);
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  // Sent to the form directly, where the press lands while the image is hidden.
  QTest::mouseClick(&a, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QCOMPARE(a.Color(), clGreen);
  QCOMPARE(a.LastClickTime(), 1'000u);
  QTest::mouseClick(&a, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  QVERIFY(!a.isVisible());

  f.clock->now = 2'000;
  a.ShowPattern(6);
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  // Sent to the native window, so that Qt itself finds the widget under the pointer, which is now
  // the image.
  QTest::mouseClick(a.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QCOMPARE(a.Pattern(), 8);
  QCOMPARE(a.LastClickTime(), 2'000u);
  f.clock->now = 2'400;
  QTest::mouseClick(a.windowHandle(), Qt::MiddleButton, Qt::NoModifier, QPoint(20, 20));
  QVERIFY(!a.isVisible());
  QCOMPARE(f.sound->alerts, 0);
}

// The second press of a double click is a press of its own: within 300 ms it is refused.
void DispTest::doubleClickAdvancesOnce() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  f.clock->now = 1'000;
  a.ShowPattern(6);
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  // The clock stands still, so the second press comes 0 ms after the first. The one alert proves
  // that it reached the handler and was refused, not dropped on the way.
  QTest::mouseDClick(a.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QCOMPARE(a.Pattern(), 8);
  QCOMPARE(f.sound->alerts, 1);

  a.ShowPattern(2);
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  f.clock->now = 5'000;
  // The first press already hides the window; the second must neither show it again nor sound an
  // alert.
  QTest::mouseDClick(a.windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
  QVERIFY(!a.isVisible());
  QCOMPARE(f.sound->alerts, 1);
}

// Only left, right and middle are mouse-down buttons; the side buttons neither close nor sound.
void DispTest::otherButtonsAreNoPress() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  // Within the first 300 ms, so a side button taken for a left or middle press would be caught by
  // its alert.
  f.clock->now = 100;
  // 2 has the image hidden and 6 has it shown, so both the form and the image are tried as
  // receivers.
  for (int n : {2, 6}) {
    a.ShowPattern(n);
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    QTest::mouseClick(a.windowHandle(), Qt::BackButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseClick(a.windowHandle(), Qt::ForwardButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(a.isVisible());
    QCOMPARE(f.sound->alerts, 0);
  }
}

// A solid colour hides the image; a drawn pattern shows it again, over the colour.
void DispTest::imageComesBackAfterSolidColor() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  a.ShowPattern(2);
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  const QSize device = ScreenSize();
  // Grabs what the window paints, so this checks the visible result and not only the stored state.
  QCOMPARE(Mismatches(a.grab().toImage(), Solid(Qt::red, device.width(), device.height())), 0);
  a.ShowPattern(1);
  QVERIFY(a.ImageVisible());
  // The red stays set beneath the cross-hatch and would show again where no picture covers it.
  QCOMPARE(a.Color(), clRed);
  QCOMPARE(Mismatches(a.grab().toImage(), Expected(ptClossHatch)), 0);
}

// Before anything is drawn the image has no picture and the button-face colour shows.
void DispTest::nothingDrawnShowsBackground() {
  DispFixture f;
  TfrmDispArea& a = *f.area;
  a.ShowPattern(0);
  QVERIFY(QTest::qWaitForWindowExposed(&a));
  const QSize device = ScreenSize();
  // The button-face colour depends on the system, so the expected value is taken from the window's
  // palette and not written as a number.
  const QColor face = a.palette().color(QPalette::Button);
  QCOMPARE(Mismatches(a.grab().toImage(), Solid(face, device.width(), device.height())), 0);
  // With still no picture, the visible image lets the green left by pattern 4 through: (0, 128, 0)
  // is the 0x008000 of the table.
  a.ShowPattern(4);
  a.ShowPattern(0);
  QCOMPARE(
      Mismatches(a.grab().toImage(), Solid(QColor(0, 128, 0), device.width(), device.height())), 0);
}

// Creates the application object before the tests run, which the screen and the windows need. The
// moc output is included below because the class with Q_OBJECT is defined in this source and not
// in a header.
QTEST_MAIN(DispTest)
#include "disp_test.moc"
