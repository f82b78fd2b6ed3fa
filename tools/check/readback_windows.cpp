// The read-back on Windows: chirarin.exe's own display area (TfrmDispArea) shows each group's
// first look on each monitor in turn, the monitor is read from the screen's device context and
// compared with the engine's picture, and the wrong pixels are put down to the windows above the
// display area.
//
// The display area covers the monitor of the launcher, or, without one as here, the monitor of its
// own window: its window, hidden, is moved onto the monitor before each pattern. Each pattern is
// shown from the hidden display area, as a button of the launcher shows it, and closed after it
// is read (under Wine without a window manager the hiding takes 2 s: Wine waits for the window's
// withdrawal). Nothing of anyone else's is moved; the window that was in the foreground is given
// it back at the end.
#include "windows/win32.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "pattern/pattern.h"
#include "probe.h"
#include "rules/groups.h"
#include "windows/Disp.h"
#include "windows/application.h"

namespace check {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a pattern may take to reach the screen: a bound on a desktop that never settles, not a
// time that the check waits as a rule.
constexpr auto kSettleBound = 10s;
// The pattern is taken as on the screen once the display area has painted it and the monitor has
// been read the same for this long: a window that puts itself back above the display area has had
// the time to, and the screen of a desktop that changes the picture on its way has settled.
constexpr auto kSteady = 300ms;
// Between two readings the message loop runs for this long.
constexpr DWORD kPollMilliseconds = 20;

// Posted to the thread by its input hooks at a press or a key anywhere on the desktop.
constexpr UINT kPressed = WM_APP + 1;

bool IsPress(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_NCXBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return true;
    default:
      return false;
  }
}

// The low-level hooks run on the thread that set them, from its message loop.
LRESULT CALLBACK MouseHook(int code, WPARAM w, LPARAM l) {
  if (code == HC_ACTION && IsPress(static_cast<UINT>(w)))
    PostThreadMessageW(GetCurrentThreadId(), kPressed, 0, 0);
  return CallNextHookEx(nullptr, code, w, l);
}

LRESULT CALLBACK KeyboardHook(int code, WPARAM w, LPARAM l) {
  if (code == HC_ACTION && IsPress(static_cast<UINT>(w)))
    PostThreadMessageW(GetCurrentThreadId(), kPressed, 0, 0);
  return CallNextHookEx(nullptr, code, w, l);
}

struct Unhook {
  void operator()(HHOOK hook) const { UnhookWindowsHookEx(hook); }
};
using Hook = std::unique_ptr<std::remove_pointer_t<HHOOK>, Unhook>;

struct DeleteDc {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
struct DeleteBitmap {
  void operator()(HBITMAP b) const { DeleteObject(b); }
};

// The monitor's pixels as the screen shows them, 0x00RRGGBB, rows top to bottom.
class ScreenPixels {
 public:
  explicit ScreenPixels(const Area& area) : area_(area) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = area.width;
    info.bmiHeader.biHeight = -area.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    pixels_ = static_cast<const std::uint32_t*>(bits);
    dc_.reset(CreateCompatibleDC(nullptr));
    if (bitmap_ && dc_) SelectObject(dc_.get(), bitmap_.get());
  }

  bool Valid() const { return bitmap_ && dc_ && pixels_ != nullptr; }

  // Reads the monitor from the screen, with the layered windows on it (CAPTUREBLT) as the user
  // sees them; false when the system refuses.
  bool Read() {
    const HDC screen = GetDC(nullptr);
    const bool read = BitBlt(dc_.get(), 0, 0, area_.width, area_.height, screen, area_.x, area_.y,
                             SRCCOPY | CAPTUREBLT) != FALSE;
    ReleaseDC(nullptr, screen);
    GdiFlush();
    return read;
  }

  const std::uint32_t* Pixels() const { return pixels_; }

 private:
  Area area_;
  std::unique_ptr<std::remove_pointer_t<HBITMAP>, DeleteBitmap> bitmap_;
  std::unique_ptr<std::remove_pointer_t<HDC>, DeleteDc> dc_;
  const std::uint32_t* pixels_ = nullptr;
};

// A window above the display area, on the monitor: its part of it in the monitor's pixels.
struct Above {
  std::string name;
  bool panel = false;
  RECT part{};
};

bool Cloaked(HWND w, const windows::SystemLibrary& dwmapi) {
  using Attribute = HRESULT(WINAPI*)(HWND, DWORD, void*, DWORD);
  constexpr DWORD kCloaked = 14;  // DWMWA_CLOAKED: kept from view by the system (Windows 8 on)
  const auto get = dwmapi.Function<Attribute>("DwmGetWindowAttribute");
  DWORD cloaked = 0;
  return get != nullptr && get(w, kCloaked, &cloaked, sizeof cloaked) == S_OK && cloaked != 0;
}

std::wstring ClassOf(HWND w) {
  wchar_t name[256];
  const int n = GetClassNameW(w, name, static_cast<int>(std::size(name)));
  return std::wstring(name, static_cast<std::size_t>(n > 0 ? n : 0));
}

// The visible windows above `area_window` that reach the monitor, the topmost first.
std::vector<Above> WindowsAbove(HWND area_window, const Area& monitor,
                                const windows::SystemLibrary& dwmapi) {
  const RECT screen{monitor.x, monitor.y, monitor.x + monitor.width, monitor.y + monitor.height};
  std::vector<Above> above;
  for (HWND w = GetWindow(area_window, GW_HWNDPREV); w != nullptr; w = GetWindow(w, GW_HWNDPREV)) {
    if (!IsWindowVisible(w) || IsIconic(w) || Cloaked(w, dwmapi)) continue;
    RECT r, part;
    if (!GetWindowRect(w, &r) || !IntersectRect(&part, &r, &screen)) continue;
    OffsetRect(&part, -monitor.x, -monitor.y);
    Above a;
    a.part = part;
    const std::wstring class_name = ClassOf(w);
    // The task bar, on the primary monitor and on the others.
    a.panel = class_name == L"Shell_TrayWnd" || class_name == L"Shell_SecondaryTrayWnd";
    const int length = GetWindowTextLengthW(w);
    std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
    title.resize(
        static_cast<std::size_t>(GetWindowTextW(w, title.data(), static_cast<int>(title.size()))));
    a.name = Utf8(a.panel ? L"Taskbar" : !title.empty() ? title : class_name);
    above.push_back(std::move(a));
  }
  // Walked upwards: the topmost came last.
  return {above.rbegin(), above.rend()};
}

// One comparison of the screen with the engine's picture.
struct Reading {
  std::int64_t wrong = 0;
  std::vector<Cover> covers;

  bool operator==(const Reading& o) const {
    if (wrong != o.wrong || covers.size() != o.covers.size()) return false;
    for (std::size_t i = 0; i < covers.size(); ++i)
      if (covers[i].name != o.covers[i].name || covers[i].pixels != o.covers[i].pixels)
        return false;
    return true;
  }
};

Reading Compare(const ScreenPixels& screen, const pattern::Surface& expected,
                const std::vector<Above>& above) {
  Reading r;
  std::vector<std::int64_t> under(above.size(), 0);
  const std::uint32_t* shown = screen.Pixels();
  for (std::int32_t y = 0; y < expected.Height(); ++y) {
    const pattern::Pixel* row = expected.Row(y);
    const std::uint32_t* shown_row = shown + static_cast<std::size_t>(y) * expected.Width();
    for (std::int32_t x = 0; x < expected.Width(); ++x) {
      if (((row[x] ^ shown_row[x]) & 0xFFFFFFu) == 0) continue;
      ++r.wrong;
      const POINT at{x, y};
      std::size_t i = 0;
      while (i < above.size() && !PtInRect(&above[i].part, at))
        ++i;
      if (i < above.size()) ++under[i];
    }
  }
  for (std::size_t i = 0; i < above.size(); ++i) {
    if (under[i] != 0) r.covers.push_back({above[i].name, above[i].panel, under[i]});
  }
  return r;
}

enum class Waited { kGoingOn, kPressed, kQuit };

// Runs the message loop for up to `time`; a press or a key anywhere ends the read-back.
Waited Pump(DWORD time) {
  const ULONGLONG until = GetTickCount64() + time;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return Waited::kQuit;
      }
      // Not passed on: the display area would take it as a press of its own.
      if (msg.message == kPressed || IsPress(msg.message)) return Waited::kPressed;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= until) return Waited::kGoingOn;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT);
  }
}

class Run {
 public:
  Run()
      : app_(GetModuleHandleW(nullptr)),
        area_(app_),
        mouse_(SetWindowsHookExW(WH_MOUSE_LL, &MouseHook, GetModuleHandleW(nullptr), 0)),
        keyboard_(SetWindowsHookExW(WH_KEYBOARD_LL, &KeyboardHook, GetModuleHandleW(nullptr), 0)) {}

  // The first looks on monitor m; false when a press or a key ended the run.
  bool Monitor(check::Monitor& m) {
    try {
      return Show(m);
    } catch (const std::bad_alloc&) {
      m.readback_unknown = "not enough memory for the pictures of the monitor's size";
    } catch (const windows::Exception& e) {
      m.readback_unknown = e.what();  // the display area's own message, as chirarin shows it
    }
    m.readback.clear();
    return true;
  }

 private:
  bool Show(check::Monitor& m) {
    ScreenPixels screen(m.area);
    if (!screen.Valid()) {
      m.readback_unknown = "no bitmap of the monitor's size can be made";
      return true;
    }
    pattern::Surface expected(m.area.width, m.area.height);
    area_.HandleNeeded();
    for (const rules::Group& group : rules::kGroups) {
      const rules::Look& look = group.cycle[0];
      pattern::Canvas canvas(expected);
      look.Draw(canvas, expected.Width(), expected.Height());
      // The display area takes the monitor of its own window.
      SetWindowPos(area_.Handle(), nullptr, m.area.x, m.area.y, m.area.width, m.area.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      area_.ShowPattern(group.number);
      Readback r;
      r.pattern = std::string(look.alias);
      r.pixels = static_cast<std::int64_t>(m.area.width) * m.area.height;
      const Waited waited = Settle(screen, expected, m, r);
      // Closed as the system closes it: the display area only hides.
      SendMessageW(area_.Handle(), WM_CLOSE, 0, 0);
      if (waited == Waited::kPressed || waited == Waited::kQuit) {
        m.readback.clear();
        m.readback_unknown = waited == Waited::kPressed ? "ended by a press" : "ended";
        return false;
      }
      if (!m.readback_unknown.empty()) return true;
      m.readback.push_back(std::move(r));
    }
    return true;
  }

  // Reads the monitor until the pattern is on it (see kSteady), at the latest kSettleBound after
  // it was shown, with what is read then.
  Waited Settle(ScreenPixels& screen, const pattern::Surface& expected, check::Monitor& m,
                Readback& out) {
    const auto start = Clock::now();
    std::optional<Reading> last;
    auto last_change = start;
    for (;;) {
      if (const Waited w = Pump(kPollMilliseconds); w != Waited::kGoingOn) return w;
      const auto at = Clock::now();
      const HWND h = area_.Handle();
      if (IsWindowVisible(h) && !GetUpdateRect(h, nullptr, FALSE)) {
        if (!screen.Read()) {
          m.readback_unknown = "Windows does not let the screen be read";
          return Waited::kGoingOn;
        }
        Reading now = Compare(screen, expected, WindowsAbove(h, m.area, dwmapi_));
        if (!last || !(now == *last)) {
          last = std::move(now);
          last_change = at;
        }
      }
      if ((last && at - last_change >= kSteady) || at - start >= kSettleBound) break;
    }
    if (!last) {
      m.readback_unknown = "the display area did not come up";
      return Waited::kGoingOn;
    }
    out.wrong = last->wrong;
    out.covers = std::move(last->covers);
    return Waited::kGoingOn;
  }

  windows::Application app_;
  TfrmDispArea area_;
  windows::SystemLibrary dwmapi_{L"dwmapi.dll"};
  Hook mouse_;
  Hook keyboard_;
};

}  // namespace

void ReadBack(Desktop& desktop) {
  const HWND foreground = GetForegroundWindow();
  try {
    Run run;
    bool going = true;
    for (Monitor& m : desktop.monitors) {
      if (going)
        going = run.Monitor(m);
      else
        m.readback_unknown = "ended by a press";
    }
  } catch (const windows::Exception& e) {
    // No application window to own the display area: nothing was shown.
    for (Monitor& m : desktop.monitors) {
      m.readback.clear();
      m.readback_unknown = e.what();
    }
  }
  if (foreground != nullptr) SetForegroundWindow(foreground);
}

}  // namespace check
