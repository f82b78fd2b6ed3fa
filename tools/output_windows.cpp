#include "output.h"

#include "console.h"

#include <windows.h>

#include <utility>

struct Output::State {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool owned = true;     // false for standard output, which the process held before
  std::wstring path;     // the target, replaced at Commit; empty: written into
  std::wstring temp;     // the new file beside it while it is written
  std::wstring backup;   // the older file's name for the moment of replacing it
  bool replace = false;  // the target is an older file, whose attributes and security the new keeps

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (owned && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!temp.empty()) DeleteFileW(temp.c_str());
    if (!backup.empty()) DeleteFileW(backup.c_str());
  }
};

namespace {

std::wstring Folder(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
}

// A name not taken, in the target's folder, so that the new file takes the target's place in one
// step of the file system. The system makes the file, empty; false with the last error set.
bool NameBeside(const std::wstring& path, std::wstring* name) {
  wchar_t temp[MAX_PATH];
  if (GetTempFileNameW(Folder(path).c_str(), L"chr", 0, temp) == 0) return false;
  *name = temp;
  return true;
}

// What an older file's attributes pass on to the new one; read-only is not among them, since such a
// file is refused, nor what only the file system sets (compression, encryption, sparse).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

Output::Output(std::unique_ptr<State> state) : state_(std::move(state)) {}

Output::~Output() = default;

bool Output::Failed(int error_number) {
  error_ = SystemMessage(static_cast<DWORD>(error_number));
  return false;
}

std::unique_ptr<Output> Output::Open(const std::string& target, std::string* error) {
  auto fail = [error](DWORD code) {
    *error = SystemMessage(code);
    return nullptr;
  };
  auto state = std::make_unique<State>();
  if (target == "-") {
    state->handle = GetStdHandle(STD_OUTPUT_HANDLE);
    state->owned = false;
    if (state->handle == INVALID_HANDLE_VALUE || state->handle == nullptr)
      return fail(ERROR_INVALID_HANDLE);
    return std::make_unique<Output>(std::move(state));
  }
  const std::wstring path = Utf16(target);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return fail(GetLastError());
  }
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(ERROR_DIRECTORY);
    if (attributes & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
    // A device (CON, NUL, a pipe) is written into; a file the process may not write is refused.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
    if (GetFileType(h) != FILE_TYPE_DISK) {
      state->handle = h;
      return std::make_unique<Output>(std::move(state));
    }
    CloseHandle(h);
    state->replace = true;
  }
  // A file, or a name not yet taken: the bytes go to a new file beside it, with the older file's
  // attributes from the start (the system carries them over as it replaces the file, but not every
  // system that runs Windows programs does).
  std::wstring temp;
  if (!NameBeside(path, &temp)) return fail(GetLastError());
  state->temp = temp;
  state->path = path;
  state->handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (state->handle == INVALID_HANDLE_VALUE) return fail(GetLastError());
  if (const DWORD kept = state->replace ? attributes & kKeptAttributes : 0) {
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = kept;
    if (!SetFileInformationByHandle(state->handle, FileBasicInfo, &basic, sizeof basic))
      return fail(GetLastError());
  }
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
  if (s.replace) {
    // The system carries the older file's attributes, access control list and owner over to the
    // new one as it takes the name. The older file steps aside under a name of its own meanwhile,
    // so that whatever fails, it is still there to stay or come back.
    if (!NameBeside(s.path, &s.backup) || !DeleteFileW(s.backup.c_str())) {
      return Failed(GetLastError());  // an empty file of that name goes with the state
    }
    if (ReplaceFileW(s.path.c_str(), s.temp.c_str(), s.backup.c_str(), 0, nullptr, nullptr)) {
      s.temp.clear();
      return true;  // the backup goes with the state
    }
    const DWORD code = GetLastError();
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
      // Only the new file failed to move, and the older one is under the backup's name: it takes
      // its own back, or else stays there, but is never deleted.
      MoveFileExW(s.backup.c_str(), s.path.c_str(), MOVEFILE_WRITE_THROUGH);
      s.backup.clear();
    }
    if (code != ERROR_FILE_NOT_FOUND) return Failed(code);
    s.backup.clear();  // the older file went meanwhile: the name is taken as a new one
  }
  if (!MoveFileExW(s.temp.c_str(), s.path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Failed(GetLastError());
  }
  s.temp.clear();
  return true;
}
