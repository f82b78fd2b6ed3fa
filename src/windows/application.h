// The application object of the Windows front end: the application's title, taken from the
// executable's file name, and a window of its own that carries the title and the icon MAINICON and
// owns both forms, so that the task bar shows the one entry of the application (from the moment
// the main form is up); the message loop; and the standard exception display. The application
// takes no text: its threads have no input method.
#pragma once

#include "windows/win32.h"

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace windows {

// The toolkit's exception: what a handler raises when the toolkit cannot do what was asked.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The title rule: the file name without its directory and without everything from the first full
// stop on, every letter after the first in lower case, the first one unchanged
// ("C:\x\chirarin.exe" → "chirarin", "My.App.exe" → "My").
std::wstring TitleFromPath(std::wstring_view path);

// UTF-8, as the forms and the exceptions hold their texts, to the wide characters of the API.
std::wstring Widen(std::string_view utf8);

// A DLL of the system directory (never one beside the executable or in the current directory)
// that the program loads itself rather than imports, so that it is loaded only when needed and
// the executable imports no more than every Windows has; freed with the object.
class SystemLibrary {
 public:
  explicit SystemLibrary(const wchar_t* name);
  ~SystemLibrary();
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;

  // The exported function `name` as the function pointer type F, or null (also when the library
  // could not be loaded).
  template <class F>
  F Function(const char* name) const {
    if (module_ == nullptr) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_ = nullptr;
};

class Application {
 public:
  explicit Application(HINSTANCE instance);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  HINSTANCE Instance() const { return instance_; }
  // The application's own window: hidden from view, the owner of every form.
  HWND Handle() const { return handle_; }
  const std::wstring& Title() const { return title_; }
  // The form that Run shows first, whose closing ends the run; null before Run.
  HWND MainForm() const { return main_form_; }

  // Shows the main form as the process was asked to and runs the message loop until the quit
  // message; the keyboard moves the focus through the main form's controls as in a dialog.
  // Once the main form is up, the application's window shows its task bar entry and `when_up`, if
  // any, runs: as soon as nothing waits in the queue (the form's first painting has been
  // dispatched), or else before the first key or mouse message, whichever comes first; not at all
  // when the loop ends before. What `when_up` throws ends the run.
  void Run(HWND main_form, int show, const std::function<void()>& when_up = {});

  // The standard exception display: a modal message box with the exception's message, the error
  // icon, one OK button and the application's title as caption. Returns when it is dismissed.
  void ShowException(const std::exception& e) const;

  const Application& App() const { return *this; }
  LRESULT Message(HWND hwnd, UINT message, WPARAM w, LPARAM l);

 private:
  // The icon MAINICON on the application's window, which is shown, without activation.
  void ShowTaskBarEntry();

  HINSTANCE instance_;
  SystemLibrary imm32_{L"imm32.dll"};  // held while the input method stays disabled
  std::wstring title_;
  HWND main_form_ = nullptr;
  HWND handle_ = nullptr;  // destroyed by the destructor
};

}  // namespace windows
