// The real program where no window system can be had, and on a machine without a sound card: the
// one fails in a single line on the standard error output with status 1, the other rings the
// window system's bell for a refused press and writes nothing.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using namespace e2e;

const std::string kProgram = CHIRARIN_PROGRAM;

// The platforms that drive a device of their own are pointed at one that is not there, so that
// what they say does not depend on the machine's devices.
struct Failure {
  const char* name;
  std::vector<std::string> env;  // "{dir}" stands for the test's own directory
  bool refused;                  // the display is there but takes no new clients
  std::string line;              // what the program writes, with ":N" for the display's name
  std::string config = {};       // written to {dir}/config.json when not empty
};

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

void PrintTo(const Failure& f, std::ostream* os) {
  *os << f.name;
}

class NoWindowSystem : public testing::TestWithParam<Failure> {};

TEST_P(NoWindowSystem, OneLineAndStatusOne) {
  const Failure& f = GetParam();
  std::string error;
  auto x = XServer::Start({}, &error);
  ASSERT_TRUE(x) << error;
  const auto placed = [&](std::string text) {
    ReplaceAll(text, "{dir}", x->temp_dir());
    return text;
  };
  if (!f.config.empty()) std::ofstream(x->temp_dir() + "/config.json") << placed(f.config);
  std::vector<std::string> env;
  for (const std::string& entry : f.env)
    env.push_back(placed(entry));
  if (f.refused) x->RefuseNewClients();
  Process program = x->Launch({kProgram}, env);
  EXPECT_EQ(program.Wait(), 1);
  std::string line = placed(f.line);
  ReplaceAll(line, ":N", x->display_name());
  EXPECT_EQ(program.Output(), line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, NoWindowSystem,
    testing::Values(
        Failure{"NoDisplay", {"DISPLAY="}, false, "chirarin: could not connect to display"},
        Failure{"RefusedDisplay", {}, true, "chirarin: could not connect to display :N"},
        Failure{"UnknownPlatform",
                {"QT_QPA_PLATFORM=nosuch"},
                false,
                "chirarin: Could not find the Qt platform plugin \"nosuch\" in \"\""},
        // Up without a screen, where Qt would abort at the first window.
        Failure{"FramebufferMissing",
                {"QT_QPA_PLATFORM=linuxfb:fb={dir}/fb0"},
                false,
                "chirarin: Failed to open framebuffer {dir}/fb0 (No such file or directory)"},
        // Qt's own fatal message comes last and says less than the plugin's warning before it.
        Failure{"DrmDeviceMissing",
                {"QT_QPA_PLATFORM=eglfs", "QT_QPA_EGLFS_KMS_CONFIG={dir}/config.json"},
                false,
                "chirarin: Could not open DRM device {dir}/card0 (No such file or directory)",
                R"({"device": "{dir}/card0"})"},
        // QStandardPaths' warning of an unset runtime folder comes first and is not the cause.
        Failure{"DrmDeviceMissingNoRuntimeDir",
                {"QT_QPA_PLATFORM=eglfs", "QT_QPA_EGLFS_KMS_CONFIG={dir}/config.json",
                 "XDG_RUNTIME_DIR="},
                false,
                "chirarin: Could not open DRM device {dir}/card0 (No such file or directory)",
                R"({"device": "{dir}/card0"})"},
        Failure{"FramebufferMissingNoRuntimeDir",
                {"QT_QPA_PLATFORM=linuxfb:fb={dir}/fb0", "XDG_RUNTIME_DIR="},
                false,
                "chirarin: Failed to open framebuffer {dir}/fb0 (No such file or directory)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sound library is made to play through ALSA, to a card that is not there, whatever the
// machine has.
TEST(NoSoundCard, ARefusedPressRingsTheWindowSystemsBellAndWritesNothing) {
  std::string error;
  auto x = XServer::Start({}, &error);
  ASSERT_TRUE(x) << error;
  Display* d = x->display();
  int opcode = 0, event = 0, xkb_error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  ASSERT_TRUE(XkbQueryExtension(d, &opcode, &event, &xkb_error, &major, &minor));
  XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(d, False);
  const auto rang = [&] {
    bool bell = false;
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      bell |= e.type == event && reinterpret_cast<XkbEvent&>(e).any.xkb_type == XkbBellNotify;
    }
    return bell;
  };

  Process program = x->Launch({kProgram}, {"CANBERRA_DRIVER=alsa", "ALSA_CARD=none-such"});
  ASSERT_NE(x->WaitForWindow("ちらりん", 15s), 0u) << program.Output();
  x->PressKey(XK_space);  // the cross-hatch
  ASSERT_TRUE(WaitFor([&] { return x->FindWindowByName("表示領域として使われます").has_value(); }));
  std::this_thread::sleep_for(350ms);
  x->Press(kLeft, 100, 100);  // accepted: the cross-hatch stays, the time is taken
  EXPECT_FALSE(rang());
  x->Press(kLeft, 100, 100);  // too soon
  EXPECT_TRUE(WaitFor(rang)) << "no bell";
  EXPECT_TRUE(program.Running());
  EXPECT_EQ(program.Output(), "");
}

}  // namespace
