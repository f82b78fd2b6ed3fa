// The Windows program (chirarin.exe) under Wine on a real X server, with and without a window
// manager, at two screen sizes (one odd): the launcher found by its title, centred at its size
// with its pictures; each button's pattern over the whole screen exactly as the engine draws it;
// left presses through each cycle, a press within 300 ms refused; right and middle presses close
// and the launcher is back; closing the launcher ends the process with 0, also while a pattern is
// shown.
//
// Every test runs the program in a Wine prefix of its own (a copy of the one that the
// windows_wine_prefix test makes per run): one prefix's processes share their screens' sizes.
// Qt and GoogleTest before Xlib, whose macros (Bool, Status, None) clash with their names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "pattern/pattern.h"

using namespace std::chrono_literals;

namespace {

const std::string kProgram = CHIRARIN_WINDOWS_EXE;
const std::string kWine = CHIRARIN_WINE;
const std::string kPrefixTemplate = CHIRARIN_WINE_PREFIX;
const std::string kRes = CHIRARIN_RES;
const char* const kLauncherTitle = "ちらりん";
const char* const kDispTitle = "表示領域として使われます";
const char* const kAppTitle = "chirarin";  // the exception display's caption
// How long the program may take to come up, or to show a pattern: a bound on failure, not a
// timing goal.
constexpr auto kSettle = 30s;

// Asks for the window to be closed as its close box does: through the window manager when there
// is one, else with the WM_DELETE_WINDOW message that a window manager would send.
void Close(Display* d, e2e::Window w, bool window_manager) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.format = 32;
  if (window_manager) {
    e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // a user's action
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
  } else {
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
  }
  XSync(d, False);
}

void PressKey(Display* d, KeySym key, bool shift = false) {
  const KeyCode code = XKeysymToKeycode(d, key), shift_code = XKeysymToKeycode(d, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(d, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(d, shift_code, False, CurrentTime);
  XSync(d, False);
}

// What the whole screen shows: a drawn variant or a solid colour.
struct Look {
  pattern::TPatternType variant;  // ptNone: the colour
  pattern::Color color;
};

e2e::Image Expected(const Look& look, int width, int height) {
  return look.variant != pattern::ptNone ? e2e::Rendered(look.variant, width, height)
                                         : e2e::Filled(look.color, width, height);
}

struct Button {
  const char* name;
  int x, y;                 // in the launcher's client area
  std::vector<Look> looks;  // as shown, then after each left press, back to the first
};
const Button kButtons[] = {
    {"bbtnClossHatch", 16, 16, {{1, 0}, {1, 0}}},
    {"bbtnColorFill",
     16,
     104,
     {{0, pattern::clRed},
      {0, pattern::clGreen},
      {0, pattern::clBlue},
      {0, pattern::clWhite},
      {0, pattern::clBlack},
      {0, pattern::clRed}}},
    {"bbtnGraduation", 16, 192, {{7, 0}, {8, 0}, {9, 0}, {10, 0}, {7, 0}}},
    {"bbtnApproximation", 16, 280, {{12, 0}, {13, 0}, {12, 0}}},
};

struct Setting {
  bool window_manager;
  int width, height;
};

std::string Name(const Setting& s) {
  return std::string(s.window_manager ? "WindowManager" : "NoWindowManager") +
         std::to_string(s.width) + "x" + std::to_string(s.height);
}

void PrintTo(const Setting& s, std::ostream* os) {
  *os << Name(s);
}

// The program started on an X server of its own, in a Wine prefix of its own.
class WindowsRun : public ::testing::Test {
 protected:
  void StartProgram(const e2e::XServerOptions& options) {
    std::string error;
    x_ = e2e::XServer::Start(options, &error);
    ASSERT_TRUE(x_) << error;
    window_manager_ = options.window_manager != e2e::WindowManager::kNone;
    prefix_ = x_->temp_dir() + "/wineprefix";
    ASSERT_TRUE(e2e::CopyWinePrefix(kPrefixTemplate, prefix_));
    // The program's exit status is what the shell around it records.
    status_path_ = x_->temp_dir() + "/status";
    program_ =
        x_->Launch({"sh", "-c", "\"$0\" \"$1\"; echo $? > \"$2\"", kWine, kProgram, status_path_},
                   {"WINEPREFIX=" + prefix_, "WINEDEBUG=-all"});
    // Found by its title. (Without a window manager Wine leaves the X input focus alone.)
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
          window_ = x_->FindWindowByName(kLauncherTitle).value_or(0);
          return window_ != 0;
        },
        kSettle))
        << "no launcher window: " << program_.Output();
  }

  void TearDown() override {
    // Wine's processes are not the shell's to end: its server ends them, and itself.
    if (!prefix_.empty()) e2e::EndWinePrefix(kWine, prefix_);
    program_.Stop();
  }

  e2e::Rect Client() { return x_->ClientRect(window_); }

  // Whether every button shows its picture at (2, 2), its transparent colour showing the face
  // (the window's background colour); the mismatching pixels of each go to *mismatches.
  bool PicturesShown(std::vector<long long>* mismatches) {
    const e2e::Image shot = e2e::Crop(x_->GrabScreen(), Client());
    mismatches->clear();
    for (const Button& b : kButtons)
      mismatches->push_back(e2e::PictureMismatches(shot, kRes, b.name, b.x, b.y));
    return std::all_of(mismatches->begin(), mismatches->end(), [](long long m) { return m == 0; });
  }

  void PressButton(const Button& b) {
    const e2e::Rect c = Client();
    x_->Press(e2e::kLeft, c.x + b.x + 32, c.y + b.y + 32, 80ms);
  }

  // The pattern on the screen. Under a window manager, Wine (not Windows) confines the pointer to
  // the first full-screen window of a run, a moment after it is shown, by a pointer grab on an
  // input-only window of its own laid over the screen; should that grab come while openbox holds
  // the pointer for a press, it fails, Wine leaves its window in place, and every later press
  // falls through it to the desktop. A press here waits for the grab, as a user's would come
  // after it.
  bool Shows(const Look& look, long long* mismatches) {
    if (!x_->WaitForScreen(Expected(look, x_->width(), x_->height()), kSettle, mismatches))
      return false;
    if (!window_manager_ || std::exchange(confined_, true)) return true;
    return e2e::WaitFor([&] { return x_->InputOnlyOverScreen(); }, kSettle);
  }

  bool LauncherBack() {
    return e2e::WaitFor(
        [&] { return !x_->FindWindowByName(kDispTitle) && x_->FindWindowByName(kLauncherTitle); },
        10s);
  }

  // The exit status once the program has ended, waited for.
  std::optional<int> ExitStatus(std::chrono::milliseconds timeout) {
    return e2e::WrittenExitStatus(program_, status_path_, timeout);
  }

  std::unique_ptr<e2e::XServer> x_;
  std::string prefix_;
  std::string status_path_;
  e2e::Process program_;
  e2e::Window window_ = 0;
  bool window_manager_ = false;
  bool confined_ = false;  // Wine has confined the pointer
};

class WindowsProgram : public WindowsRun, public ::testing::WithParamInterface<Setting> {
 protected:
  void SetUp() override {
    const Setting& s = GetParam();
    e2e::XServerOptions options;
    options.width = s.width;
    options.height = s.height;
    options.window_manager =
        s.window_manager ? e2e::WindowManager::kOpenbox : e2e::WindowManager::kNone;
    ASSERT_NO_FATAL_FAILURE(StartProgram(options));
    // Settled once it shows its pictures: it is painted whole at once.
    std::vector<long long> mismatches;
    ASSERT_TRUE(e2e::WaitFor([&] { return PicturesShown(&mismatches); }, kSettle))
        << "the launcher does not show its pictures";
  }
};

TEST_P(WindowsProgram, LauncherOpensCentredAtItsSizeWithItsPictures) {
  const e2e::Rect client = Client();
  EXPECT_EQ(client.width, 592);
  EXPECT_EQ(client.height, 373);
  // Centred with the frame that Windows gives it: across exactly, as the frame is the same at
  // both sides; down with the title bar above it, of no more than 40 pixels.
  EXPECT_EQ(client.x, (x_->width() - 592) / 2) << client;
  const int above = client.y - (x_->height() - 373) / 2;
  EXPECT_GT(above, 0) << client;
  EXPECT_LT(above, 40) << client;
  std::vector<long long> mismatches;
  EXPECT_TRUE(PicturesShown(&mismatches));
  for (std::size_t i = 0; i < std::size(kButtons); ++i)
    EXPECT_EQ(mismatches[i], 0) << kButtons[i].name;
}

TEST_P(WindowsProgram, EachButtonShowsItsPatternsAndPressesCloseIt) {
  const int cx = x_->width() / 2, cy = x_->height() / 2;
  for (const Button& b : kButtons) {
    SCOPED_TRACE(b.name);
    PressButton(b);
    long long bad = 0;
    ASSERT_TRUE(Shows(b.looks.front(), &bad)) << bad << " pixels differ\n" << program_.Output();
    for (std::size_t i = 1; i < b.looks.size(); ++i) {
      // Beyond 300 ms of the last accepted press (or of the launcher's start).
      std::this_thread::sleep_for(350ms);
      x_->Press(e2e::kLeft, cx, cy);
      EXPECT_TRUE(Shows(b.looks[i], &bad)) << "after left press " << i << ": " << bad;
    }
    // A second press within 300 ms of an accepted one changes nothing.
    if (b.looks.size() > 2) {
      std::this_thread::sleep_for(350ms);
      x_->Press(e2e::kLeft, cx, cy, 10ms);
      x_->Press(e2e::kLeft, cx, cy, 10ms);
      EXPECT_TRUE(Shows(b.looks[1], &bad)) << "after a quick double press: " << bad;
      std::this_thread::sleep_for(500ms);
      EXPECT_EQ(e2e::Mismatches(x_->GrabScreen(), Expected(b.looks[1], x_->width(), x_->height())),
                0)
          << "the second press came through";
    }
    // Right closes at once; middle, beyond 300 ms, closes too.
    const bool middle = &b == &kButtons[2];
    if (middle) std::this_thread::sleep_for(350ms);
    x_->Press(middle ? e2e::kMiddle : e2e::kRight, cx, cy);
    ASSERT_TRUE(LauncherBack()) << "the launcher is not back after the "
                                << (middle ? "middle" : "right") << " press";
  }
  EXPECT_TRUE(program_.Running());
}

TEST_P(WindowsProgram, KeyboardPressesTheFocusedButton) {
  // The keys go where the pointer is when no window manager gives the launcher the focus (over
  // its texts, away from the buttons), else to the window that the window manager focused.
  const e2e::Rect c = Client();
  const auto ready = [&] {
    x_->MovePointer(c.x + 300, c.y + 200);
    return !GetParam().window_manager || x_->WaitForWindow(kLauncherTitle, kSettle) != 0;
  };
  ASSERT_TRUE(ready()) << "the launcher has no focus";
  const Look crosshatch = kButtons[0].looks.front(), red = kButtons[1].looks.front();
  const Look near_white = kButtons[3].looks.front();
  long long bad = 0;
  // Right after the start the focus is on the first button; Escape presses nothing.
  PressKey(x_->display(), XK_Escape);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(x_->FindWindowByName(kDispTitle)) << "Escape showed a pattern";
  PressKey(x_->display(), XK_space);
  EXPECT_TRUE(Shows(crosshatch, &bad)) << "Space: " << bad;
  x_->Press(e2e::kRight, x_->width() / 2, x_->height() / 2);
  ASSERT_TRUE(LauncherBack());
  ASSERT_TRUE(ready()) << "the launcher has no focus";
  // Tab to the next button, Enter; Shift+Tab wraps from the first to the last.
  PressKey(x_->display(), XK_Tab);
  PressKey(x_->display(), XK_Return);
  EXPECT_TRUE(Shows(red, &bad)) << "Tab, Enter: " << bad;
  x_->Press(e2e::kRight, x_->width() / 2, x_->height() / 2);
  ASSERT_TRUE(LauncherBack());
  ASSERT_TRUE(ready()) << "the launcher has no focus";
  PressKey(x_->display(), XK_Tab, true);
  PressKey(x_->display(), XK_Tab, true);
  PressKey(x_->display(), XK_space);
  EXPECT_TRUE(Shows(near_white, &bad)) << "Shift+Tab twice, Space: " << bad;
}

TEST_P(WindowsProgram, ClosingTheLauncherEndsTheProcessWithZero) {
  Close(x_->display(), window_, GetParam().window_manager);
  const std::optional<int> status = ExitStatus(15s);
  ASSERT_TRUE(status) << "still running after the launcher was closed";
  EXPECT_EQ(*status, 0);
}

TEST_P(WindowsProgram, ClosingTheLauncherWhileAPatternIsShownEndsTheProcessWithZero) {
  PressButton(kButtons[2]);
  long long bad = 0;
  ASSERT_TRUE(Shows(kButtons[2].looks.front(), &bad)) << bad;
  Close(x_->display(), window_, GetParam().window_manager);
  const std::optional<int> status = ExitStatus(15s);
  ASSERT_TRUE(status) << "still running after the launcher was closed";
  EXPECT_EQ(*status, 0);
}

#if CHIRARIN_WINDOWS_32
// A screen whose surface does not fit a 32-bit process (24000 × 24000 pixels of 4 bytes, more than
// its 2 GiB; the screen itself at 8 bits per pixel): the launcher's button brings up the exception
// display, the display area stays hidden, and once the display is dismissed the run goes on. (The
// 64-bit program would have the memory; no screen an X server can have is too large for it.)
TEST_F(WindowsRun, SurfaceThatCannotBeAllocatedIsShownAndTheRunGoesOn) {
  e2e::XServerOptions options;
  options.width = 24000;
  options.height = 24000;
  options.depth = 8;
  ASSERT_NO_FATAL_FAILURE(StartProgram(options));
  const e2e::Rect c = Client();
  x_->Press(e2e::kLeft, c.x + 16 + 32, c.y + 192 + 32, 80ms);  // bbtnGraduation
  e2e::Window box = 0;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        box = x_->FindWindowByName(kAppTitle).value_or(0);
        return box != 0;
      },
      kSettle))
      << "no exception display\n"
      << program_.Output();
  EXPECT_FALSE(x_->FindWindowByName(kDispTitle)) << "the display area came up";
  // Its one button, OK, with the keys going where the pointer is.
  const e2e::Rect b = x_->ClientRect(box);
  x_->MovePointer(b.x + b.width / 2, b.y + 5);
  PressKey(x_->display(), XK_Return);
  EXPECT_TRUE(e2e::WaitFor([&] { return !x_->FindWindowByName(kAppTitle); }, kSettle));
  ASSERT_TRUE(program_.Running()) << program_.Output();
  // The solid colours need no surface: the display area comes up, and a right press closes it.
  x_->Press(e2e::kLeft, c.x + 16 + 32, c.y + 104 + 32, 80ms);  // bbtnColorFill
  EXPECT_TRUE(e2e::WaitFor([&] { return x_->FindWindowByName(kDispTitle).has_value(); }, kSettle));
  x_->Press(e2e::kRight, c.x + 300, c.y + 200);
  EXPECT_TRUE(LauncherBack());
  EXPECT_TRUE(program_.Running());
}
#endif

INSTANTIATE_TEST_SUITE_P(Settings, WindowsProgram,
                         ::testing::Values(Setting{false, 1024, 768}, Setting{true, 1024, 768},
                                           Setting{false, 1365, 767}, Setting{true, 1365, 767}),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
