// The real program on a real X server with a window manager: the launcher opens centred at its
// size with its pictures, each button fills the screen with its pattern exactly, a right press
// brings the launcher back, and closing the launcher ends the process with 0.
// Qt and GoogleTest before Xlib, whose macros (Bool, Status, None) clash with their names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <filesystem>
#include <string>
#include <thread>

#include "harness.h"
#include "launcher_screens.h"

using namespace std::chrono_literals;

namespace {

// The executable under test, and the directory of the committed pictures.
const std::string kProgram = CHIRARIN_PROGRAM;
const std::string kRes = CHIRARIN_RES;
constexpr int kWidth = 1024, kHeight = 768;
// How long the program may take to come up and settle: a bound on failure, not a timing goal.
constexpr auto kSettle = 30s;

// Asks the window manager to close the window, as its close box does.
void CloseThroughWindowManager(Display* d, e2e::Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = 2;  // a user's action
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(d, False);
}

using e2e::Button;
using e2e::kButtons;

// The whole screen as the launcher's button leaves it: the first pattern of the group.
e2e::Image Expected(const Button& b) {
  return e2e::Picture(e2e::First(b), kWidth, kHeight);
}

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::XServerOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.window_manager = e2e::WindowManager::kOpenbox;
    std::string error;
    x_ = e2e::XServer::Start(options, &error);
    ASSERT_TRUE(x_) << error;
    // The program's exit status is what the shell around it records.
    status_path_ = x_->temp_dir() + "/status";
    program_ = x_->Launch({"sh", "-c", "\"$0\"; echo $? > \"$1\"", kProgram, status_path_});
    // Found by its title; whether the window manager also gives it the focus is its own affair.
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
          window_ = x_->FindWindowByName("ちらりん").value_or(0);
          return window_ != 0;
        },
        kSettle))
        << "no launcher window: " << program_.Output();
    // The launcher is settled once it sits centred, frame included, and shows its pictures: it is
    // painted whole at once. (Mapped, it shows what lies beneath until that first paint, which on
    // a loaded machine under the sanitizers can take seconds.)
    ASSERT_TRUE(e2e::WaitFor([&] { return Centred(x_->FrameRect(window_)); }, kSettle))
        << "the launcher is not centred: " << x_->FrameRect(window_);
    std::vector<long long> mismatches;
    ASSERT_TRUE(e2e::WaitFor([&] { return PicturesShown(&mismatches); }, kSettle))
        << "the launcher does not show its pictures";
  }

  bool PicturesShown(std::vector<long long>* mismatches) {
    return e2e::PicturesShown(e2e::Crop(x_->GrabScreen(), Client()), kRes, mismatches);
  }

  static bool Centred(const e2e::Rect& frame) {
    return frame.x == (kWidth - frame.width) / 2 && frame.y == (kHeight - frame.height) / 2;
  }

  e2e::Rect Client() { return x_->ClientRect(window_); }
  // The part of the launcher that pointer and focus leave alone: everything right of the buttons.
  e2e::Rect Texts() {
    e2e::Rect r = Client();
    return {r.x + 90, r.y, r.width - 90, r.height};
  }
  void PressButton(const Button& b) {
    const e2e::Rect c = Client();
    x_->Press(e2e::kLeft, c.x + b.x, c.y + b.y, 80ms);
  }

  // The exit status once the program has ended, waited for.
  std::optional<int> ExitStatus(std::chrono::milliseconds timeout) {
    return e2e::WrittenExitStatus(program_, status_path_, timeout);
  }

  std::unique_ptr<e2e::XServer> x_;
  std::string status_path_;
  e2e::Process program_;
  e2e::Window window_ = 0;
};

TEST_F(Launcher, OpensCentredAtItsSizeWithItsPictures) {
  const e2e::Rect client = Client();
  EXPECT_EQ(client.width, 592);
  EXPECT_EQ(client.height, 373);
  const e2e::Rect frame = x_->FrameRect(window_);
  EXPECT_NE(frame, client) << "the window manager put no frame around the launcher";
  EXPECT_TRUE(Centred(frame)) << frame;

  // Each picture at (2, 2) in its button, its transparent colour showing the face, which is the
  // window's background colour. (A focus frame shows only once the keyboard has moved the focus.)
  std::vector<long long> mismatches;
  EXPECT_TRUE(e2e::WaitFor([&] { return PicturesShown(&mismatches); }, 5s));
  for (std::size_t i = 0; i < std::size(kButtons); ++i)
    EXPECT_EQ(mismatches[i], 0) << kButtons[i].name;
}

class LauncherButton : public Launcher, public ::testing::WithParamInterface<Button> {};

TEST_P(LauncherButton, ShowsItsPatternAndARightPressBringsTheLauncherBack) {
  const Button& b = GetParam();
  const e2e::Image launcher = e2e::Crop(x_->GrabScreen(), Texts());
  PressButton(b);
  long long mismatches = 0;
  EXPECT_TRUE(x_->WaitForScreen(Expected(b), kSettle, &mismatches))
      << mismatches << " pixels differ from the pattern";

  x_->Press(e2e::kRight, kWidth / 2, kHeight / 2, 80ms);
  e2e::Image screen;
  const bool back = e2e::WaitFor(
      [&] {
        screen = x_->GrabScreen();
        return e2e::Crop(screen, Texts()) == launcher;
      },
      kSettle);
  if (!back) {
    const std::string dir = "failures/" + std::string(b.name);
    e2e::SavePng(screen, dir, "screen");
    e2e::SavePng(launcher, dir, "launcher-before");
    e2e::SavePng(e2e::Crop(screen, Texts()), dir, "launcher-after");
    ADD_FAILURE() << "the launcher is not in view again; the screen and both crops are in "
                  << std::filesystem::absolute(dir);
  }
  EXPECT_TRUE(program_.Running());
}

INSTANTIATE_TEST_SUITE_P(Buttons, LauncherButton, ::testing::ValuesIn(kButtons),
                         [](const auto& info) { return std::string(info.param.name); });

class LauncherClose : public Launcher, public ::testing::WithParamInterface<bool> {};

TEST_P(LauncherClose, EndsTheProcessWithZero) {
  if (GetParam()) {
    PressButton(e2e::kColorFill);
    ASSERT_TRUE(x_->WaitForScreen(Expected(e2e::kColorFill), kSettle));
  }
  CloseThroughWindowManager(x_->display(), window_);
  const std::optional<int> status = ExitStatus(kSettle);
  ASSERT_TRUE(status) << "still running after the launcher was closed";
  EXPECT_EQ(*status, 0);
}

INSTANTIATE_TEST_SUITE_P(Close, LauncherClose, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "WhileAPatternIsShown" : "Launcher");
                         });

}  // namespace
