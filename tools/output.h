// Where chirarin-render's bytes go.
//
// A regular file, or a name not yet taken, is replaced whole: the bytes go to a new file in the
// same folder that takes the name only once every byte is written and on the disk, so a failure
// leaves an older file as it was and nothing new behind. The new file keeps the older one's
// permission bits (and owner, where the process may give it). A file the process may not write is
// refused, as the shell's `>` would refuse it, and so is one in a folder where it may not create
// the new file. A symbolic link stays: the file it leads to is replaced.
//
// Anything else is written into as the bytes come: "-" (standard output), a character device, a
// FIFO, a name for a descriptor the process holds (/dev/stdout, /dev/fd/N).
//
// On Windows the same holds, and a replaced file keeps the older one's attributes (hidden, system,
// archive), its access control list and its owner; a read-only file is one the process may not
// write.
//
// The system's specifics live in one source per platform (output_posix.cpp, output_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Output {
 public:
  // Nullptr when the target (UTF-8) cannot be written, with the system's reason in *error.
  static std::unique_ptr<Output> Open(const std::string& target, std::string* error);
  struct State;  // the platform's handle and what replacing the target needs
  explicit Output(std::unique_ptr<State> state);
  // Without a Commit, a replacement is dropped and the target stays as it was.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Each returns false once anything has failed, with the system's reason in Error().
  bool Write(const std::uint8_t* data, std::size_t size);
  bool Commit();
  const std::string& Error() const { return error_; }

 private:
  bool Failed(int error_number);

  std::unique_ptr<State> state_;
  std::string error_;
};
