// chirarin-check.exe under Wine on a real X server, read as a user or a bug report reads it: its
// exit status and its JSON. The facts are those of the server and the prefix that the test sets
// up (the screen's size, the prefix's DPI and Windows version, a gamma ramp loaded, a window kept
// above), and the read-back goes through the real display area to the real screen.
//
// Every test runs in a Wine prefix of its own (a copy of the one the windows_wine_prefix test
// makes per run) on an X server of its own.
#include <gtest/gtest.h>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "rules/groups.h"

using namespace std::chrono_literals;

namespace {

const std::string kCheck = CHIRARIN_CHECK_EXE;
const std::string kKeepAbove = CHIRARIN_KEEP_ABOVE;
const std::string kSetGamma = CHIRARIN_SET_GAMMA;
const std::string kWine = CHIRARIN_WINE;
const std::string kPrefixTemplate = CHIRARIN_WINE_PREFIX;
const char* const kDispTitle = "表示領域として使われます";
// How long a run may take: a bound on failure, not a timing goal. A read-back that never settles
// waits out its bound for each group.
constexpr auto kRunBound = 120s;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Result {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
  QJsonObject json;
};

std::string Text(const QJsonValue& v) {
  return v.toString().toStdString();
}

std::vector<std::string> Reasons(const QJsonObject& monitor) {
  std::vector<std::string> reasons;
  for (const QJsonValue& r : monitor["reasons"].toArray())
    reasons.push_back(Text(r["what"]));
  return reasons;
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// The prefix's settings that Wine reads at start.
struct PrefixSettings {
  int dpi = 96;
  const char* windows = nullptr;  // the Windows that Wine emulates ("win10"), else its own default
};

class CheckUnderWine : public ::testing::Test {
 protected:
  void Start(const e2e::XServerOptions& options, const PrefixSettings& settings = {}) {
    std::string error;
    x_ = e2e::XServer::Start(options, &error);
    ASSERT_TRUE(x_) << error;
    prefix_ = x_->temp_dir() + "/wineprefix";
    ASSERT_TRUE(e2e::CopyWinePrefix(kPrefixTemplate, prefix_));
    if (settings.dpi != 96) {
      ASSERT_TRUE(e2e::SetWinePrefixDpi(prefix_, settings.dpi));
    }
    // Wine's own key for the Windows it tells, as winecfg sets it.
    if (settings.windows != nullptr) {
      ASSERT_EQ(RunHelper({"reg", "add", "HKCU\\Software\\Wine", "/v", "Version", "/t", "REG_SZ",
                           "/d", settings.windows, "/f"}),
                0);
    }
  }

  void TearDown() override {
    if (!prefix_.empty()) e2e::EndWinePrefix(kWine, prefix_);
    for (e2e::Process& p : helpers_)
      p.Stop();
    check_.Stop();
  }

  std::vector<std::string> WineEnvironment() const {
    return {"WINEPREFIX=" + prefix_, "WINEDEBUG=-all"};
  }

  // Starts chirarin-check with args; Finish waits for its end.
  void Launch(const std::vector<std::string>& args) {
    run_ = x_->temp_dir() + "/run" + std::to_string(runs_++);
    std::vector<std::string> argv = {
        "sh", "-c", "\"$0\" \"$@\" > \"$RUN.out\" 2> \"$RUN.err\"; echo $? > \"$RUN.status\"",
        kWine, kCheck};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = WineEnvironment();
    env.push_back("RUN=" + run_);
    check_ = x_->Launch(argv, env);
  }

  Result Finish() {
    Result r;
    const std::optional<int> status = e2e::WrittenExitStatus(check_, run_ + ".status", kRunBound);
    r.status = status.value_or(-1);
    r.out = ReadFile(run_ + ".out");
    r.err = ReadFile(run_ + ".err");
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
    if (doc.isObject()) r.json = doc.object();
    return r;
  }

  Result Check(const std::vector<std::string>& args) {
    Launch(args);
    return Finish();
  }

  // A Windows program of the tests, run to its end; its exit status.
  int RunHelper(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kWine};
    argv.insert(argv.end(), args.begin(), args.end());
    e2e::Process p = x_->Launch(argv, WineEnvironment());
    return p.Wait();
  }

  // A window kept above every other, up once it is on the screen.
  // window_class: its window class, when not the program's own.
  void KeepAbove(const std::string& title, const e2e::Rect& r, const std::string& colours,
                 const char* window_class = nullptr) {
    std::vector<std::string> argv = {kWine, kKeepAbove};
    if (window_class != nullptr) argv.push_back(std::string("--class=") + window_class);
    argv.insert(argv.end(), {title, std::to_string(r.x), std::to_string(r.y),
                             std::to_string(r.width), std::to_string(r.height)});
    std::istringstream each(colours);
    for (std::string c; each >> c;)
      argv.push_back(c);
    helpers_.push_back(x_->Launch(argv, WineEnvironment()));
    ASSERT_TRUE(e2e::WaitFor([&] { return x_->FindWindowByName(title).has_value(); }, 30s))
        << "the window kept above does not come up: " << helpers_.back().Output();
  }

  std::unique_ptr<e2e::XServer> x_;
  std::string prefix_;
  e2e::Process check_;
  std::string run_;
  int runs_ = 0;
  std::vector<e2e::Process> helpers_;
};

// The one monitor of an Xvfb: what the server and the prefix are, and what follows for the verdict.
// Xvfb has no video mode extension, the one through which Wine reads and loads a gamma ramp, so
// the ramp cannot be read; Wine tells advanced colour not at all, while the Windows it emulates
// by default (7) has none.
struct Plain {
  const char* name;
  PrefixSettings prefix;
  int depth;            // the X screen's bits a pixel
  const char* version;  // how the display's name (the version of Windows) begins
  bool compositor;      // what DwmIsCompositionEnabled says for that Windows
  bool hdr_told;        // HDR off (told), else not told
};

void PrintTo(const Plain& p, std::ostream* os) {
  *os << p.name;
}

class CheckPlain : public CheckUnderWine, public ::testing::WithParamInterface<Plain> {};

TEST_P(CheckPlain, TellsTheMonitorAsTheServerAndThePrefixHaveIt) {
  const Plain& p = GetParam();
  e2e::XServerOptions options;
  options.width = 1152;
  options.height = 864;
  options.depth = p.depth;
  ASSERT_NO_FATAL_FAILURE(Start(options, p.prefix));
  // The server's own word on its gamma ramp, through the extension that Wine reads it with.
  ASSERT_FALSE(x_->Run({"xgamma"})) << "this server lets a program read its gamma ramp";

  const Result r = Check({"--json"});
  ASSERT_FALSE(r.json.isEmpty()) << r.out << r.err;
  EXPECT_EQ(Text(r.json["platform"]), "Windows");
  EXPECT_EQ(Text(r.json["display"]).rfind(p.version, 0), 0u) << Text(r.json["display"]);
  EXPECT_NE(Text(r.json["display"]).find("(Wine "), std::string::npos);
  EXPECT_EQ(r.json["compositor"].toBool(), p.compositor);
  const QJsonArray monitors = r.json["monitors"].toArray();
  ASSERT_EQ(monitors.size(), 1);
  const QJsonObject m = monitors[0].toObject();
  EXPECT_EQ(Text(m["name"]), "\\\\.\\DISPLAY1");
  EXPECT_TRUE(m["primary"].toBool());
  const QJsonObject area = m["area"].toObject();
  EXPECT_EQ(area["x"].toInt(), 0);
  EXPECT_EQ(area["y"].toInt(), 0);
  EXPECT_EQ(area["width"].toInt(), options.width);
  EXPECT_EQ(area["height"].toInt(), options.height);
  EXPECT_EQ(m["rotation"].toInt(), 0);
  EXPECT_EQ(m["scale"].toDouble(), 1.0);
  EXPECT_EQ(m["depth"].toInt(), p.depth);
  EXPECT_TRUE(m["gamma_identity"].isNull());
  EXPECT_FALSE(Text(m["gamma"]).empty());
  if (p.hdr_told) {
    EXPECT_EQ(m["hdr"], QJsonValue(false));
  } else {
    EXPECT_TRUE(m["hdr"].isNull());
    EXPECT_NE(Text(m["hdr_unknown"]).find("Wine does not tell"), std::string::npos)
        << Text(m["hdr_unknown"]);
  }
  // At 24 bits nothing shows it not 1:1 and what is not told leaves it open; fewer bits merge
  // neighbouring levels.
  const bool few_bits = p.depth < 24;
  const int status = few_bits ? 1 : 3;
  EXPECT_EQ(Text(m["verdict"]), few_bits ? "not 1:1" : "cannot tell");
  const std::vector<std::string> reasons = Reasons(m);
  EXPECT_EQ(AnyContains(reasons, "bits of colour"), few_bits);
  EXPECT_TRUE(AnyContains(reasons, "gamma ramp cannot be read"));
  EXPECT_EQ(AnyContains(reasons, "HDR"), !p.hdr_told);
  EXPECT_EQ(reasons.size(), 1u + few_bits + !p.hdr_told);
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.json["status"].toInt(), status);

  // The text tells the same.
  const Result text = Check({});
  EXPECT_EQ(text.status, status);
  EXPECT_EQ(text.out.rfind("chirarin-check: Windows " + std::string(p.version), 0), 0u) << text.out;
  EXPECT_NE(text.out.find("1152 x 864 at 0, 0"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(few_bits ? "verdict:       not 1:1" : "verdict:       cannot tell"),
            std::string::npos)
      << text.out;
}

std::string PlainName(const ::testing::TestParamInfo<Plain>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Check, CheckPlain,
    ::testing::Values(Plain{"DefaultWindows", {}, 24, "6.1.", false, true},
                      Plain{"Windows10", {96, "win10"}, 24, "10.0.", true, false},
                      Plain{"SixteenBits", {}, 16, "6.1.", false, true}),
    PlainName);

// The prefix's DPI is the scale; the area and the patterns stay in device pixels.
class CheckAtDpi : public CheckUnderWine, public ::testing::WithParamInterface<int> {};

TEST_P(CheckAtDpi, TellsTheScaleAndTheAreaInDevicePixels) {
  const int dpi = GetParam();
  e2e::XServerOptions options;
  options.width = 1280;
  options.height = 720;
  ASSERT_NO_FATAL_FAILURE(Start(options, {dpi, nullptr}));
  const Result r = Check({"--json", "--readback"});
  ASSERT_FALSE(r.json.isEmpty()) << r.out << r.err;
  const QJsonObject m = r.json["monitors"].toArray()[0].toObject();
  EXPECT_DOUBLE_EQ(m["scale"].toDouble(), dpi / 96.0);
  EXPECT_EQ(m["scale_integer"].toBool(), dpi % 96 == 0);
  const QJsonObject area = m["area"].toObject();
  EXPECT_EQ(area["width"].toInt(), options.width);
  EXPECT_EQ(area["height"].toInt(), options.height);
  // No scale of the desktop changes what a Windows program draws in device pixels: the display
  // area shows every first look 1:1 over the whole monitor.
  EXPECT_FALSE(AnyContains(Reasons(m), "scale")) << Text(m["verdict"]);
  const QJsonArray readback = m["readback"].toArray();
  EXPECT_EQ(readback.size(), static_cast<qsizetype>(std::size(rules::kGroups)))
      << Text(m["readback_unknown"]);
  for (const QJsonValue& shown : readback) {
    EXPECT_EQ(shown["pixels"].toInteger(), static_cast<long long>(options.width) * options.height);
    EXPECT_EQ(shown["wrong"].toInteger(), 0) << Text(shown["pattern"]);
  }
  EXPECT_EQ(r.status, 3);
}

INSTANTIATE_TEST_SUITE_P(Check, CheckAtDpi, ::testing::Values(144, 192));

// A ramp that a program loads, as a calibration does, read back by the check. Xvfb has no video
// mode extension, through which Wine loads and reads a ramp (the plain case above); Xorg's dummy
// driver has it and keeps the ramp.
TEST_F(CheckUnderWine, GammaRampLoadedIsNotTheIdentity) {
  e2e::XServerOptions options;
  options.outputs = {"1024x768+0+0"};
  options.width = 1024;
  options.height = 768;
  ASSERT_NO_FATAL_FAILURE(Start(options));
  ASSERT_EQ(RunHelper({kSetGamma, "1.6"}), 0) << "the server does not take a ramp";
  const Result r = Check({"--json"});
  ASSERT_FALSE(r.json.isEmpty()) << r.out << r.err;
  const QJsonObject m = r.json["monitors"].toArray()[0].toObject();
  EXPECT_EQ(m["gamma_identity"], QJsonValue(false)) << Text(m["gamma"]);
  // Level 128 through the loaded ramp, 255 · (128 / 255)^(1 / 1.6), on every channel.
  const std::string grey = std::to_string(std::lround(255 * std::pow(128 / 255.0, 1 / 1.6)));
  EXPECT_NE(Text(m["gamma"]).find("mid grey 128 as " + grey + ", " + grey + ", " + grey),
            std::string::npos)
      << Text(m["gamma"]);
  EXPECT_EQ(Text(m["verdict"]), "not 1:1");
  EXPECT_TRUE(AnyContains(Reasons(m), "gamma ramp is not the identity"));
  EXPECT_EQ(r.status, 1);

  // The identity loaded back: the ramp reads as the identity.
  ASSERT_EQ(RunHelper({kSetGamma, "1"}), 0);
  const Result back = Check({"--json"});
  const QJsonObject again = back.json["monitors"].toArray()[0].toObject();
  EXPECT_EQ(again["gamma_identity"], QJsonValue(true)) << Text(again["gamma"]);
}

// Each group's first look, read back through the real display area on each monitor in turn: every
// pixel right on a clean screen; under a window kept above, its pixels on that monitor wrong and
// put down to it by its title. The colour of the window is in no first look: every pixel under it
// is wrong.
struct Readback {
  const char* name;
  std::vector<e2e::Rect> monitors;  // Xorg's dummy outputs, the first primary; none: one Xvfb
  const char* cover;                // the title of the window kept above, or none
  e2e::Rect at;                     // where it is
  bool taskbar = false;             // of the task bar's window class: a panel, known by that name
  bool window_manager = false;      // openbox manages the windows
};

void PrintTo(const Readback& r, std::ostream* os) {
  *os << r.name;
}

e2e::Rect Intersection(const e2e::Rect& a, const e2e::Rect& b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

class CheckReadback : public CheckUnderWine, public ::testing::WithParamInterface<Readback> {};

TEST_P(CheckReadback, CountsTheWrongPixelsAndWhatCoversThem) {
  const Readback& p = GetParam();
  e2e::XServerOptions options;
  std::vector<e2e::Rect> monitors = p.monitors;
  if (monitors.empty()) {
    options.width = 1000;
    options.height = 700;
    monitors = {{0, 0, options.width, options.height}};
  } else {
    options.width = options.height = 0;
    for (const e2e::Rect& m : monitors) {
      options.outputs.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + "+" +
                                std::to_string(m.x) + "+" + std::to_string(m.y));
      options.width = std::max(options.width, m.x + m.width);
      options.height = std::max(options.height, m.y + m.height);
    }
  }
  if (p.window_manager) options.window_manager = e2e::WindowManager::kOpenbox;
  ASSERT_NO_FATAL_FAILURE(Start(options));
  if (p.cover != nullptr) {
    ASSERT_NO_FATAL_FAILURE(
        KeepAbove(p.cover, p.at, "FF00FF", p.taskbar ? "Shell_TrayWnd" : nullptr));
  }
  const Result r = Check({"--json", "--readback"});
  ASSERT_FALSE(r.json.isEmpty()) << r.out << r.err;
  const QJsonArray shown_monitors = r.json["monitors"].toArray();
  ASSERT_EQ(shown_monitors.size(), static_cast<qsizetype>(monitors.size()));
  bool any_covered = false;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const e2e::Rect& expected = monitors[i];
    const QJsonObject m = shown_monitors[static_cast<qsizetype>(i)].toObject();
    SCOPED_TRACE(Text(m["name"]));
    const QJsonObject area = m["area"].toObject();
    EXPECT_EQ((e2e::Rect{area["x"].toInt(), area["y"].toInt(), area["width"].toInt(),
                         area["height"].toInt()}),
              expected);
    EXPECT_EQ(m["primary"].toBool(), i == 0);
    EXPECT_FALSE(m.contains("readback_unknown")) << Text(m["readback_unknown"]);
    const e2e::Rect under = p.cover != nullptr ? Intersection(p.at, expected) : e2e::Rect{};
    const long long cover_pixels = static_cast<long long>(under.width) * under.height;
    bool covered = false;  // on this monitor, for any look
    const QJsonArray readback = m["readback"].toArray();
    ASSERT_EQ(readback.size(), static_cast<qsizetype>(std::size(rules::kGroups)));
    for (qsizetype g = 0; g < readback.size(); ++g) {
      const QJsonObject shown = readback[g].toObject();
      const std::string alias(rules::kGroups[g].cycle[0].alias);
      SCOPED_TRACE(alias);
      EXPECT_EQ(Text(shown["pattern"]), alias);
      EXPECT_EQ(shown["pixels"].toInteger(),
                static_cast<long long>(expected.width) * expected.height);
      // Under openbox the window kept above is at times under the display area instead, and not
      // for the same looks from one run to the next (Wine and openbox both stack the windows):
      // there the look is read either wholly right or with exactly the window's pixels wrong.
      const bool below = p.window_manager && shown["wrong"].toInteger() == 0;
      const long long wrong = below ? 0 : cover_pixels;
      EXPECT_EQ(shown["wrong"].toInteger(), wrong);
      const QJsonArray covers = shown["covers"].toArray();
      if (wrong == 0) {
        EXPECT_TRUE(covers.isEmpty());
        continue;
      }
      covered = true;
      ASSERT_EQ(covers.size(), 1);
      EXPECT_EQ(Text(covers[0]["name"]), p.taskbar ? "Taskbar" : p.cover);
      EXPECT_EQ(covers[0]["panel"].toBool(), p.taskbar);
      EXPECT_EQ(covers[0]["pixels"].toInteger(), cover_pixels);
    }
    EXPECT_EQ(AnyContains(Reasons(m), "stays above the pattern"), covered);
    any_covered = any_covered || covered;
  }
  // Xorg's dummy driver lets the ramp be read (the identity, as nothing loaded one), Xvfb not.
  const bool ramp_read = x_->Run({"xgamma"});
  for (const QJsonValue& m : shown_monitors)
    EXPECT_EQ(m["gamma_identity"], ramp_read ? QJsonValue(true) : QJsonValue()) << Text(m["name"]);
  EXPECT_EQ(r.status, any_covered ? 1 : ramp_read ? 0 : 3) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Check, CheckReadback,
    ::testing::Values(
        Readback{"CleanScreen", {}, nullptr, {}},
        Readback{"WindowKeptAbove", {}, "Sticky note", {130, 90, 210, 120}},
        Readback{"TaskbarKeptAbove", {}, "Tray", {0, 660, 1000, 40}, true},
        Readback{"WindowManager", {}, nullptr, {}, false, true},
        Readback{
            "WindowManagerWindowKeptAbove", {}, "Sticky note", {130, 90, 210, 120}, false, true},
        Readback{"TwoMonitors", {{0, 0, 800, 600}, {800, 0, 640, 480}}, nullptr, {}},
        // Over the second monitor and a little of the first.
        Readback{"TwoMonitorsWindowKeptAbove",
                 {{0, 0, 800, 600}, {800, 0, 640, 480}},
                 "Sticky note",
                 {760, 300, 200, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

// A press or a key ends the read-back at once, on the display area or on any other window: while a
// window above changes its colour every 100 ms, no pattern ever settles and the run would wait out
// its bound for each group.
struct Ending {
  const char* name;
  bool key;
  int x, y;  // where the pointer is: over the display area, or over another program's window
};

void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.name;
}

class CheckReadbackEnded : public CheckUnderWine, public ::testing::WithParamInterface<Ending> {};

TEST_P(CheckReadbackEnded, ByAPressOrAKey) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_NO_FATAL_FAILURE(KeepAbove("Blinker", {20, 20, 100, 100}, "FF00FF 00FFFF"));
  Launch({"--json", "--readback"});
  ASSERT_TRUE(e2e::WaitFor([&] { return x_->FindWindowByName(kDispTitle).has_value(); }, 60s))
      << "the display area does not come up";
  // Without a window manager the keys go to the window under the pointer.
  const Ending& e = GetParam();
  x_->MovePointer(e.x, e.y);
  if (e.key)
    x_->PressKey(XK_space);
  else
    x_->Press(e2e::kLeft, e.x, e.y);
  const Result r = Finish();
  ASSERT_FALSE(r.json.isEmpty()) << r.out << r.err;
  const QJsonObject m = r.json["monitors"].toArray()[0].toObject();
  EXPECT_EQ(Text(m["readback_unknown"]), "ended by a press");
  EXPECT_TRUE(m["readback"].toArray().isEmpty());
  EXPECT_EQ(r.status, 3);
}

INSTANTIATE_TEST_SUITE_P(Check, CheckReadbackEnded,
                         ::testing::Values(Ending{"Press", false, 500, 400},
                                           Ending{"Key", true, 500, 400},
                                           Ending{"PressOnAnotherWindow", false, 70, 70},
                                           Ending{"KeyOnAnotherWindow", true, 70, 70}),
                         [](const auto& info) { return std::string(info.param.name); });

// The command line: what is not an option ends with 2 and the usage; the system's way of asking
// for help shows it.
TEST_F(CheckUnderWine, CommandLine) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"}, {"extra"}, {"--json", "-x"}, {"--readback", "/json"}};
  for (const std::vector<std::string>& args : bad) {
    SCOPED_TRACE(args.back());
    const Result r = Check(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("usage: chirarin-check"), std::string::npos) << r.err;
  }
  for (const char* help : {"/?", "--help"}) {
    SCOPED_TRACE(help);
    const Result r = Check({help});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: chirarin-check", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--readback"), std::string::npos);
  }
}

}  // namespace
