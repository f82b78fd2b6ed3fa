// What every end-to-end test needs, whatever the window system: a private directory, child
// processes with their output in a log, waiting for a condition, the pointer's buttons.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// Pointer buttons, numbered as X11 numbers them (and sway's seat commands, "button1" …).
inline constexpr unsigned kLeft = 1;
inline constexpr unsigned kMiddle = 2;
inline constexpr unsigned kRight = 3;

// Polls pred every `poll` until it holds or timeout passes; true when it held.
[[nodiscard]] bool WaitFor(const std::function<bool()>& pred,
                           std::chrono::milliseconds timeout = 5s,
                           std::chrono::microseconds poll = 5ms);

// Wine prefixes, for running Windows programs with `wine` (the loader; its server beside it).
// MakeWinePrefix makes one afresh in dir and waits until its server has ended: a program started
// while the server of the set-up lives on would join the set-up's desktop, which has no display.
// CopyWinePrefix gives dir the made prefix `from` as hard links, with registry files of its own
// (Wine replaces those whole as it writes them and leaves the rest alone), and so a server of its
// own, whose programs see their own X server's screens. EndWinePrefix ends the prefix's server
// and every process it started. True on success.
bool MakeWinePrefix(const std::string& wine, const std::string& dir);
bool CopyWinePrefix(const std::string& from, const std::string& dir);
void EndWinePrefix(const std::string& wine, const std::string& dir);
// Sets the DPI of a prefix that no program uses yet (its LogPixels, as Windows's display settings
// set it). True on success.
bool SetWinePrefixDpi(const std::string& dir, int dpi);

// A field of /proc/<pid>/status that is given in kB ("VmRSS", "VmSize"), in bytes; -1 if absent.
long long ProcStatusBytes(int pid, const std::string& field);

// The environment for a child: the test's own, then each list's "NAME=value" entries in turn
// replacing same-named ones ("NAME=" leaves the name set but empty).
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& defaults,
                                          const std::vector<std::string>& overrides = {});

// The environment entries for a Wayland client of the compositor at socket (a full path) with a
// home and runtime directory in dir, nothing of an X display or a desktop session around it, and
// Qt at scale 1 and on its Wayland platform: for ChildEnvironment's defaults.
std::vector<std::string> WaylandClientDefaults(const std::string& socket, const std::string& dir);

// A child process, killed (SIGTERM, then SIGKILL) and reaped on destruction.
class Process {
 public:
  // Starts argv (found on PATH) with exactly env, standard input from /dev/null, standard output
  // and error appended to log_path. pid() is -1 when it could not be started.
  static Process Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       std::string log_path);

  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();

  int pid() const { return pid_; }
  bool Running();
  // Waits for the end; the exit status (also once Running has seen the end), or -1 when it was
  // not started or did not exit by itself.
  int Wait();
  // Stops the process and returns its standard output and error so far.
  std::string Stop();
  // Standard output and error so far.
  std::string Output() const;

 private:
  int pid_ = -1;
  int exit_status_ = -1;  // once the end has been seen
  std::string log_path_;
};

// The exit status that a shell around a program wrote to path (`"$0"; echo $? > "$1"`), once the
// shell has ended; nothing if it is still running after timeout, -1 if it wrote no number.
std::optional<int> WrittenExitStatus(Process& shell, const std::string& path,
                                     std::chrono::milliseconds timeout);

// A private directory of its own (mkdtemp under $TMPDIR, else /tmp), removed with everything in
// it on destruction. path() is empty when it could not be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // A fresh log file name in the directory for a run of program (a path or a name).
  std::string LogFor(const std::string& program) const;

 private:
  std::string path_;
};

}  // namespace e2e
