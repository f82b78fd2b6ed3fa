// A window kept above every other, as some tools keep theirs: a topmost popup of one colour (or of
// two, taking turns every 100 ms, so that what it covers never stays the same) that puts itself
// back at the top whenever a visible window has gone above it.
//   keep_above [--class=NAME] TITLE X Y WIDTH HEIGHT RRGGBB [RRGGBB]
// Its window class is NAME (by default KeptAbove), as a task bar's is Shell_TrayWnd. Runs until
// it is ended.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

constexpr UINT_PTR kRaise = 1, kTurn = 2;

struct Colours {
  COLORREF first = 0, second = 0;
  bool two = false, showing_second = false;
};

COLORREF Parse(const char* hex) {
  const unsigned long rgb = std::strtoul(hex, nullptr, 16);
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

bool VisibleAbove(HWND w) {
  for (HWND above = GetWindow(w, GW_HWNDPREV); above != nullptr;
       above = GetWindow(above, GW_HWNDPREV)) {
    if (IsWindowVisible(above)) return true;
  }
  return false;
}

LRESULT CALLBACK Procedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  auto* colours = reinterpret_cast<Colours*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(
          w, GWLP_USERDATA,
          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams));
      break;
    case WM_TIMER:
      if (wp == kRaise && VisibleAbove(w))
        SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      if (wp == kTurn) {
        colours->showing_second = !colours->showing_second;
        InvalidateRect(w, nullptr, FALSE);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(w, &ps);
      RECT client;
      GetClientRect(w, &client);
      const HBRUSH brush =
          CreateSolidBrush(colours->showing_second ? colours->second : colours->first);
      FillRect(dc, &client, brush);
      DeleteObject(brush);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    default:
      break;
  }
  return DefWindowProcW(w, message, wp, lp);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* class_name = L"KeptAbove";
  if (argc > 1 && std::wcsncmp(argv[1], L"--class=", 8) == 0) {
    class_name = argv[1] + 8;
    --argc;
    ++argv;
  }
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr,
                 "usage: keep_above [--class=NAME] TITLE X Y WIDTH HEIGHT RRGGBB [RRGGBB]\n");
    return 2;
  }
  char hex[2][16] = {};
  for (int i = 6; i < argc; ++i)
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, hex[i - 6], sizeof hex[0], nullptr, nullptr);
  Colours colours;
  colours.first = Parse(hex[0]);
  colours.two = argc == 8;
  colours.second = colours.two ? Parse(hex[1]) : colours.first;

  WNDCLASSW c{};
  c.lpfnWndProc = &Procedure;
  c.hInstance = GetModuleHandleW(nullptr);
  c.lpszClassName = class_name;
  RegisterClassW(&c);
  const HWND w = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, class_name,
                                 argv[1], WS_POPUP, _wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]),
                                 _wtoi(argv[5]), nullptr, nullptr, c.hInstance, &colours);
  if (w == nullptr) return 1;
  ShowWindow(w, SW_SHOWNOACTIVATE);
  SetTimer(w, kRaise, 10, nullptr);
  if (colours.two) SetTimer(w, kTurn, 100, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    DispatchMessageW(&msg);
  return 0;
}
