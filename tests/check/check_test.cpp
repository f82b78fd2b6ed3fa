// chirarin-check's verdict and report, from facts made up for each case: which facts make a
// monitor "not 1:1" or "cannot tell" on which platform, the exit status over several monitors, and
// that the JSON is well formed and holds the same.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <string>
#include <vector>

#include "desktop.h"

namespace {

using check::Desktop;
using check::Monitor;
using check::Platform;
using check::Verdict;

// A monitor that shows everything 1:1: every fact told and harmless.
Monitor Clean(std::string name = "DP-1") {
  // Each case starts from this monitor and changes only what it is about, so an unexpected verdict
  // points at that change. The area is x, y, width, height: 1920 x 1080 gives the 2073600 pixels
  // that the read-back cases count.
  Monitor m;
  m.name = std::move(name);
  m.area = {0, 0, 1920, 1080};
  m.scale = 1;
  m.depth = 24;
  m.gamma_identity = true;
  m.hdr = false;
  return m;
}

// Every other fact of the desktop keeps its default, so a case that needs drawing in device pixels
// or a read-back has to switch it on itself.
Desktop On(Platform platform, std::vector<Monitor> monitors) {
  Desktop d;
  d.platform = platform;
  d.monitors = std::move(monitors);
  return d;
}

// One row of the table: a clean monitor on the platform, one change to it, and the judgement that
// must follow.
struct Case {
  const char* name;
  Platform platform;
  // Gets the desktop as well as its only monitor, because some facts belong to the desktop as a
  // whole. The monitor is a reference into the desktop's list, so a change must not add or remove
  // monitors.
  std::function<void(Desktop&, Monitor&)> change;
  Verdict verdict;
  // Compared as a whole list, so a missing, extra or reordered reason fails the case even when the
  // verdict is right.
  std::vector<Verdict> reasons;  // their kinds, in order
  std::string says;              // in the reasons' text (what and fix), if not empty
};

// One line for each reason, with what and fix joined by a space. It serves both for the search for
// the expected words and as the message of a failing check.
std::string Said(const check::Judgement& j) {
  std::string all;
  for (const check::Reason& r : j.reasons)
    all += r.what + " " + r.fix + "\n";
  return all;
}

class CheckVerdict : public testing::TestWithParam<Case> {};

TEST_P(CheckVerdict, FollowsFromTheFacts) {
  const Case& c = GetParam();
  Desktop d = On(c.platform, {Clean()});
  // The monitor lies inside d, so Judge sees the change through both of its arguments.
  c.change(d, d.monitors[0]);
  const check::Judgement j = check::Judge(d, d.monitors[0]);
  EXPECT_EQ(j.verdict, c.verdict) << Said(j);
  std::vector<Verdict> kinds;
  for (const check::Reason& r : j.reasons)
    kinds.push_back(r.kind);
  EXPECT_EQ(kinds, c.reasons) << Said(j);
  if (!c.says.empty()) {
    EXPECT_NE(Said(j).find(c.says), std::string::npos) << Said(j);
  }
}

constexpr Verdict kNot = Verdict::kNot;
constexpr Verdict kUnknown = Verdict::kCannotTell;
constexpr Verdict kOne = Verdict::kOneToOne;

// The first field also becomes the test's name, so it must be unique and hold only letters, digits
// and underscores.
const Case kCases[] = {
    {"Clean", Platform::kX11, [](Desktop&, Monitor&) {}, kOne, {}, ""},
    {"Depth16",
     Platform::kX11,
     [](Desktop&, Monitor& m) { m.depth = 16; },
     kNot,
     {kNot},
     "16 bits"},
    {"Depth30", Platform::kX11, [](Desktop&, Monitor& m) { m.depth = 30; }, kOne, {}, ""},
    {"DepthUntold",
     Platform::kX11,
     [](Desktop&, Monitor& m) {
       // The fact is emptied and the cause given beside it; the cause must turn up in the reason's
       // text.
       m.depth.reset();
       m.depth_unknown = "no visual";
     },
     kUnknown,
     {kUnknown},
     "no visual"},
    {"GammaChanged",
     Platform::kX11,
     [](Desktop&, Monitor& m) {
       // The remedy expected below names DP-1, the default name from Clean, so it also shows that
       // the monitor's own name goes into the command.
       m.gamma_identity = false;
       m.gamma = "red 0.8, green 0.8, blue 0.8";
     },
     kNot,
     {kNot},
     "xrandr --output DP-1 --gamma 1:1:1"},
    {"GammaUnread",
     Platform::kX11,
     [](Desktop&, Monitor& m) {
       // The same text field now holds why the ramp could not be read, where in the case above it
       // described the ramp.
       m.gamma_identity.reset();
       m.gamma = "this X server keeps no gamma ramp";
     },
     kUnknown,
     {kUnknown},
     "keeps no gamma ramp"},
    {"Resampled",
     Platform::kX11,
     [](Desktop&, Monitor& m) { m.resampling = "scaled by 1.5 x 1.5"; },
     kNot,
     {kNot},
     "--transform none"},
    // An X11 or Windows program is given device pixels at any desktop scale.
    {"X11FractionalScale",
     Platform::kX11,
     [](Desktop&, Monitor& m) { m.scale = 1.5; },
     kOne,
     {},
     ""},
    {"WindowsFractionalScale",
     Platform::kWindows,
     [](Desktop&, Monitor& m) { m.scale = 1.75; },
     kOne,
     {},
     ""},
    {"WaylandIntegerScale",
     Platform::kWayland,
     [](Desktop&, Monitor& m) { m.scale = 2; },
     kOne,
     {},
     ""},
    {"WaylandFractionalScaleResampled",
     Platform::kWayland,
     [](Desktop&, Monitor& m) { m.scale = 1.5; },
     kNot,
     {kNot},
     "scale to 1 or 2"},
    {"WaylandFractionalScaleDrawnInDevicePixels",
     Platform::kWayland,
     [](Desktop& d, Monitor& m) {
       // The scale is that of the case before; the desktop's flag alone turns the verdict from not
       // 1:1 to 1:1.
       m.scale = 1.5;
       d.device_pixel_surfaces = true;
     },
     kOne,
     {},
     ""},
    {"HdrOn",
     Platform::kWindows,
     [](Desktop&, Monitor& m) { m.hdr = true; },
     kNot,
     {kNot},
     "Use HDR"},
    {"HdrUntold",
     Platform::kWindows,
     [](Desktop&, Monitor& m) {
       m.hdr.reset();
       m.hdr_unknown = "no display configuration";
     },
     kUnknown,
     {kUnknown},
     "no display configuration"},
    // Only Windows has an HDR state to tell.
    {"HdrElsewhere", Platform::kX11, [](Desktop&, Monitor& m) { m.hdr.reset(); }, kOne, {}, ""},
    // One fact that changes the picture outweighs any that cannot be told.
    {"NotOutweighsUnknown",
     Platform::kWayland,
     [](Desktop&, Monitor& m) {
       // The unknown facts stay in the list of reasons though they no longer decide the verdict:
       // depth, gamma, then scale, in that order.
       m.depth.reset();
       m.gamma_identity.reset();
       m.scale = 1.25;
     },
     kNot,
     {kUnknown, kUnknown, kNot},
     ""},
    {"ReadBackClean",
     Platform::kX11,
     [](Desktop& d, Monitor& m) {
       // Each entry holds the picture's name, the pixels looked at, how many differed and the
       // windows found over it. No difference in either picture gives no reason at all.
       d.readback_asked = true;
       m.readback = {{"crosshatch", 2073600, 0, {}}, {"red", 2073600, 0, {}}};
     },
     kOne,
     {},
     ""},
    {"ReadBackCovered",
     Platform::kX11,
     [](Desktop& d, Monitor& m) {
       // Of the 1300 differing pixels the two windows account for 1000 + 200, which leaves 100
       // with no window to blame. That makes three reasons: one for each window and one for the
       // rest.
       d.readback_asked = true;
       m.readback = {{"crosshatch", 2073600, 1300, {{"xterm", false, 1000}, {"tint2", true, 200}}}};
     },
     kNot,
     {kNot, kNot, kNot},
     "100 pixels of the crosshatch"},
    {"ReadBackImpossible",
     Platform::kX11,
     [](Desktop& d, Monitor& m) {
       // A read-back that was asked for but could not be made counts as an unknown fact, even with
       // every other fact harmless.
       d.readback_asked = true;
       m.readback_unknown = "a compositor draws the screen";
     },
     kUnknown,
     {kUnknown},
     "a compositor draws the screen"},
};

INSTANTIATE_TEST_SUITE_P(Facts, CheckVerdict, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// The status is 0 when every monitor is 1:1, 3 when the worst is one that cannot be told, and 1 as
// soon as one is not 1:1.
TEST(CheckStatus, TheWorstMonitorDecides) {
  Monitor unknown = Clean("B");
  unknown.gamma_identity.reset();
  Monitor wrong = Clean("C");
  wrong.depth = 16;
  EXPECT_EQ(check::ExitStatus(On(Platform::kX11, {Clean("A"), Clean("B")})), 0);
  EXPECT_EQ(check::ExitStatus(On(Platform::kX11, {Clean("A"), unknown})), 3);
  // The unknown monitor comes first and 3 is the larger number, yet the result is 1: neither the
  // order of the monitors nor the highest status decides.
  EXPECT_EQ(check::ExitStatus(On(Platform::kX11, {unknown, wrong, Clean("A")})), 1);
  // No monitor found: nothing can be told.
  EXPECT_EQ(check::ExitStatus(On(Platform::kX11, {})), 3);
}

TEST(CheckReport, JsonHoldsWhatTheTextSays) {
  // Quotes, a line break and a backslash all have to be escaped in JSON; the control character in
  // the description below needs it too.
  Monitor odd = Clean("\"HDMI\"\n\\1");
  odd.description = "ちらりん 27\x01";
  odd.area = {1920, -200, 1280, 1024};
  odd.gamma_identity.reset();
  odd.gamma = "no ramp";
  // The list holds copies, so later changes go through d.monitors and not through odd.
  Desktop d = On(Platform::kX11, {Clean(), odd});
  d.monitors[0].primary = true;
  d.display = ":1";
  d.compositor = false;

  const std::string json = check::Json(d);
  QJsonParseError error{};
  // Qt's parser reads the report back, so the escaping is checked by code other than that which
  // wrote it. The test stops on a parse error, since the lookups below would then find an empty
  // object.
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << json;
  const QJsonObject top = doc.object();
  EXPECT_EQ(top["platform"].toString(), "X11");
  EXPECT_EQ(top["display"].toString(), ":1");
  // Compared as a JSON value because toBool would also give false for a missing key.
  EXPECT_EQ(top["compositor"], QJsonValue(false));
  EXPECT_EQ(top["status"].toInt(), 3);
  const QJsonArray monitors = top["monitors"].toArray();
  ASSERT_EQ(monitors.size(), 2);
  EXPECT_EQ(monitors[0]["verdict"].toString(), "1:1");
  EXPECT_TRUE(monitors[0]["primary"].toBool());
  const QJsonObject second = monitors[1].toObject();
  EXPECT_EQ(second["name"].toString().toStdString(), odd.name);
  EXPECT_EQ(second["description"].toString().toStdString(), odd.description);
  EXPECT_EQ(second["area"]["x"].toInt(), 1920);
  EXPECT_EQ(second["area"]["y"].toInt(), -200);
  EXPECT_EQ(second["area"]["width"].toInt(), 1280);
  // A fact that could not be read is written as null. A missing key would be undefined, not null,
  // and would fail here; keys that do not apply are left out instead, as checked at the end.
  EXPECT_TRUE(second["gamma_identity"].isNull());
  EXPECT_EQ(second["verdict"].toString(), "cannot tell");
  ASSERT_EQ(second["reasons"].toArray().size(), 1);
  EXPECT_EQ(second["reasons"][0]["kind"].toString(), "cannot tell");
  // No HDR on X11, and no read-back unless asked for.
  EXPECT_FALSE(second.contains("hdr"));
  EXPECT_FALSE(second.contains("readback"));

  // In the name the line break becomes a question mark while quotes and backslash stay. The line
  // breaks around the expected name line pin it as a whole line.
  const std::string text = check::Text(d);
  // Names come as the system gave them, but no control character reaches the terminal.
  for (const char* line :
       {"DP-1 (primary)", "\n\"HDMI\"?\\1, ちらりん 27?\n", "verdict:       1:1",
        "verdict:       cannot tell", "cannot be read (no ramp)", "it cannot be told"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " not in\n" << text;
  }
}

}  // namespace
