#include "windows/clock.h"

#include <string>

namespace windows {

namespace {

// winmm from the system directory, never one beside the executable or in the current directory.
HMODULE LoadWinmm() {
  std::wstring path(MAX_PATH, L'\0');
  const UINT n = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
  if (n == 0 || n >= path.size()) return nullptr;
  path.resize(n);
  path += L"\\winmm.dll";
  return LoadLibraryW(path.c_str());
}

}  // namespace

SystemClock::~SystemClock() {
  if (winmm_ != nullptr) FreeLibrary(winmm_);
}

std::uint32_t SystemClock::Milliseconds() {
  if (read_ == nullptr) {
    winmm_ = LoadWinmm();
    if (winmm_ != nullptr)
      read_ =
          reinterpret_cast<Reading>(reinterpret_cast<void*>(GetProcAddress(winmm_, "timeGetTime")));
    if (read_ == nullptr) read_ = &GetTickCount;
  }
  return read_();
}

}  // namespace windows
