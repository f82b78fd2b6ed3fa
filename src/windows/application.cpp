#include "windows/application.h"

#include <algorithm>
#include <vector>

#include "windows/window.h"

namespace windows {

namespace {

bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

std::wstring ModulePath(HINSTANCE instance) {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(instance, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) return std::wstring(path.data(), n);
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::wstring TitleFromPath(std::wstring_view path) {
  // Both separators count: the rule is the same for a path written either way.
  const std::size_t slash = path.find_last_of(L"\\/");
  std::wstring name(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
  name.resize(std::min(name.size(), name.find(L'.')));
  if (name.size() > 1) CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
  return name;
}

SystemLibrary::SystemLibrary(const wchar_t* name) {
  std::wstring path(MAX_PATH, L'\0');
  const UINT n = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
  if (n == 0 || n >= path.size()) return;
  path.resize(n);
  path += L'\\';
  path += name;
  module_ = LoadLibraryW(path.c_str());
}

SystemLibrary::~SystemLibrary() {
  if (module_ != nullptr) FreeLibrary(module_);
}

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

Application::Application(HINSTANCE instance)
    : instance_(instance), title_(TitleFromPath(ModulePath(instance))) {
  // Nothing of the application takes text, so no input method: a key goes to the focused button
  // even while the user's input method is on, and no thread of it gets the input method's window
  // (under Wine, making that window and its COM set-up took about 5 ms of the start-up). Called
  // before the first window, as it must be.
  using DisableIme = BOOL(WINAPI*)(DWORD thread);
  if (const auto disable = imm32_.Function<DisableIme>("ImmDisableIME"))
    disable(static_cast<DWORD>(-1));  // every thread of the process
  RegisterWindowClass<Application>(*this, L"TApplication", 0, nullptr, nullptr);
  // A window of no size, far off every screen: shown, it has the task bar's entry, and nothing of
  // it is ever seen (Wine does not map it at all).
  handle_ = CreateWindowExW(0, L"TApplication", title_.c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            -32000, -32000, 0, 0, nullptr, nullptr, instance, this);
  if (handle_ == nullptr) throw Exception("The application's window cannot be created");
}

void Application::ShowTaskBarEntry() {
  const auto icon = static_cast<HICON>(
      LoadImageW(instance_, L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  SendMessageW(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(handle_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  ShowWindow(handle_, SW_SHOWNOACTIVATE);
}

LRESULT Application::Message(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_ACTIVATE:
      // Activated from its task bar entry: the form that was last active takes over.
      if (LOWORD(w) != WA_INACTIVE && main_form_ != nullptr) {
        SetActiveWindow(GetLastActivePopup(hwnd));
        return 0;
      }
      break;
    case WM_CLOSE:
      // Closed from its task bar entry: as the main form's close box.
      if (main_form_ != nullptr) PostMessageW(main_form_, WM_CLOSE, 0, 0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, w, l);
}

Application::~Application() {
  if (handle_ != nullptr) DestroyWindow(handle_);
}

void Application::Run(HWND main_form, int show, const std::function<void()>& when_up) {
  main_form_ = main_form;
  ShowWindow(main_form, show);
  SetForegroundWindow(main_form);
  // Until the main form is up, nothing else is done: it is what the user waits for.
  bool up = false;
  const auto once_up = [&] {
    up = true;
    ShowTaskBarEntry();
    if (when_up) when_up();
  };
  MSG msg;
  for (;;) {
    if (!up && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) once_up();
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    if (!up && IsInput(msg.message)) once_up();
    // A key in the main form shows its keyboard cues, as the dialog manager does on Windows.
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
        (msg.hwnd == main_form || IsChild(main_form, msg.hwnd)))
      SendMessageW(main_form, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    if (IsDialogMessageW(main_form, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Application::ShowException(const std::exception& e) const {
  // Above the display area too, which stays above every other window.
  MessageBoxW(GetActiveWindow(), Widen(e.what()).c_str(), title_.c_str(),
              MB_OK | MB_ICONERROR | MB_TOPMOST);
}

}  // namespace windows
