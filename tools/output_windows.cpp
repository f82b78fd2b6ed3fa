#include "output.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <utility>

struct Output::State {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool owned = true;  // false for standard output, which the process held before
  std::wstring path;  // the target, replaced at Commit; empty: written into
  std::wstring temp;  // the new file beside it while it is written

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (owned && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!temp.empty()) DeleteFileW(temp.c_str());
  }
};

namespace {

// The system's message for an error code, in UTF-8, without its line end.
std::string Message(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = n > 0 ? std::wstring(text, n) : L"error " + std::to_wstring(code);
  LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.'))
    wide.pop_back();
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// The command line's bytes are in the ANSI code page.
std::wstring Widen(const std::string& s) {
  const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::wstring Folder(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
}

}  // namespace

void PrepareStandardStreams() {
  // Bytes as they are: no line ends turned into CR LF, which would spoil a PNG on standard output.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

Output::Output(std::unique_ptr<State> state) : state_(std::move(state)) {}

Output::~Output() = default;

bool Output::Failed(int error_number) {
  error_ = Message(static_cast<DWORD>(error_number));
  return false;
}

std::unique_ptr<Output> Output::Open(const std::string& target, std::string* error) {
  auto fail = [error](DWORD code) {
    *error = Message(code);
    return nullptr;
  };
  auto state = std::make_unique<State>();
  if (target == "-") {
    std::fflush(stdout);
    state->handle = GetStdHandle(STD_OUTPUT_HANDLE);
    state->owned = false;
    if (state->handle == INVALID_HANDLE_VALUE || state->handle == nullptr)
      return fail(ERROR_INVALID_HANDLE);
    return std::make_unique<Output>(std::move(state));
  }
  const std::wstring path = Widen(target);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return fail(GetLastError());
  }
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(ERROR_DIRECTORY);
    if (attributes & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
    // A device (CON, NUL, a pipe) is written into.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
    if (GetFileType(h) != FILE_TYPE_DISK) {
      state->handle = h;
      return std::make_unique<Output>(std::move(state));
    }
    CloseHandle(h);
  }
  // A file, or a name not yet taken: the bytes go to a new file beside it.
  wchar_t temp[MAX_PATH];
  if (GetTempFileNameW(Folder(path).c_str(), L"chr", 0, temp) == 0) return fail(GetLastError());
  state->temp = temp;
  state->path = path;
  state->handle =
      CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (state->handle == INVALID_HANDLE_VALUE) return fail(GetLastError());
  return std::make_unique<Output>(std::move(state));
}

bool Output::Write(const std::uint8_t* data, std::size_t size) {
  if (!error_.empty()) return false;
  while (size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(state_->handle, data, chunk, &written, nullptr)) return Failed(GetLastError());
    if (written == 0) return Failed(ERROR_WRITE_FAULT);
    data += written;
    size -= written;
  }
  return true;
}

bool Output::Commit() {
  if (!error_.empty()) return false;
  State& s = *state_;
  if (s.path.empty()) return true;  // written into
  if (!FlushFileBuffers(s.handle)) return Failed(GetLastError());
  CloseHandle(std::exchange(s.handle, INVALID_HANDLE_VALUE));
  if (!MoveFileExW(s.temp.c_str(), s.path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Failed(GetLastError());
  }
  s.temp.clear();
  return true;
}
