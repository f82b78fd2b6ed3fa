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
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "nested_harness.h"
#include "wayland_harness.h"

namespace {

using namespace e2e;

const std::string kCheck = CHIRARIN_CHECK;
const std::string kGammaReason = "Wayland does not let a program read an output's gamma ramp";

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

// Starts argv as a Wayland client of the compositor under test.
using Launcher = std::function<Process(const std::vector<std::string>& argv)>;

Launcher On(Sway& sway) {
  return [&sway](const std::vector<std::string>& argv) {
    return sway.Launch(argv, Platform::kWayland);
  };
}

Launcher On(NestedCompositor& nested) {
  return [&nested](const std::vector<std::string>& argv) { return nested.Launch(argv); };
}

// Runs chirarin-check with args on the session to its end, its standard output and error apart.
Run RunCheck(const Launcher& launch, const TempDir& dir, const std::vector<std::string>& args) {
  const std::string err = dir.LogFor("stderr");
  std::vector<std::string> argv = {"sh", "-c", "e=$1; shift; exec \"$0\" \"$@\" 2>\"$e\"", kCheck,
                                   err};
  argv.insert(argv.end(), args.begin(), args.end());
  Process p = launch(argv);
  Run run;
  run.status = p.Wait();
  run.out = p.Output();
  run.err = ReadAll(err);
  return run;
}

// The session's socket, as its clients are given it.
std::string SocketOf(const Launcher& launch) {
  Process p = launch({"sh", "-c", "printf %s \"$WAYLAND_DISPLAY\""});
  return p.Wait() == 0 ? p.Output() : "";
}

// What the report must say of an output.
struct Expected {
  std::string name;  // the compositor's name for it; empty: any name at all
  int x = 0;         // its place in sway's layout (logical pixels, as sway's configuration has it)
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

// Checks the JSON and the text of chirarin-check --json and chirarin-check on the compositor (its
// process's name) against expected, one entry for each output in the order of their place.
void CheckReports(const Launcher& launch, const std::string& compositor,
                  const std::vector<Expected>& expected) {
  TempDir dir;
  const Run json = RunCheck(launch, dir, {"--json"});
  EXPECT_EQ(json.status, 3) << json.out << json.err;
  EXPECT_EQ(json.err, "");
  QJsonParseError parse{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &parse);
  ASSERT_EQ(parse.error, QJsonParseError::NoError) << json.out;
  const QJsonObject top = doc.object();
  EXPECT_EQ(top["platform"].toString().toStdString(), "Wayland");
  EXPECT_EQ(top["display"].toString().toStdString(), SocketOf(launch));
  EXPECT_EQ(top["compositor"].toBool(false), true);
  EXPECT_EQ(top["compositor_name"].toString().toStdString(), compositor);
  EXPECT_EQ(top["device_pixel_surfaces"].toBool(false), true);
  EXPECT_EQ(top["status"].toInt(), 3);
  const QJsonArray monitors = top["monitors"].toArray();
  ASSERT_EQ(monitors.size(), static_cast<qsizetype>(expected.size())) << json.out;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("output " + std::to_string(i + 1));
    const Expected& e = expected[i];
    const QJsonObject m = monitors[static_cast<qsizetype>(i)].toObject();
    const std::string name = m["name"].toString().toStdString();
    if (e.name.empty()) {
      EXPECT_NE(name, "");
    } else {
      EXPECT_EQ(name, e.name);
    }
    // Told as the compositor tells it, without the blanks some pad it with (kwin's is " ").
    const QString description = m["description"].toString();
    EXPECT_EQ(description.toStdString(), description.trimmed().toStdString());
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
    EXPECT_EQ(m["gamma"].toString().toStdString(), kGammaReason);
    EXPECT_EQ(m["verdict"].toString().toStdString(), "cannot tell");
    // Every compositor here offers a surface of device pixels: nothing is "not 1:1".
    for (const QJsonValue r : m["reasons"].toArray())
      EXPECT_EQ(r.toObject()["kind"].toString().toStdString(), "cannot tell") << json.out;
  }

  const Run text = RunCheck(launch, dir, {});
  EXPECT_EQ(text.status, 3);
  EXPECT_EQ(text.err, "");
  EXPECT_NE(text.out.find(kGammaReason), std::string::npos) << text.out;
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
  return {std::move(name), o, "", {"", 0, 0, o.width, o.height, o.scale, 0, false, {}}};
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
  Expected expected = c.expected;
  expected.name = Sway::OutputName(0);
  CheckReports(On(*sway), "sway", {expected});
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
                                              {"", 0, 0, 1280, 720, 1.5, 0, false, 50}},
                                         Case{"Mode1000x700At74_5Hz",
                                              {1920, 1080, 1, 0, 0},
                                              "mode 1000x700@74.5Hz",
                                              {"", 0, 0, 1000, 700, 1, 0, false, 74.5}},
                                         Case{"Turned90Scale1_5",
                                              {1920, 1080, 1.5, 0, 0},
                                              "transform 90",
                                              {"", 0, 0, 1080, 1920, 1.5, 270, false, {}}},
                                         Case{"Turned270",
                                              {1280, 1024, 1, 0, 0},
                                              "transform 270",
                                              {"", 0, 0, 1024, 1280, 1, 90, false, {}}},
                                         Case{"Flipped90",
                                              {1600, 900, 1, 0, 0},
                                              "transform flipped-90",
                                              {"", 0, 0, 900, 1600, 1, 270, true, {}}},
                                         Case{"Flipped180Scale2",
                                              {1920, 1080, 2, 0, 0},
                                              "transform flipped-180",
                                              {"", 0, 0, 1920, 1080, 2, 180, true, {}}}),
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
  CheckReports(On(*sway), "sway",
               {{Sway::OutputName(0), 0, 0, 3840, 2160, 2, 0, false, {}},
                {Sway::OutputName(1), 1920, 0, 1366, 768, 1.5, 0, false, {}}});
}

struct NestedCase {
  Compositor compositor;
  int width;
  int height;
  double scale;
};

void PrintTo(const NestedCase& c, std::ostream* os) {
  *os << NameOf(c.compositor) << " at " << c.scale;
}

class CheckNested : public testing::TestWithParam<NestedCase> {};

// The desktops people use, each nested in an X server of its own: the scale whichever way the
// compositor tells it (weston, kwin: a logical size of the mode divided by the scale; mutter and
// gnome-shell at a whole scale: a logical size of the mode itself, and the scale on wl_output
// alone), the name on wl_output (kwin) or only on the xdg output (weston, mutter).
TEST_P(CheckNested, ReportsTheOutputAsTheCompositorHasIt) {
  const NestedCase& c = GetParam();
  NestedOptions options;
  options.compositor = c.compositor;
  options.width = c.width;
  options.height = c.height;
  options.scale = c.scale;
  std::string error;
  auto nested = NestedCompositor::Start(options, &error);
  ASSERT_TRUE(nested) << error;
  CheckReports(On(*nested), NameOf(c.compositor),
               {{"", 0, 0, c.width, c.height, c.scale, 0, false, {}}});
}

INSTANTIATE_TEST_SUITE_P(Desktops, CheckNested,
                         testing::Values(NestedCase{Compositor::kWeston, 1920, 1080, 1},
                                         NestedCase{Compositor::kWeston, 2880, 1620, 3},
                                         NestedCase{Compositor::kKwin, 1920, 1080, 1.5},
                                         NestedCase{Compositor::kKwin, 1920, 1080, 1.75},
                                         NestedCase{Compositor::kKwin, 1920, 1080, 2},
                                         NestedCase{Compositor::kMutter, 1920, 1080, 2},
                                         NestedCase{Compositor::kGnomeShell, 1920, 1080, 2}),
                         [](const testing::TestParamInfo<NestedCase>& info) {
                           std::string name = NameOf(info.param.compositor) + "Scale" +
                                              std::to_string(std::lround(info.param.scale * 100));
                           std::erase_if(name, [](char ch) { return !std::isalnum(ch); });
                           return name;
                         });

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
