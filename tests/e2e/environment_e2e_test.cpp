// The real program where no window system can be had, and on a machine without a sound card: the
// one fails in a single line on the standard error output with status 1, the other rings the
// window system's bell for a refused press and writes nothing.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using namespace e2e;

const std::string kProgram = CHIRARIN_PROGRAM;

struct Failure {
  const char* name;
  std::vector<std::string> env;
  bool refused;      // the display is there but takes no new clients
  std::string line;  // what the program writes, with ":N" for the display's name
};

void PrintTo(const Failure& f, std::ostream* os) {
  *os << f.name;
}

class NoWindowSystem : public testing::TestWithParam<Failure> {};

TEST_P(NoWindowSystem, OneLineAndStatusOne) {
  const Failure& f = GetParam();
  std::string error;
  auto x = XServer::Start({}, &error);
  ASSERT_TRUE(x) << error;
  if (f.refused) x->RefuseNewClients();
  Process program = x->Launch({kProgram}, f.env);
  EXPECT_EQ(program.Wait(), 1);
  std::string line = f.line;
  if (const auto at = line.find(":N"); at != std::string::npos)
    line.replace(at, 2, x->display_name());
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
                "chirarin: Could not find the Qt platform plugin \"nosuch\" in \"\""}),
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
