// The Windows program (chirarin.exe) under Wine on a real X server, with and without a window
// manager, at two screen sizes (one odd): the launcher found by its title, centred at its size
// with its pictures; each button's pattern over the whole screen exactly as the engine draws it;
// left presses through each cycle, a press within 300 ms refused; right and middle presses close
// and the launcher is back; closing the launcher ends the process with 0, also while a pattern is
// shown.
//
// At 120, 144 and 192 DPI (the prefix's LogPixels) the launcher is the form scaled by DPI/96:
// its client size, its buttons' frames, its group box's frame and its pictures where the scaled
// form puts them (sharp at 2×, smooth between), every text inside its label and not cut off at
// its bottom, the titles' letters of the scaled height; a held button's picture moved and the focus
// frame inset by the scaled pixels; the patterns exact as ever. A DPI change sent as Windows sends
// it lays the launcher out for the new DPI around the same centre.
//
// Every test runs the program in a Wine prefix of its own (a copy of the one that the
// windows_wine_prefix test makes per run): one prefix's processes share their screens' sizes.
// Qt and GoogleTest before Xlib, whose macros (Bool, Status, None) clash with their names.
#include <gtest/gtest.h>
#include <QImage>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "forms/main_form.h"
#include "harness.h"
#include "launcher_screens.h"

using namespace std::chrono_literals;

namespace {

const std::string kProgram = CHIRARIN_WINDOWS_EXE;
const std::string kWine = CHIRARIN_WINE;
const std::string kPrefixTemplate = CHIRARIN_WINE_PREFIX;
const std::string kRes = CHIRARIN_RES;
const std::string kSendDpiChanged = CHIRARIN_SEND_DPI_CHANGED;
const char* const kLauncherTitle = "ちらりん";
const char* const kDispTitle = "表示領域として使われます";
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

using e2e::Button;
using e2e::kButtons;
using e2e::Screen;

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
  // dpi: the prefix's DPI, in both places Wine reads it from.
  void StartProgram(const e2e::XServerOptions& options, int dpi = 96) {
    std::string error;
    x_ = e2e::XServer::Start(options, &error);
    ASSERT_TRUE(x_) << error;
    window_manager_ = options.window_manager != e2e::WindowManager::kNone;
    prefix_ = x_->temp_dir() + "/wineprefix";
    ASSERT_TRUE(e2e::CopyWinePrefix(kPrefixTemplate, prefix_));
    if (dpi != 96) {
      ASSERT_TRUE(e2e::SetWinePrefixDpi(prefix_, dpi));
    }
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

  bool PicturesShown(std::vector<long long>* mismatches) {
    return e2e::PicturesShown(e2e::Crop(x_->GrabScreen(), Client()), kRes, mismatches);
  }

  void PressButton(const Button& b) {
    const e2e::Rect c = Client();
    x_->Press(e2e::kLeft, c.x + b.x, c.y + b.y, 80ms);
  }

  // The pattern on the screen. Under a window manager, Wine (not Windows) confines the pointer to
  // the first full-screen window of a run, a moment after it is shown, by a pointer grab on an
  // input-only window of its own laid over the screen; should that grab come while openbox holds
  // the pointer for a press, it fails, Wine leaves its window in place, and every later press
  // falls through it to the desktop. A press here waits for the grab, as a user's would come
  // after it.
  bool Shows(const Screen& screen, long long* mismatches) {
    if (!x_->WaitForScreen(e2e::Picture(screen, x_->width(), x_->height()), kSettle, mismatches))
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
    ASSERT_TRUE(Shows(e2e::First(b), &bad)) << bad << " pixels differ\n" << program_.Output();
    // Left presses once round the cycle, back to the first.
    const std::vector<Screen> cycle = e2e::Cycle(b);
    for (std::size_t i = 1; i <= cycle.size(); ++i) {
      // Beyond 300 ms of the last accepted press (or of the launcher's start).
      std::this_thread::sleep_for(350ms);
      x_->Press(e2e::kLeft, cx, cy);
      EXPECT_TRUE(Shows(cycle[i % cycle.size()], &bad)) << "after left press " << i << ": " << bad;
    }
    // A second press within 300 ms of an accepted one changes nothing.
    if (cycle.size() > 1) {
      std::this_thread::sleep_for(350ms);
      x_->Press(e2e::kLeft, cx, cy, 10ms);
      x_->Press(e2e::kLeft, cx, cy, 10ms);
      EXPECT_TRUE(Shows(cycle[1], &bad)) << "after a quick double press: " << bad;
      std::this_thread::sleep_for(500ms);
      EXPECT_EQ(
          e2e::Mismatches(x_->GrabScreen(), e2e::Picture(cycle[1], x_->width(), x_->height())), 0)
          << "the second press came through";
    }
    // Right closes at once; middle, beyond 300 ms, closes too.
    const bool middle = b.number == e2e::kGraduation.number;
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
  const Screen crosshatch = e2e::First(e2e::kClossHatch), red = e2e::First(e2e::kColorFill);
  const Screen near_white = e2e::First(e2e::kApproximation);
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
  PressButton(e2e::kGraduation);
  long long bad = 0;
  ASSERT_TRUE(Shows(e2e::First(e2e::kGraduation), &bad)) << bad;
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
  const char* const kAppTitle = "chirarin";  // the exception display's caption
  e2e::XServerOptions options;
  options.width = 24000;
  options.height = 24000;
  options.depth = 8;
  ASSERT_NO_FATAL_FAILURE(StartProgram(options));
  const e2e::Rect c = Client();
  PressButton(e2e::kGraduation);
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
  PressButton(e2e::kColorFill);
  EXPECT_TRUE(e2e::WaitFor([&] { return x_->FindWindowByName(kDispTitle).has_value(); }, kSettle));
  x_->Press(e2e::kRight, c.x + 300, c.y + 200);
  EXPECT_TRUE(LauncherBack());
  EXPECT_TRUE(program_.Running());
}
#endif

// ---- The launcher at other DPIs ----

// A length of the form at dpi: the nearest device pixel, halves away from zero (592 × 373 at 144
// DPI is 888 × 560, as the Qt launcher at the scale factor 1.5).
int At(int length, int dpi) {
  const int twice = 2 * length * dpi / 96;
  return twice >= 0 ? (twice + 1) / 2 : -((-twice + 1) / 2);
}

// A rectangle of the form at dpi, scaled by its edges, in the client area.
e2e::Rect At(const forms::Component& c, int dpi) {
  int left = At(c.bounds.left, dpi), top = At(c.bounds.top, dpi);
  int right = At(c.bounds.left + c.bounds.width, dpi);
  int bottom = At(c.bounds.top + c.bounds.height, dpi);
  if (c.parent >= 0) {
    const forms::Component& parent = forms::kMainForm.components[c.parent];
    const int x = At(parent.bounds.left, dpi), y = At(parent.bounds.top, dpi);
    left += x, right += x, top += y, bottom += y;
  }
  return {left, top, right - left, bottom - top};
}

std::string Text(const e2e::Rect& r) {
  std::ostringstream out;
  out << r;
  return out.str();
}

bool Inside(const e2e::Rect& r, int x, int y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Ink: a pixel far from the face (the letters' smoothed edges and the frames' light lines aside).
bool Ink(std::uint32_t pixel, std::uint32_t face) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>(pixel >> shift & 0xFF),
              b = static_cast<int>(face >> shift & 0xFF);
    if (std::abs(a - b) > 96) return true;
  }
  return false;
}

// A button's picture as the launcher shows it at dpi: its transparent colour made the face, then
// scaled to the scaled picture's edges, each pixel repeated at whole factors.
QImage ShownPicture(const char* name, std::uint32_t face, int dpi, Qt::TransformationMode mode) {
  QImage picture = QImage(QString::fromStdString(kRes + "/" + name + ".png"))
                       .convertToFormat(QImage::Format_RGB32);
  const QRgb transparent = picture.pixel(0, picture.height() - 1);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixel(x, y) == transparent) picture.setPixel(x, y, face);
  const int size = At(2 + picture.width(), dpi) - At(2, dpi);
  return picture.scaled(size, size, Qt::IgnoreAspectRatio, mode);
}

// What is wrong with the launcher's client area (as the screen shows it) for the form at dpi, the
// button `pressed` held down (its picture moved right and down by a pixel of the form); one line
// each, none when it is right.
std::vector<std::string> LayoutFaults(const e2e::Image& client, int dpi,
                                      std::string_view pressed = {}) {
  std::vector<std::string> faults;
  const auto fault = [&](const std::string& what, long long count = 1) {
    if (count != 0) faults.push_back(what + (count == 1 ? "" : ": " + std::to_string(count)));
  };
  const forms::Form& form = forms::kMainForm;
  if (client.width != At(form.bounds.width, dpi) || client.height != At(form.bounds.height, dpi)) {
    fault("client area " + std::to_string(client.width) + "x" + std::to_string(client.height));
    return faults;
  }
  const std::uint32_t face = client.At(At(8, dpi), At(90, dpi));
  const auto ink = [&](int x, int y) { return Ink(client.At(x, y), face); };
  // Where something may be drawn: the buttons, the labels, the group box.
  std::vector<e2e::Rect> drawn;
  for (const forms::Component& c : form.components) {
    const e2e::Rect r = At(c, dpi);
    drawn.push_back(r);
    const std::string name(c.name);
    if (c.kind != forms::Kind::kLabel) {
      // The frame's outer lines along the rectangle's edges (their middle halves): the shadow
      // right and below on the rectangle's last pixels, the face just outside all round. (A group
      // box's line at the top lies lower, in the middle of its caption's line. A held button's
      // picture, moved, reaches its last pixels.)
      const auto drawn_at = [&](int x, int y) { return client.At(x, y) != face; };
      const bool held = c.name == pressed;
      long long off = 0;
      for (int y = r.y + r.height / 4; y < r.y + 3 * r.height / 4; ++y)
        off += drawn_at(r.x - 1, y) + drawn_at(r.x + r.width, y) +
               (!held && !drawn_at(r.x + r.width - 1, y));
      for (int x = r.x + r.width / 4; x < r.x + 3 * r.width / 4; ++x)
        off += drawn_at(x, r.y - 1) + drawn_at(x, r.y + r.height) +
               (!held && !drawn_at(x, r.y + r.height - 1));
      fault(name + ": frame off its scaled rectangle " + Text(r), off);
    }
    if (c.kind == forms::Kind::kPictureButton) {
      const bool whole = dpi % 96 == 0;
      const QImage expected = ShownPicture(
          c.picture.data(), face, dpi, whole ? Qt::FastTransformation : Qt::SmoothTransformation);
      const int at = At(2, dpi) + (c.name == pressed ? At(1, dpi) : 0);
      const e2e::Image shown =
          e2e::Crop(client, {r.x + at, r.y + at, expected.width(), expected.height()});
      long long far = 0;
      std::set<std::uint32_t> colours, source_colours;
      for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
          const std::uint32_t want = expected.pixel(x, y) | 0xFF000000u, got = shown.At(x, y);
          // Smoothing may weigh the neighbours otherwise than Qt does; never by a third.
          far += whole ? want != got : Ink(got, want);
          colours.insert(got);
        }
      }
      fault(name + ": picture pixels off " + (whole ? "(exact)" : "(smooth)"), far);
      if (!whole) {
        const QImage nearest = ShownPicture(c.picture.data(), face, dpi, Qt::FastTransformation);
        for (int y = 0; y < nearest.height(); ++y)
          for (int x = 0; x < nearest.width(); ++x)
            source_colours.insert(nearest.pixel(x, y) | 0xFF000000u);
        // Each pixel repeated would show no colour that the picture does not have.
        if (colours.size() <= source_colours.size()) fault(name + ": picture not smoothed");
      }
    }
    if (c.kind == forms::Kind::kLabel) {
      // The letters, not cut off at the label's bottom: no ink on its last row.
      int top = r.y + r.height, bottom = r.y - 1;
      long long last_row = 0;
      for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
          if (!ink(x, y)) continue;
          top = std::min(top, y), bottom = std::max(bottom, y);
          last_row += y == r.y + r.height - 1;
        }
      }
      if (bottom < top) {
        fault(name + ": no text");
        continue;
      }
      fault(name + ": text cut off at the bottom of " + Text(r), last_row);
      // A one-line title's letters: 75 % to 100 % of the font's character height.
      const int em = At(-c.font.height, dpi);
      if (c.font.height == -16 && (4 * (bottom - top + 1) < 3 * em || bottom - top + 1 > em))
        fault(name + ": letters " + std::to_string(bottom - top + 1) + " pixels high, not of " +
              std::to_string(em));
    }
  }
  // Nothing outside them: no text beyond its label, nothing out of place.
  long long stray = 0;
  for (int y = 0; y < client.height; ++y)
    for (int x = 0; x < client.width; ++x)
      stray += ink(x, y) && std::none_of(drawn.begin(), drawn.end(),
                                         [&](const e2e::Rect& r) { return Inside(r, x, y); });
  fault("ink outside every component", stray);
  return faults;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines)
    out += line + "\n";
  return out;
}

// The launcher at the prefix's DPI, without a window manager, on a screen that holds it at 2×.
class LauncherAtDpi : public WindowsRun {
 protected:
  void StartAt(int dpi) {
    e2e::XServerOptions options;
    options.width = 1600;
    options.height = 1000;
    ASSERT_NO_FATAL_FAILURE(StartProgram(options, dpi));
  }
  // Waits until the launcher is laid out for dpi; the faults found last, if it never is.
  std::vector<std::string> WaitForLayout(int dpi, std::string_view pressed = {}) {
    std::vector<std::string> faults;
    if (e2e::WaitFor(
            [&] {
              faults = LayoutFaults(e2e::Crop(x_->GrabScreen(), Client()), dpi, pressed);
              return faults.empty();
            },
            kSettle))
      return {};
    e2e::SavePng(e2e::Crop(x_->GrabScreen(), Client()), ::testing::TempDir(),
                 "launcher-at-" + std::to_string(dpi));
    return faults;
  }
};

class WindowsAtDpi : public LauncherAtDpi, public ::testing::WithParamInterface<int> {};

TEST_P(WindowsAtDpi, LauncherIsTheFormScaled) {
  const int dpi = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAt(dpi));
  const std::vector<std::string> faults = WaitForLayout(dpi);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
  // Centred as at 96 DPI.
  const e2e::Rect client = Client();
  EXPECT_EQ(client.x, (x_->width() - client.width) / 2) << client;
}

TEST_P(WindowsAtDpi, PatternsStayExactInDevicePixels) {
  const int dpi = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAt(dpi));
  ASSERT_TRUE(WaitForLayout(dpi).empty());
  const e2e::Rect c = Client();
  for (const Button* b : {&e2e::kClossHatch, &e2e::kGraduation}) {
    SCOPED_TRACE(b->name);
    // The button's middle, where the scaled form has it; held down, its picture moves.
    x_->PressOnly(e2e::kLeft, c.x + At(b->x, dpi), c.y + At(b->y, dpi));
    const std::vector<std::string> faults = WaitForLayout(dpi, b->name);
    x_->Release(e2e::kLeft);
    EXPECT_TRUE(faults.empty()) << "held down:\n" << Joined(faults);
    long long bad = 0;
    EXPECT_TRUE(Shows(e2e::First(*b), &bad)) << bad << " pixels differ\n" << program_.Output();
    x_->Press(e2e::kRight, x_->width() / 2, x_->height() / 2);
    ASSERT_TRUE(LauncherBack());
  }
}

// Once the keyboard is used the focused button shows its focus frame, inset by the scaled 4 pixels:
// what changes on the screen is that frame's dotted outline and nothing else.
TEST_P(WindowsAtDpi, FocusFrameAtTheScaledInset) {
  const int dpi = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAt(dpi));
  ASSERT_TRUE(WaitForLayout(dpi).empty());
  const e2e::Rect c = Client();
  const e2e::Image before = e2e::Crop(x_->GrabScreen(), c);
  // The keys go where the pointer is (over the texts); Tab moves the focus to the second button.
  x_->MovePointer(c.x + At(300, dpi), c.y + At(200, dpi));
  PressKey(x_->display(), XK_Tab);
  const forms::Component* second = nullptr;
  for (const forms::Component& component : forms::kMainForm.components)
    if (component.tabOrder == 1) second = &component;
  ASSERT_NE(second, nullptr);
  const e2e::Rect b = At(*second, dpi);
  const int inset = At(4, dpi);
  const e2e::Rect frame{b.x + inset, b.y + inset, b.width - 2 * inset, b.height - 2 * inset};
  const auto on_outline = [&](int x, int y) {
    return Inside(frame, x, y) && (x == frame.x || x == frame.x + frame.width - 1 || y == frame.y ||
                                   y == frame.y + frame.height - 1);
  };
  long long outline = 0, elsewhere = 0;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        const e2e::Image after = e2e::Crop(x_->GrabScreen(), c);
        outline = elsewhere = 0;
        for (int y = 0; y < after.height; ++y)
          for (int x = 0; x < after.width; ++x)
            if (after.At(x, y) != before.At(x, y)) ++(on_outline(x, y) ? outline : elsewhere);
        // Dotted: every other pixel of the outline at least.
        return outline >= frame.width + frame.height - 4;
      },
      kSettle))
      << outline << " pixels of the outline " << frame << " changed, " << elsewhere << " elsewhere";
  EXPECT_EQ(elsewhere, 0);
}

INSTANTIATE_TEST_SUITE_P(Dpi, WindowsAtDpi, ::testing::Values(120, 144, 192),
                         [](const auto& info) { return std::to_string(info.param); });

struct DpiChange {
  int from, to;
};

void PrintTo(const DpiChange& c, std::ostream* os) {
  *os << c.from << " to " << c.to;
}

class WindowsDpiChange : public LauncherAtDpi, public ::testing::WithParamInterface<DpiChange> {};

// Moved to a monitor of another DPI (told so as Windows tells it): laid out anew for it, fonts and
// pictures included, its centre where it was.
TEST_P(WindowsDpiChange, LaidOutAnewAroundItsCentre) {
  const DpiChange change = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAt(change.from));
  ASSERT_TRUE(WaitForLayout(change.from).empty());
  const e2e::Rect before = Client();
  e2e::Process sent = x_->Launch({kWine, kSendDpiChanged, std::to_string(change.to)},
                                 {"WINEPREFIX=" + prefix_, "WINEDEBUG=-all"});
  ASSERT_EQ(sent.Wait(), 0) << sent.Output();
  const std::vector<std::string> faults = WaitForLayout(change.to);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
  const e2e::Rect after = Client();
  // The frame's centre kept: across exactly (to the pixel that halving rounds off); down, the
  // client area's centre moves by half of what the title bar grows.
  EXPECT_LE(std::abs((2 * after.x + after.width) - (2 * before.x + before.width)), 2)
      << before << " then " << after;
  EXPECT_LE(std::abs((2 * after.y + after.height) - (2 * before.y + before.height)), 40)
      << before << " then " << after;
}

INSTANTIATE_TEST_SUITE_P(Changes, WindowsDpiChange,
                         ::testing::Values(DpiChange{96, 192}, DpiChange{192, 120}),
                         [](const auto& info) {
                           return std::to_string(info.param.from) + "to" +
                                  std::to_string(info.param.to);
                         });

INSTANTIATE_TEST_SUITE_P(Settings, WindowsProgram,
                         ::testing::Values(Setting{false, 1024, 768}, Setting{true, 1024, 768},
                                           Setting{false, 1365, 767}, Setting{true, 1365, 767}),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
