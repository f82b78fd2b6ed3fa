// The application's message loop: what waits until the main form is up (the task bar entry, then
// the task that start-up hands it) runs once, after what the queue held, and before any input.
// The application's windows have no input method.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/application.h"
#include "windows/window.h"

#include <imm.h>  // after <windows.h>

namespace {

constexpr UINT kNote = WM_APP;  // wParam: the number to log
constexpr WPARAM kQuit = 99;    // a kNote that also ends the run

// A main form that logs what reaches it.
class Form {
 public:
  Form(windows::Application& app, std::vector<std::string>& log) : app_(app), log_(log) {
    windows::RegisterWindowClass<Form>(app, L"RunTestForm", 0, nullptr, nullptr);
    handle_ = CreateWindowExW(0, L"RunTestForm", L"run test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                              app.Handle(), nullptr, app.Instance(), this);
  }
  HWND Handle() const { return handle_; }
  const windows::Application& App() const { return app_; }
  LRESULT Message(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == kNote) {
      log_.push_back("note " + std::to_string(w));
      if (w == kQuit) PostQuitMessage(0);
      return 0;
    }
    if (message == WM_KEYDOWN) log_.push_back("key");
    return DefWindowProcW(hwnd, message, w, l);
  }

 private:
  windows::Application& app_;
  std::vector<std::string>& log_;
  windows::OwnedWindow handle_;
};

TEST(Run, TaskBarEntryAndTaskComeOnceWhatWasQueuedIsDone) {
  windows::Application app(GetModuleHandleW(nullptr));
  std::vector<std::string> log;
  Form form(app, log);
  ASSERT_NE(form.Handle(), nullptr);
  EXPECT_FALSE(IsWindowVisible(app.Handle()));
  PostMessageW(form.Handle(), kNote, 1, 0);
  PostMessageW(form.Handle(), kNote, 2, 0);
  app.Run(form.Handle(), SW_SHOWNORMAL, [&] {
    log.push_back(IsWindowVisible(app.Handle()) ? "up, entry shown" : "up, no entry");
    PostMessageW(form.Handle(), kNote, kQuit, 0);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"note 1", "note 2", "up, entry shown", "note 99"}));
}

TEST(Run, TaskComesBeforeTheFirstInput) {
  windows::Application app(GetModuleHandleW(nullptr));
  std::vector<std::string> log;
  Form form(app, log);
  ASSERT_NE(form.Handle(), nullptr);
  // A key waits before anything else: the task runs before it reaches the form.
  PostMessageW(form.Handle(), WM_KEYDOWN, 'A', 1);
  PostMessageW(form.Handle(), kNote, kQuit, 0);
  int runs = 0;
  app.Run(form.Handle(), SW_SHOWNORMAL, [&] {
    ++runs;
    log.push_back("up");
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"up", "key", "note 99"}));
}

TEST(Application, ItsWindowsHaveNoInputMethod) {
  windows::Application app(GetModuleHandleW(nullptr));
  std::vector<std::string> log;
  Form form(app, log);
  ASSERT_NE(form.Handle(), nullptr);
  EXPECT_EQ(ImmGetDefaultIMEWnd(form.Handle()), nullptr);
  EXPECT_EQ(ImmGetContext(form.Handle()), nullptr);
}

}  // namespace
