// chirarin-check on a headless sway, the real executable as a user runs it: each output's name,
// place, mode in device pixels, rotation and scale as sway was told them, the compositor's globals
// for a picture of device pixels, and the facts Wayland keeps to itself (colour depth, gamma ramp)
// left unknown with their reasons, so that every output is "cannot tell" and the status 3. A socket
// that does not exist: status 3 and one line on standard error.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "wayland_harness.h"

namespace {

using namespace e2e;

const std::string kCheck = CHIRARIN_CHECK;
const QString kGammaReason = "Wayland does not let a program read an output's gamma ramp";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs chirarin-check with args on the session to its end, its standard output and error apart.
Run RunCheck(Sway& sway, const TempDir& dir, const std::vector<std::string>& args) {
  const std::string err = dir.LogFor("stderr");
  std::vector<std::string> argv = {"sh", "-c", "e=$1; shift; exec \"$0\" \"$@\" 2>\"$e\"", kCheck,
                                   err};
  argv.insert(argv.end(), args.begin(), args.end());
  Process p = sway.Launch(argv, Platform::kWayland);
  Run run;
  run.status = p.Wait();
  run.out = p.Output();
  run.err = ReadAll(err);
  return run;
}

// The session's socket, as its clients are given it.
std::string SocketOf(Sway& sway) {
  Process p = sway.Launch({"sh", "-c", "printf %s \"$WAYLAND_DISPLAY\""}, Platform::kWayland);
  return p.Wait() == 0 ? p.Output() : "";
}

// What the report must say of an output.
struct Expected {
  int x = 0;  // its place in sway's layout (logical pixels, as sway's configuration has it)
  int y = 0;
  int width = 0;  // its mode in device pixels, as the monitor stands
  int height = 0;
  double scale = 1;
  int rotation = 0;
  bool reflected = false;
  std::optional<double> refresh_hz;  // where the test set the mode's rate
};

bool IsWhole(double v) {
  return v == std::round(v);
}

// Checks the JSON and the text of chirarin-check --json and chirarin-check against expected, one
// entry for each of sway's outputs in the order of their place.
void CheckReports(Sway& sway, const std::vector<Expected>& expected) {
  TempDir dir;
  const Run json = RunCheck(sway, dir, {"--json"});
  EXPECT_EQ(json.status, 3) << json.out << json.err;
  EXPECT_EQ(json.err, "");
  QJsonParseError parse{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &parse);
  ASSERT_EQ(parse.error, QJsonParseError::NoError) << json.out;
  const QJsonObject top = doc.object();
  EXPECT_EQ(top["platform"].toString(), "Wayland");
  EXPECT_EQ(top["display"].toString().toStdString(), SocketOf(sway));
  EXPECT_EQ(top["compositor"].toBool(false), true);
  EXPECT_EQ(top["compositor_name"].toString(), "sway");
  EXPECT_EQ(top["device_pixel_surfaces"].toBool(false), true);
  EXPECT_EQ(top["status"].toInt(), 3);
  const QJsonArray monitors = top["monitors"].toArray();
  ASSERT_EQ(monitors.size(), static_cast<qsizetype>(expected.size())) << json.out;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("output " + std::to_string(i + 1));
    const Expected& e = expected[i];
    const QJsonObject m = monitors[static_cast<qsizetype>(i)].toObject();
    EXPECT_EQ(m["name"].toString().toStdString(), Sway::OutputName(i));
    EXPECT_EQ(m["primary"].toBool(true), false);
    const QJsonObject area = m["area"].toObject();
    EXPECT_EQ(area["x"].toInt(-1), e.x);
    EXPECT_EQ(area["y"].toInt(-1), e.y);
    EXPECT_EQ(area["width"].toInt(), e.width);
    EXPECT_EQ(area["height"].toInt(), e.height);
    if (e.refresh_hz) {
      EXPECT_DOUBLE_EQ(m["refresh_hz"].toDouble(), *e.refresh_hz);
    }
    EXPECT_EQ(m["rotation"].toInt(-1), e.rotation);
    EXPECT_EQ(m["reflected"].toBool(!e.reflected), e.reflected);
    EXPECT_DOUBLE_EQ(m["scale"].toDouble(), e.scale);
    EXPECT_EQ(m["scale_integer"].toBool(!IsWhole(e.scale)), IsWhole(e.scale));
    EXPECT_TRUE(m["depth"].isNull());
    EXPECT_FALSE(m["depth_unknown"].toString().isEmpty());
    EXPECT_TRUE(m["gamma_identity"].isNull());
    EXPECT_EQ(m["gamma"].toString(), kGammaReason);
    EXPECT_EQ(m["verdict"].toString(), "cannot tell");
    // sway offers a surface of device pixels at every scale: nothing here is "not 1:1".
    for (const QJsonValue r : m["reasons"].toArray())
      EXPECT_EQ(r.toObject()["kind"].toString(), "cannot tell") << json.out;
  }

  const Run text = RunCheck(sway, dir, {});
  EXPECT_EQ(text.status, 3);
  EXPECT_EQ(text.err, "");
  EXPECT_NE(text.out.find(kGammaReason.toStdString()), std::string::npos) << text.out;
  std::size_t verdicts = 0;
  for (const std::string& line : Lines(text.out)) {
    if (!line.starts_with("  verdict:")) continue;
    ++verdicts;
    EXPECT_TRUE(line.ends_with(" cannot tell")) << line;
  }
  EXPECT_EQ(verdicts, expected.size()) << text.out;
}

struct Case {
  std::string name;
  WaylandOutput output;  // as sway starts with it
  std::string settings;  // then given to sway for it ("transform 90"), if any
  Expected expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// An output left as sway starts with it.
Case AsStarted(std::string name, const WaylandOutput& o) {
  return {std::move(name), o, "", {0, 0, o.width, o.height, o.scale, 0, false, {}}};
}

class CheckWayland : public testing::TestWithParam<Case> {};

TEST_P(CheckWayland, ReportsTheOutputAsSwayHasIt) {
  const Case& c = GetParam();
  SwayOptions options;
  options.outputs = {c.output};
  std::string error;
  auto sway = Sway::Start(options, &error);
  ASSERT_TRUE(sway) << error;
  if (!c.settings.empty()) {
    ASSERT_TRUE(sway->Command("output " + Sway::OutputName(0) + " " + c.settings));
  }
  CheckReports(*sway, {c.expected});
}

// Whole and fractional scales, modes that the scale does not divide (sway's logical size of 1366
// at 1.5 is 910, at 3 it is 455), a mode set afterwards with its rate, and turned and mirrored
// outputs. sway's transform turns the picture clockwise, for a monitor turned as far the other
// way: its "90" is a monitor turned by 270 degrees clockwise.
INSTANTIATE_TEST_SUITE_P(Outputs, CheckWayland,
                         testing::Values(AsStarted("Scale1", {1920, 1080, 1, 0, 0}),
                                         AsStarted("Scale2", {1920, 1080, 2, 0, 0}),
                                         AsStarted("Scale1_5", {1920, 1080, 1.5, 0, 0}),
                                         AsStarted("Scale1_25", {1920, 1080, 1.25, 0, 0}),
                                         AsStarted("OddModeScale1_5", {1366, 768, 1.5, 0, 0}),
                                         AsStarted("OddModeScale3", {1366, 768, 3, 0, 0}),
                                         Case{"Mode1280x720At50HzScale1_5",
                                              {1920, 1080, 1.5, 0, 0},
                                              "mode 1280x720@50Hz",
                                              {0, 0, 1280, 720, 1.5, 0, false, 50}},
                                         Case{"Mode1000x700At74_5Hz",
                                              {1920, 1080, 1, 0, 0},
                                              "mode 1000x700@74.5Hz",
                                              {0, 0, 1000, 700, 1, 0, false, 74.5}},
                                         Case{"Turned90Scale1_5",
                                              {1920, 1080, 1.5, 0, 0},
                                              "transform 90",
                                              {0, 0, 1080, 1920, 1.5, 270, false, {}}},
                                         Case{"Turned270",
                                              {1280, 1024, 1, 0, 0},
                                              "transform 270",
                                              {0, 0, 1024, 1280, 1, 90, false, {}}},
                                         Case{"Flipped90",
                                              {1600, 900, 1, 0, 0},
                                              "transform flipped-90",
                                              {0, 0, 900, 1600, 1, 270, true, {}}},
                                         Case{"Flipped180Scale2",
                                              {1920, 1080, 2, 0, 0},
                                              "transform flipped-180",
                                              {0, 0, 1920, 1080, 2, 180, true, {}}}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Two outputs of different sizes and scales: two monitors, each with its own mode and scale. The
// second one's place is the layout's, in logical pixels: 1920 to the right of an output of 3840
// device pixels at scale 2.
TEST(CheckWaylandTwoOutputs, ReportsEachOutput) {
  SwayOptions options;
  options.outputs = {{3840, 2160, 2, 0, 0}, {1366, 768, 1.5, 1920, 0}};
  std::string error;
  auto sway = Sway::Start(options, &error);
  ASSERT_TRUE(sway) << error;
  CheckReports(*sway,
               {{0, 0, 3840, 2160, 2, 0, false, {}}, {1920, 0, 1366, 768, 1.5, 0, false, {}}});
}

// No compositor at WAYLAND_DISPLAY: status 3 and one line on standard error that names the socket,
// nothing on standard output; whether the name is a path, a name in the runtime directory, or a
// name with no runtime directory to look in.
TEST(CheckWaylandNoCompositor, SaysSoInOneLine) {
  TempDir dir;
  struct NoCase {
    std::string socket;
    std::string runtime_dir;
  };
  for (const NoCase& c : {NoCase{dir.path() + "/no-such-socket", dir.path()},
                          NoCase{"no-such-socket", dir.path()}, NoCase{"no-such-socket", ""}}) {
    SCOPED_TRACE(c.socket + " in " + c.runtime_dir);
    const std::string err = dir.LogFor("stderr");
    Process p = Process::Start(
        {"sh", "-c", "e=$1; shift; exec \"$0\" \"$@\" 2>\"$e\"", kCheck, err, "--json"},
        ChildEnvironment(WaylandClientDefaults(c.socket, dir.path()),
                         {"XDG_RUNTIME_DIR=" + c.runtime_dir}),
        dir.LogFor("check"));
    EXPECT_EQ(p.Wait(), 3);
    EXPECT_EQ(p.Output(), "");
    const std::vector<std::string> lines = Lines(ReadAll(err));
    ASSERT_EQ(lines.size(), 1u) << ReadAll(err);
    EXPECT_TRUE(
        lines[0].starts_with("chirarin-check: cannot reach the Wayland compositor "
                             "WAYLAND_DISPLAY=" +
                             c.socket + ": "))
        << lines[0];
  }
}

}  // namespace
