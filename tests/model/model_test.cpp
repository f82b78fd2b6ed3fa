// The display area against a model of its rules: long random runs of presses (left, right,
// middle, through the window and straight into the handlers), clock advances around the 300 ms
// guard and across the 32-bit wrap, and ShowPattern with any number. After every step the window's
// state, the alert sound and the whole surface are compared with what the model says; now and then
// also the whole picture the window shows.
//
// The model below is written from the display area's state and cycle tables only; it shares
// nothing with the window's code but the pattern engine that draws the expected pictures.
//
// Run on a small offscreen screen (QT_QPA_PLATFORM=offscreen:configfile=…, 64 × 48) so that a
// redraw costs next to nothing.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "Disp.h"
#include "fakes.h"
#include "images.h"
#include "toolkit/color.h"

using namespace pattern;

namespace {

// ---- The model ------------------------------------------------------------------------------

// Packed colours (0x00BBGGRR) as the tables give them.
constexpr Color kRed = 0x0000FF, kGreen = 0x008000, kBlue = 0xFF0000, kWhite = 0xFFFFFF,
                kBlack = 0x000000;

struct Model {
  bool shown = false;
  TPatternType patternType = 0;
  TPatternType pattern = 0;
  Color color = toolkit::clBtnFace;
  std::uint32_t lastClickTime = 0;
  bool imageVisible = true;
  // The variant last drawn on the surface, or 0 while nothing has been drawn (no surface yet).
  TPatternType drawn = 0;
  // Whether the last step sounded the alert.
  bool alert = false;

  void ShowPattern(TPatternType n) {
    alert = false;
    patternType = n;
    pattern = 0;
    imageVisible = true;
    // n → what step 8 does: the solid colour (image hidden), or the variant recorded and drawn.
    static const std::map<TPatternType, Color> solid{{2, kRed}, {3, kRed}, {4, kGreen}, {5, kBlue}};
    static const std::map<TPatternType, TPatternType> drawnBy{
        {6, 7}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 12}, {12, 12}, {13, 13}};
    if (n == 1) {
      drawn = 1;  // the cross-hatch records no variant
    } else if (const auto s = solid.find(n); s != solid.end()) {
      imageVisible = false;
      color = s->second;
      if (n == 2) pattern = 3;
    } else if (const auto d = drawnBy.find(n); d != drawnBy.end()) {
      pattern = drawn = d->second;
    }
    shown = true;
  }

  // A press handled at clock `now`; the clock moves on by `drawing` between the interval test and
  // the read after the drawing.
  void Press(Qt::MouseButton button, std::uint32_t now, std::uint32_t drawing) {
    alert = false;
    if (button == Qt::RightButton) {
      shown = false;
      return;
    }
    if (button != Qt::LeftButton && button != Qt::MiddleButton) return;  // no mouse-down at all
    if (static_cast<std::uint32_t>(now - lastClickTime) <= 300) {
      alert = true;
      return;
    }
    if (button == Qt::MiddleButton) {
      shown = false;
      return;
    }
    static const std::map<Color, Color> colourCycle{
        {kRed, kGreen}, {kGreen, kBlue}, {kBlue, kWhite}, {kWhite, kBlack}, {kBlack, kRed}};
    static const std::map<TPatternType, TPatternType> gradationCycle{
        {7, 8}, {8, 9}, {9, 10}, {10, 7}};
    static const std::map<TPatternType, TPatternType> nearColourCycle{{12, 13}, {13, 12}};
    auto step = [&](const std::map<TPatternType, TPatternType>& cycle) {
      if (const auto next = cycle.find(pattern); next != cycle.end())
        pattern = drawn = next->second;
    };
    if (patternType == 2) {
      if (const auto next = colourCycle.find(color); next != colourCycle.end())
        color = next->second;
    } else if (patternType == 6) {
      step(gradationCycle);
    } else if (patternType == 11) {
      step(nearColourCycle);
    }
    lastClickTime = now + drawing;
  }

  // A close request from the system.
  void Close() {
    alert = false;
    shown = false;
  }
};

// ---- Random steps ---------------------------------------------------------------------------

// Reproducible on every standard library: plain modulo on the 64-bit Mersenne twister rather than
// the distributions, whose results the standard leaves open.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  std::uint64_t Below(std::uint64_t n) { return engine_() % n; }
  bool Chance(int percent) { return Below(100) < static_cast<std::uint64_t>(percent); }
  template <typename T, std::size_t N>
  T Pick(const std::array<T, N>& from) {
    return from[Below(N)];
  }

 private:
  std::mt19937_64 engine_;
};

enum class Route { kWindow, kImageHandler, kFormHandler };

struct Step {
  enum Kind { kShowPattern, kPress, kClose } kind = kPress;
  TPatternType n = 0;
  Qt::MouseButton button = Qt::LeftButton;
  Route route = Route::kWindow;
  std::uint32_t now = 0;      // the clock at the step
  std::uint32_t drawing = 0;  // how far the clock moves on at each read
};

TPatternType RandomNumber(Random& r) {
  constexpr std::array<TPatternType, 4> kLauncher{1, 2, 6, 11};
  constexpr std::array<TPatternType, 4> kOdd{INT_MIN, INT_MAX, -1, 14};
  const auto roll = r.Below(100);
  if (roll < 40) return r.Pick(kLauncher);
  if (roll < 85) return static_cast<TPatternType>(r.Below(15));  // 0 … 14
  if (roll < 93) return r.Pick(kOdd);
  return static_cast<TPatternType>(static_cast<std::uint32_t>(r.Below(std::uint64_t{1} << 32)));
}

// The clock for the next step: often just around the guard of the last accepted left press
// (299, 300, 301 after it), otherwise moved on by small, boundary or large amounts. It never goes
// back, counted modulo 2^32, as the real clock does not.
std::uint32_t NextClock(Random& r, std::uint32_t now, std::uint32_t last) {
  constexpr std::array<std::uint32_t, 6> kAroundGuard{299, 300, 301, 0, 1, 302};
  auto ahead = [now](std::uint32_t target) {
    return static_cast<std::uint32_t>(target - now) < (1u << 31);
  };
  if (r.Chance(35)) {
    if (const std::uint32_t target = last + r.Pick(kAroundGuard); ahead(target)) return target;
  }
  // Now and then the last moments before the wrap, where a press and the next one straddle it.
  if (r.Chance(1)) {
    const auto target = static_cast<std::uint32_t>(0x1'0000'0000 - 1 - r.Below(400));
    if (ahead(target)) return target;
  }
  constexpr std::array<std::uint32_t, 5> kBoundary{0, 299, 300, 301, 1};
  const auto roll = r.Below(100);
  if (roll < 30) return now + r.Pick(kBoundary);
  if (roll < 70) return now + static_cast<std::uint32_t>(r.Below(150));
  if (roll < 97) return now + static_cast<std::uint32_t>(r.Below(2'000));
  return now + static_cast<std::uint32_t>(r.Below(std::uint64_t{1} << 31));
}

Step RandomStep(Random& r, const Model& m, std::uint32_t now) {
  Step s;
  s.now = NextClock(r, now, m.lastClickTime);
  constexpr std::array<std::uint32_t, 6> kDrawing{0, 0, 0, 0, 1, 40};
  s.drawing = r.Pick(kDrawing);
  // Nobody can press a hidden window: then the launcher shows a pattern.
  const auto roll = r.Below(100);
  if (!m.shown || roll < 12) {
    s.kind = Step::kShowPattern;
    s.n = RandomNumber(r);
    return s;
  }
  if (roll < 14) {
    s.kind = Step::kClose;
    return s;
  }
  constexpr std::array<Qt::MouseButton, 20> kButtons{
      Qt::LeftButton,  Qt::LeftButton,   Qt::LeftButton,   Qt::LeftButton,  Qt::LeftButton,
      Qt::LeftButton,  Qt::LeftButton,   Qt::LeftButton,   Qt::LeftButton,  Qt::LeftButton,
      Qt::LeftButton,  Qt::LeftButton,   Qt::LeftButton,   Qt::LeftButton,  Qt::LeftButton,
      Qt::RightButton, Qt::MiddleButton, Qt::MiddleButton, Qt::RightButton, Qt::BackButton};
  s.button = r.Pick(kButtons);
  constexpr std::array<Route, 6> kRoutes{Route::kWindow, Route::kWindow,       Route::kWindow,
                                         Route::kWindow, Route::kImageHandler, Route::kFormHandler};
  // Only the window tells other buttons from mouse-downs; the handlers take the three alone.
  s.route = s.button == Qt::BackButton ? Route::kWindow : r.Pick(kRoutes);
  return s;
}

std::string Describe(const Step& s) {
  static const std::map<Qt::MouseButton, const char*> kNames{{Qt::LeftButton, "left"},
                                                             {Qt::RightButton, "right"},
                                                             {Qt::MiddleButton, "middle"},
                                                             {Qt::BackButton, "back"}};
  static const char* const kRoutes[] = {"on the window", "into imgClientMouseDown",
                                        "into FormMouseDown"};
  std::string out = "clock " + std::to_string(s.now) + " (+" + std::to_string(s.drawing) + "): ";
  switch (s.kind) {
    case Step::kShowPattern:
      return out + "ShowPattern(" + std::to_string(s.n) + ")";
    case Step::kClose:
      return out + "close";
    case Step::kPress:
      break;
  }
  return out + kNames.at(s.button) + " press " + kRoutes[static_cast<int>(s.route)];
}

std::string Describe(const Model& m) {
  char text[160];
  std::snprintf(text, sizeof text,
                "%s, FPatternType %d, FPattern %d, Color 0x%06X, FLastClickTime %u, image %s, "
                "surface %d%s",
                m.shown ? "shown" : "hidden", m.patternType, m.pattern, m.color, m.lastClickTime,
                m.imageVisible ? "visible" : "hidden", m.drawn, m.alert ? ", alert" : "");
  return text;
}

// ---- Comparing the window with the model ----------------------------------------------------

// The engine's picture of each drawn variant at the screen's size, made once.
class Pictures {
 public:
  explicit Pictures(QSize size) {
    for (TPatternType v : {1, 7, 8, 9, 10, 12, 13})
      pictures_.emplace(v, EngineRendering(v, size.width(), size.height()));
  }
  const QImage& Of(TPatternType v) const { return pictures_.at(v); }

 private:
  std::map<TPatternType, QImage> pictures_;
};

// Whether the surface holds exactly the picture's pixels (compared in place: this runs after every
// step).
bool SameAs(const Surface& surface, const QImage& picture) {
  if (surface.Width() != picture.width() || surface.Height() != picture.height()) return false;
  for (int y = 0; y < surface.Height(); ++y) {
    if (std::memcmp(surface.Row(y), picture.constScanLine(y), surface.Stride()) != 0) return false;
  }
  return true;
}

// The background colour as it is painted.
QColor Background(Color c) {
  if (c == toolkit::clBtnFace) return QGuiApplication::palette().color(QPalette::Button);
  return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// Where the window and the model part, or nothing.
std::optional<std::string> Difference(TfrmDispArea& a, int alerts, const Model& m,
                                      const Pictures& pictures, bool lookAtWindow) {
  auto differ = [](const char* what, auto actual, auto expected) -> std::optional<std::string> {
    if (actual == expected) return std::nullopt;
    return std::string(what) + " is " + std::to_string(actual) + ", the model says " +
           std::to_string(expected);
  };
  auto differInColour = [](Color actual, Color expected) -> std::optional<std::string> {
    if (actual == expected) return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "Color is 0x%06X, the model says 0x%06X", actual, expected);
    return text;
  };
  std::optional<std::string> d;
  if ((d = differ("visible", a.isVisible(), m.shown))) return d;
  if ((d = differ("FPatternType", a.PatternType(), m.patternType))) return d;
  if ((d = differ("FPattern", a.Pattern(), m.pattern))) return d;
  if ((d = differInColour(a.Color(), m.color))) return d;
  if ((d = differ("FLastClickTime", a.LastClickTime(), m.lastClickTime))) return d;
  if ((d = differ("image visible", a.ImageVisible(), m.imageVisible))) return d;
  if ((d = differ("alerts this step", alerts, m.alert ? 1 : 0))) return d;

  const Surface* surface = a.Image().Picture();
  if ((d = differ("has a surface", surface != nullptr, m.drawn != 0))) return d;
  if (surface && !SameAs(*surface, pictures.Of(m.drawn))) {
    return "the surface is not the engine's picture of " + std::to_string(m.drawn);
  }

  if (lookAtWindow && m.shown) {
    const QSize size = a.size();
    const QImage expected = m.imageVisible && m.drawn != 0
                                ? pictures.Of(m.drawn)
                                : Solid(Background(m.color), size.width(), size.height());
    const long long bad = Mismatches(Grabbed(a), expected);
    if (bad != 0) return "the window shows " + std::to_string(bad) + " wrong pixels";
  }
  return std::nullopt;
}

void Apply(TfrmDispArea& a, const Step& s, Random& r) {
  switch (s.kind) {
    case Step::kShowPattern:
      a.ShowPattern(s.n);
      return;
    case Step::kClose:
      a.close();
      return;
    case Step::kPress:
      break;
  }
  // Position and shift state are not looked at; vary them all the same.
  const int x = static_cast<int>(r.Below(static_cast<std::uint64_t>(a.width())));
  const int y = static_cast<int>(r.Below(static_cast<std::uint64_t>(a.height())));
  const Qt::KeyboardModifiers shift = r.Chance(20) ? Qt::ShiftModifier : Qt::NoModifier;
  switch (s.route) {
    case Route::kWindow:
      QTest::mouseClick(a.windowHandle(), s.button, shift, QPoint(x, y));
      break;
    case Route::kImageHandler:
      a.imgClientMouseDown(&a, s.button, shift, x, y);
      break;
    case Route::kFormHandler:
      a.FormMouseDown(&a, s.button, shift, x, y);
      break;
  }
}

// The situations a run must have met, so that a change to the generator cannot quietly leave the
// guard's edges or the wrap untested.
class Coverage {
 public:
  enum Situation {
    kRefusedAt300,
    kAcceptedAt301,
    kAcceptedAcrossWrap,
    kRefusedAcrossWrap,
    kRightWithinGuard,
    kMiddleAccepted,
    kColourStepped,
    kGradationStepped,
    kNearColourStepped,
    kDrawingTookTime,
    kShowIntMin,
    kShowIntMax,
    kSituations
  };
  static constexpr std::array<const char*, kSituations> kNames{
      "left or middle refused at exactly 300 ms",
      "left accepted at exactly 301 ms",
      "left accepted across the clock's wrap",
      "left refused across the clock's wrap",
      "right within 300 ms",
      "middle accepted",
      "colour cycle stepped",
      "gradation cycle stepped",
      "near-colour cycle stepped",
      "left accepted, drawing took time",
      "ShowPattern(INT_MIN)",
      "ShowPattern(INT_MAX)"};

  // Before the model takes the step.
  void Note(const Step& s, const Model& m) {
    if (s.kind == Step::kShowPattern) {
      if (s.n == INT_MIN) ++met[kShowIntMin];
      if (s.n == INT_MAX) ++met[kShowIntMax];
      return;
    }
    if (s.kind != Step::kPress) return;
    const std::uint32_t d = s.now - m.lastClickTime;
    const bool wrapped = s.now < m.lastClickTime;
    const bool left = s.button == Qt::LeftButton, middle = s.button == Qt::MiddleButton;
    if ((left || middle) && d == 300) ++met[kRefusedAt300];
    if (left && d == 301) ++met[kAcceptedAt301];
    if (left && wrapped) ++met[d > 300 ? kAcceptedAcrossWrap : kRefusedAcrossWrap];
    if (s.button == Qt::RightButton && d <= 300) ++met[kRightWithinGuard];
    if (middle && d > 300) ++met[kMiddleAccepted];
    if (left && d > 300) {
      if (m.patternType == 2) ++met[kColourStepped];
      if (m.patternType == 6) ++met[kGradationStepped];
      if (m.patternType == 11) ++met[kNearColourStepped];
      if (s.drawing != 0) ++met[kDrawingTookTime];
    }
  }

  std::array<int, kSituations> met{};
};

}  // namespace

class ModelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void randomRun_data();
  void randomRun();
};

void ModelTest::initTestCase() {
  // The runs are sized for a small screen; a larger one would only make them slow.
  const QSize size = QGuiApplication::primaryScreen()->size();
  QVERIFY2(size.width() * size.height() <= 64 * 48,
           "run with QT_QPA_PLATFORM=offscreen:configfile=<a 64 × 48 screen>");
}

void ModelTest::randomRun_data() {
  QTest::addColumn<quint64>("seed");
  QTest::addColumn<uint>("clockStart");
  QTest::addColumn<int>("steps");
  // Starting at 0 the first presses fall in the first 300 ms after start-up; near 2^32 the clock
  // wraps within the first seconds of the run.
  QTest::newRow("seed 1, clock from 0") << quint64{1} << 0u << 25'000;
  QTest::newRow("seed 2, clock 1000 before the wrap") << quint64{2} << 0xFFFFFC17u << 25'000;
  QTest::newRow("seed 3, clock 150 before the wrap") << quint64{3} << 0xFFFFFF69u << 25'000;
  QTest::newRow("seed 4, clock at 2^31") << quint64{4} << 0x80000000u << 25'000;
}

void ModelTest::randomRun() {
  QFETCH(quint64, seed);
  QFETCH(uint, clockStart);
  QFETCH(int, steps);

  DispFixture f;
  TfrmDispArea& a = *f.area;
  const Pictures pictures(QGuiApplication::primaryScreen()->size());
  Random r(seed);
  Model m;
  std::uint32_t now = clockStart;
  // The last steps with the model's state after each, written out only on a mismatch.
  struct Taken {
    int number;
    Step step;
    Model after;
  };
  std::deque<Taken> history;
  Coverage coverage;

  for (int i = 0; i < steps; ++i) {
    const Step s = RandomStep(r, m, now);
    now = s.now;
    f.clock->now = s.now;
    f.clock->step = s.drawing;
    const int alertsBefore = f.sound->alerts;

    coverage.Note(s, m);
    Apply(a, s, r);
    QCoreApplication::processEvents();  // the repaints, as after every handler
    switch (s.kind) {
      case Step::kShowPattern:
        m.ShowPattern(s.n);
        break;
      case Step::kClose:
        m.Close();
        break;
      case Step::kPress:
        m.Press(s.button, s.now, s.drawing);
        break;
    }

    history.push_back({i, s, m});
    if (history.size() > 12) history.pop_front();
    const auto difference =
        Difference(a, f.sound->alerts - alertsBefore, m, pictures, /*lookAtWindow=*/i % 97 == 0);
    if (difference) {
      std::string report = "seed " + std::to_string(seed) + ", step " + std::to_string(i) + ": " +
                           *difference + "\nthe last steps, with the model's state after each:";
      for (const Taken& t : history)
        report +=
            "\n  #" + std::to_string(t.number) + " " + Describe(t.step) + " → " + Describe(t.after);
      QFAIL(report.c_str());
    }
  }
  for (int i = 0; i < Coverage::kSituations; ++i)
    qInfo("%6d × %s", coverage.met[i], Coverage::kNames[i]);
  for (int i = 0; i < Coverage::kSituations; ++i)
    QVERIFY2(coverage.met[i] > 0,
             (std::string("the run never met: ") + Coverage::kNames[i]).c_str());
}

QTEST_MAIN(ModelTest)
#include "model_test.moc"
