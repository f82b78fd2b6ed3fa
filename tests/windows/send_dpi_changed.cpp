// Tells the launcher that its monitor's DPI is now DPI, as Windows does when the window moves to a
// monitor of another DPI: WM_DPICHANGED with the DPI in both halves of wParam and the suggested
// window rectangle (the current one scaled from its top-left corner) in lParam. Wine has one DPI
// for every monitor and never sends it itself.
//   send_dpi_changed DPI      (the launcher is the window of class TfrmMain)
// Waits until the launcher has handled it; 1 when there is no launcher.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: send_dpi_changed DPI\n");
    return 2;
  }
  const int dpi = std::atoi(argv[1]);
  const HWND launcher = FindWindowW(L"TfrmMain", nullptr);
  if (launcher == nullptr || dpi <= 0) {
    std::fprintf(stderr, "send_dpi_changed: no launcher, or no DPI\n");
    return 1;
  }
  RECT suggested;
  GetWindowRect(launcher, &suggested);
  suggested.right = suggested.left + MulDiv(suggested.right - suggested.left, dpi, 96);
  suggested.bottom = suggested.top + MulDiv(suggested.bottom - suggested.top, dpi, 96);
  SendMessageW(launcher, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  return 0;
}
