/*
 * Runs the programs of a test and cleans up after them: shell commands prepare Wine prefixes,
 * environment lists are merged, and children are spawned with their output in a log file. A
 * Process owns its child through pid_, which is positive only until the child has been reaped;
 * Running, Wait and Stop each reap it and then clear pid_, so a number the system may have reused
 * is never signalled. WaitFor is the polling loop under Stop and WrittenExitStatus.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// base with the entries of top replacing same-named ones.
void Overlay(std::vector<std::string>& base, const std::vector<std::string>& top) {
  for (const auto& t : top) {
    // Erasing before appending leaves one entry per name, even when top repeats it: A=1 overlaid
    // with A=2, A=3 ends as A=3.
    std::erase_if(base, [&](const std::string& b) { return NameOf(b) == NameOf(t); });
    base.push_back(t);
  }
}

}  // namespace

namespace {

std::string WineServer(const std::string& wine) {
  // /usr/bin/wine gives /usr/bin/wineserver; a bare wine has an empty parent and gives wineserver,
  // which the shell then looks up on PATH.
  return (std::filesystem::path(wine).parent_path() / "wineserver").string();
}

}  // namespace

bool MakeWinePrefix(const std::string& wine, const std::string& dir) {
  const std::string command = "WINEPREFIX='" + dir + "' WINEDEBUG=-all '" + wine +
                              "' wineboot -i >/dev/null 2>&1 && WINEPREFIX='" + dir + "' '" +
                              WineServer(wine) + "' -w";
  return std::system(command.c_str()) == 0;
}

bool SetWinePrefixDpi(const std::string& dir, int dpi) {
  char value[16];
  // The registry files hold a dword as eight hex digits, so 144 becomes 00000090.
  std::snprintf(value, sizeof value, "%08x", dpi);
  // The value Wine wrote for 96 DPI, and the one that the desktop's key lacks until it is set.
  const std::string user = "'" + dir + "/user.reg'", system = "'" + dir + "/system.reg'";
  // The first sed edits existing values in both files; the second appends a line below the desktop
  // key's header in user.reg. Its four backslashes reach sed unchanged and match the two that the
  // file has in the key's name.
  const std::string set_dpi =
      R"(sed -i 's/"LogPixels"=dword:00000060/"LogPixels"=dword:)" + std::string(value) + "/' " +
      user + " " + system + R"( && sed -i '/^\[Control Panel\\\\Desktop\] /a "LogPixels"=dword:)" +
      value + "' " + user;
  return std::system(set_dpi.c_str()) == 0;
}

bool CopyWinePrefix(const std::string& from, const std::string& dir) {
  // dir must not exist yet, or cp would put the tree inside it. Removing each destination first
  // breaks the hard link, so the registry files become separate copies and writes to them stay out
  // of the source prefix.
  const std::string command = "cp -al '" + from + "' '" + dir +
                              "' && for f in system.reg user.reg userdef.reg; do cp "
                              "--remove-destination '" +
                              from + "'/$f '" + dir + "'/$f; done";
  return std::system(command.c_str()) == 0;
}

void EndWinePrefix(const std::string& wine, const std::string& dir) {
  const std::string command = "WINEPREFIX='" + dir + "' '" + WineServer(wine) + "' -k 2>/dev/null";
  [[maybe_unused]] const int rc = std::system(command.c_str());
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
             std::chrono::microseconds poll) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    // Testing before looking at the clock means pred runs at least once, even with a zero timeout,
    // and once more after the last sleep.
    if (pred()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(poll);
  }
}

long long ProcStatusBytes(int pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    // The colon stops a name from matching a longer one. For "VmRSS: 1234 kB", stoll skips the
    // blanks and stops at the unit, giving 1234 * 1024 = 1263616.
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
  }
  return -1;
}

std::vector<std::string> WaylandClientDefaults(const std::string& socket, const std::string& dir) {
  // The empty entries are needed because ChildEnvironment starts from the test's own environment,
  // whose display and session settings would otherwise reach the client.
  return {"LC_ALL=C.UTF-8",
          "HOME=" + dir,
          "XDG_RUNTIME_DIR=" + dir + "/run",
          "WAYLAND_DISPLAY=" + socket,
          "QT_QPA_PLATFORM=wayland",
          "DISPLAY=",
          "XAUTHORITY=",
          "DBUS_SESSION_BUS_ADDRESS=",
          "XDG_SESSION_TYPE=",
          "XDG_CURRENT_DESKTOP=",
          "QT_SCALE_FACTOR=",
          "QT_SCREEN_SCALE_FACTORS="};
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& defaults,
                                          const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    env.emplace_back(*e);
  Overlay(env, defaults);
  Overlay(env, overrides);
  return env;
}

Process Process::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       std::string log_path) {
  Process p;
  p.log_path_ = std::move(log_path);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The order matters: descriptor 2 is duplicated from 1 after the log is opened, so both streams
  // go to the log; the other way round, errors would go to the test's own output.
  posix_spawn_file_actions_addopen(&actions, 1, p.log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  // The pointers borrow from argv and env, which stay unchanged until the spawn call returns; both
  // arrays must end in a null pointer.
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  p.pid_ = rc == 0 ? pid : -1;
  return p;
}

// The source is left with -1, so its destructor does not stop the child that has moved here.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      exit_status_(other.exit_status_),
      log_path_(std::move(other.log_path_)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The child held so far has to be stopped before pid_ is overwritten, as nothing else knows
    // its number.
    Stop();
    pid_ = std::exchange(other.pid_, -1);
    exit_status_ = other.exit_status_;
    log_path_ = std::move(other.log_path_);
  }
  return *this;
}

Process::~Process() {
  Stop();
}

bool Process::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // With WNOHANG the call returns 0 while the child runs. Once it returns the pid the child is
  // reaped and cannot be waited for again, so the status is kept for Wait; death by a signal is
  // stored as -1.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

int Process::Wait() {
  int status = -1;
  if (pid_ <= 0) return exit_status_;
  if (waitpid(pid_, &status, 0) != pid_) return -1;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Process::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // The polling also reaps, so a child that ends within two seconds needs no further wait; after
    // SIGKILL the wait blocks.
    const bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 2s);
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  return Output();
}

std::string Process::Output() const {
  std::ifstream in(log_path_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X characters in place, hence the modifiable string. An empty TMPDIR
  // counts as unset.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/chirarin-e2e-XXXXXX";
  if (mkdtemp(tmpl.data())) path_ = tmpl;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::LogFor(const std::string& program) const {
  // Without a slash, rfind gives npos, and adding 1 wraps to 0, which keeps the whole name.
  const std::string base = program.substr(program.rfind('/') + 1);
  return path_ + "/app-" + base + "-" + std::to_string(Clock::now().time_since_epoch().count()) +
         ".log";
}

std::optional<int> WrittenExitStatus(Process& shell, const std::string& path,
                                     std::chrono::milliseconds timeout) {
  // The shell writes the file before it ends, so reading waits for that. On timeout the shell is
  // left running for its owner to stop.
  if (!WaitFor([&] { return !shell.Running(); }, timeout)) return std::nullopt;
  std::ifstream in(path);
  // A missing or empty file leaves this -1 in place.
  int status = -1;
  in >> status;
  return status;
}

}  // namespace e2e
