// ちらりん on the Windows API, the entry: the same start-up as chirarin.cpp's, without Qt (the
// source tree is told in the README).
//
// Start-up creates the launcher (the main form) and then the display area, which stays hidden,
// and runs the message loop until the launcher is closed. The display area's window is made once
// the launcher is up, so that nothing but the launcher stands between starting the program and
// its window on the screen. Whatever escapes is shown, and the process ends with 0 in every case.
#include "windows/win32.h"

#include <exception>
#include <memory>

#include "windows/Disp.h"
#include "windows/Main.h"
#include "windows/application.h"

namespace {

// Creates a form into its global reference, which is null whenever the construction fails.
template <class Form>
std::unique_ptr<Form> CreateForm(Form*& reference, windows::Application& app) {
  reference = nullptr;
  auto form = std::make_unique<Form>(app);
  reference = form.get();
  return form;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  std::unique_ptr<windows::Application> app;
  try {
    app = std::make_unique<windows::Application>(instance);
    const std::unique_ptr<TfrmMain> launcher = CreateForm(frmMain, *app);
    const std::unique_ptr<TfrmDispArea> dispArea = CreateForm(frmDispArea, *app);
    launcher->CentreOnPrimaryScreen();
    app->Run(launcher->Handle(), show, [&] { dispArea->HandleNeeded(); });
    frmDispArea = nullptr;
    frmMain = nullptr;
  } catch (const std::exception& e) {
    // The windows are gone with the block; so are the references to them.
    frmDispArea = nullptr;
    frmMain = nullptr;
    if (app) {
      app->ShowException(e);
    } else {
      MessageBoxW(nullptr, windows::Widen(e.what()).c_str(), nullptr, MB_OK | MB_ICONERROR);
    }
  }
  return 0;
}
