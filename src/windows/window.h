// A window procedure for a C++ object: the object that CreateWindowExW was given in its last
// argument receives every message of its window, and an exception out of its handler is shown in
// the standard exception display right there, before it could unwind through the system's message
// dispatch, and the run goes on.
#pragma once

#include "windows/win32.h"

#include <exception>

#include "windows/application.h"

namespace windows {

// T has `const Application& App() const` and `LRESULT Message(HWND, UINT, WPARAM, LPARAM)`.
template <class T>
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, w, l);
  try {
    return self->Message(hwnd, message, w, l);
  } catch (const std::exception& e) {
    self->App().ShowException(e);
    return 0;
  }
}

// A window that a C++ object owns: destroyed when the object goes, after its window procedure has
// let go of the object, so that no message of the destruction reaches a half-gone object. Declared
// last among the object's members, it goes first.
class OwnedWindow {
 public:
  OwnedWindow() = default;
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;
  ~OwnedWindow() { Reset(nullptr); }
  OwnedWindow& operator=(HWND handle) {
    Reset(handle);
    return *this;
  }
  operator HWND() const { return handle_; }

 private:
  void Reset(HWND handle) {
    if (handle_ != nullptr) {
      SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
      DestroyWindow(handle_);
    }
    handle_ = handle;
  }
  HWND handle_ = nullptr;
};

// Registers the window class `name` for T's windows, once per process.
template <class T>
void RegisterWindowClass(const Application& app, const wchar_t* name, UINT style, HBRUSH background,
                         HCURSOR cursor) {
  WNDCLASSEXW c{};
  if (GetClassInfoExW(app.Instance(), name, &c)) return;
  c.cbSize = sizeof c;
  c.style = style;
  c.lpfnWndProc = &WindowProcedure<T>;
  c.hInstance = app.Instance();
  c.hCursor = cursor;
  c.hbrBackground = background;
  c.lpszClassName = name;
  if (!RegisterClassExW(&c)) throw Exception("The window class cannot be registered");
}

}  // namespace windows
