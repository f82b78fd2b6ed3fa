#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct Output::State {
  int fd = -1;
  bool owned = true;       // false for a descriptor the process held before (standard output)
  bool replace = false;    // true: the bytes go to a new file that takes `path` at Commit
  bool anonymous = false;  // the new file has no name yet (O_TMPFILE)
  std::string path;
  std::string temp;  // the new file's own name while it has one

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (owned && fd >= 0) close(fd);
    if (!temp.empty()) unlink(temp.c_str());
  }
};

namespace {

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Base(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The descriptor that `path` names when it lies in this process's own descriptor folder, where
// /dev/stdout and /dev/fd/N lead. Opening such a name would give a new file position (and replacing
// it would replace a link of the system's): the descriptor itself is the target.
std::optional<int> OwnDescriptor(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> folder(realpath(Folder(path).c_str(), nullptr),
                                                           &std::free);
  if (!folder || folder.get() != "/proc/" + std::to_string(getpid()) + "/fd") return std::nullopt;
  const std::string base = Base(path);
  int fd = -1;
  const auto [end, ec] = std::from_chars(base.data(), base.data() + base.size(), fd);
  if (ec != std::errc() || end != base.data() + base.size()) return std::nullopt;
  return fd;
}

struct Resolved {
  std::optional<int> descriptor;
  std::string path;         // the name at the end of the symbolic links
  struct stat status = {};  // what is there; st_mode 0 when nothing is
};

// Follows symbolic links one by one as the system would, so that a link stays a link and the file
// it leads to is replaced. False with errno set when the name cannot be followed.
bool Resolve(const std::string& target, Resolved* out) {
  std::string path = target;
  for (int hops = 0; hops <= 40; ++hops) {
    if ((out->descriptor = OwnDescriptor(path))) return true;
    out->path = path;
    if (lstat(path.c_str(), &out->status) != 0) {
      out->status = {};
      return errno == ENOENT;
    }
    if (!S_ISLNK(out->status.st_mode)) return true;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return false;
    link.resize(static_cast<std::size_t>(n));
    path = link.starts_with('/') ? link : Folder(path) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

// Tries free names beside `path` (hidden, in the same folder, so that renaming is atomic) until
// `make` finds one not taken; returns make's result, -1 with errno set on failure.
template <class Make>
int MakeBeside(const std::string& path, std::string* name, Make make) {
  for (int n = 0; n < 100; ++n) {
    *name =
        Folder(path) + "/." + Base(path) + "." + std::to_string(getpid()) + "-" + std::to_string(n);
    const int result = make(name->c_str());
    if (result >= 0) return result;
    if (errno != EEXIST) break;
  }
  name->clear();
  return -1;
}

}  // namespace

Output::Output(std::unique_ptr<State> state) : state_(std::move(state)) {}

Output::~Output() = default;

bool Output::Failed(int error_number) {
  error_ = std::strerror(error_number);
  return false;
}

std::unique_ptr<Output> Output::Open(const std::string& target, std::string* error) {
  // A file-size limit is then a failing write that can be reported, not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  auto fail = [error](int error_number) {
    *error = std::strerror(error_number);
    return nullptr;
  };
  auto state = std::make_unique<State>();
  Resolved r;
  if (target == "-") {
    r.descriptor = STDOUT_FILENO;
  } else if (!Resolve(target, &r)) {
    return fail(errno);
  }
  if (r.descriptor) {
    if (fcntl(*r.descriptor, F_GETFD) < 0) return fail(errno);
    state->fd = *r.descriptor;
    state->owned = false;
  } else if (r.status.st_mode != 0 && !S_ISREG(r.status.st_mode)) {
    state->fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (state->fd < 0) return fail(errno);
  } else {
    const bool exists = r.status.st_mode != 0;
    if (exists && faccessat(AT_FDCWD, r.path.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
    state->replace = true;
    state->path = r.path;
    // The new file has no name until it is complete, so nothing is left behind even when the
    // process is killed; it gets one through /proc. Where that cannot be, a hidden name stands in.
    if (access("/proc/self/fd", X_OK) == 0) {
      state->fd = open(Folder(r.path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      state->anonymous = state->fd >= 0;
    } else {
      errno = EOPNOTSUPP;
    }
    if (state->fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
      state->fd = MakeBeside(r.path, &state->temp, [](const char* name) {
        return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      });
    }
    if (state->fd < 0) return fail(errno);
    if (exists) {
      // The owner first: giving a file away clears its set-ID bits, which the mode then restores.
      const bool owner_kept = fchown(state->fd, r.status.st_uid, r.status.st_gid) == 0 ||
                              fchown(state->fd, static_cast<uid_t>(-1), r.status.st_gid) == 0;
      static_cast<void>(owner_kept);  // else the new file is the process's own, as any new file
      if (fchmod(state->fd, r.status.st_mode & 07777) != 0) return fail(errno);
    }
  }
  return std::make_unique<Output>(std::move(state));
}

bool Output::Write(const std::uint8_t* data, std::size_t size) {
  if (!error_.empty()) return false;
  while (size > 0) {
    const ssize_t n = write(state_->fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failed(n < 0 ? errno : EIO);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool Output::Commit() {
  if (!error_.empty()) return false;
  State& s = *state_;
  if (!s.replace) {
    // Pipes and devices cannot be synced; a file behind a held descriptor can be.
    if (fsync(s.fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
      return Failed(errno);
    }
    if (s.owned && close(std::exchange(s.fd, -1)) != 0) return Failed(errno);
    return true;
  }
  if (fsync(s.fd) != 0) return Failed(errno);
  if (s.anonymous) {
    const std::string self = "/proc/self/fd/" + std::to_string(s.fd);
    const int linked = MakeBeside(s.path, &s.temp, [&](const char* name) {
      return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW);
    });
    if (linked < 0) return Failed(errno);
  }
  if (close(std::exchange(s.fd, -1)) != 0) return Failed(errno);
  if (rename(s.temp.c_str(), s.path.c_str()) != 0) return Failed(errno);
  s.temp.clear();
  // The name is in place; syncing its folder only makes it last through a power cut sooner.
  const int folder = open(Folder(s.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}
