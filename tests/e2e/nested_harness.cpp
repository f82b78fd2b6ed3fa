#include "nested_harness.h"

#include <X11/keysym.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

namespace {

namespace fs = std::filesystem;

// The first program called name on PATH, or "".
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// Whether a client may connect to the compositor at socket and have a request answered.
bool TakesClients(const std::string& socket) {
  wl_display* display = wl_display_connect(socket.c_str());
  if (!display) return false;
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_display_disconnect(display);
  return answered;
}

// gnome-shell's panel, in logical pixels, as its default theme draws it.
constexpr int kGnomeShellBarHeight = 32;

}  // namespace

std::string NameOf(Compositor c) {
  switch (c) {
    case Compositor::kWeston:
      return "weston";
    case Compositor::kKwin:
      return "kwin_wayland";
    case Compositor::kMutter:
      return "mutter";
    case Compositor::kGnomeShell:
      return "gnome-shell";
  }
  return "none";
}

Process NestedCompositor::StartInSession(std::vector<std::string> argv,
                                         const std::vector<std::string>& env,
                                         const std::string& log) {
  argv.insert(argv.begin(), as_user_.begin(), as_user_.end());
  return Process::Start(argv, ChildEnvironment(session_env_, env), log);
}

std::optional<std::string> NestedCompositor::RunInSession(const std::vector<std::string>& argv) {
  Process p = StartInSession(argv, {}, dir_.LogFor(argv.front()));
  if (p.Wait() != 0) return std::nullopt;
  return p.Output();
}

std::unique_ptr<NestedCompositor> NestedCompositor::Start(const NestedOptions& options,
                                                          std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<NestedCompositor> {
    if (error) *error = why;
    return nullptr;
  };
  std::unique_ptr<NestedCompositor> n(new NestedCompositor());
  n->options_ = options;
  const std::string& dir = n->dir_.path();
  if (dir.empty()) return fail("mkdtemp failed");
  XServerOptions x_options;
  // A column beside the compositor's window, for the pointer to leave it and come in again:
  // weston's X backend takes the pointer's place from the X server only as it enters the window,
  // and moves it by each motion's difference from the one before.
  x_options.width = options.width + 1;
  x_options.height = options.height;
  std::string x_error;
  n->x_ = XServer::Start(x_options, &x_error);
  if (!n->x_) return fail(x_error);

  // The session's directories belong to its user; the program under test has a runtime
  // directory of its own.
  const std::string home = dir + "/home", runtime = dir + "/session";
  mkdir(home.c_str(), 0700);
  mkdir(runtime.c_str(), 0700);
  mkdir((dir + "/run").c_str(), 0700);
  std::vector<unsigned> as_user;  // uid and gid of the session's user, when not the test's
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return fail("no user nobody to run the compositor as");
    if (chmod(dir.c_str(), 0711) != 0 || chown(home.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
        chown(runtime.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      return fail("cannot hand the session's directories to nobody");
    }
    as_user = {nobody->pw_uid, nobody->pw_gid};
    n->as_user_ = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                   "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
  }
  const std::string session_bus = runtime + "/bus", system_bus = runtime + "/system_bus";
  n->session_env_ = {"HOME=" + home,
                     "XDG_CONFIG_HOME=" + home + "/.config",
                     "XDG_RUNTIME_DIR=" + runtime,
                     "DISPLAY=" + n->x_->display_name(),
                     "XAUTHORITY=",
                     "WAYLAND_DISPLAY=",
                     "QT_QPA_PLATFORM=",
                     "XDG_SESSION_TYPE=",
                     "XDG_CURRENT_DESKTOP=",
                     "LC_ALL=C.UTF-8",
                     "GSETTINGS_BACKEND=keyfile",
                     "DBUS_SESSION_BUS_ADDRESS=unix:path=" + session_bus,
                     "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + system_bus};

  // A bus at a socket of the session's own, up once the socket is there.
  const auto bus = [&](const std::string& socket, Process& process) {
    process =
        n->StartInSession({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket},
                          {}, n->dir_.LogFor("dbus-daemon"));
    return WaitFor([&] { return fs::exists(socket) || !process.Running(); }) && process.Running();
  };
  if (!bus(session_bus, n->session_bus_)) return fail("no session bus");
  // gnome-shell ends when it finds no login manager to ask about the session; a bus of its own
  // stands for the system's.
  if (options.compositor == Compositor::kGnomeShell && !bus(system_bus, n->system_bus_)) {
    return fail("no system bus");
  }

  const std::string socket_name = "wayland-test";
  n->wayland_socket_ = runtime + "/" + socket_name;
  std::ostringstream scale_text;
  scale_text << options.scale;
  const std::string scale = scale_text.str();
  const std::string logical_width = std::to_string(static_cast<int>(options.width / options.scale));
  const std::string logical_height =
      std::to_string(static_cast<int>(options.height / options.scale));
  std::vector<std::string> argv, env;
  switch (options.compositor) {
    case Compositor::kWeston: {
      // No panel (it has a clock) and no lock screen.
      const std::string config = home + "/weston.ini";
      std::ofstream(config) << "[core]\nidle-time=0\n[shell]\nlocking=false\npanel-position=none\n";
      chmod(config.c_str(), 0644);
      argv = {"weston",
              "--backend=x11-backend.so",
              "--use-pixman",
              "--width=" + logical_width,
              "--height=" + logical_height,
              "--scale=" + scale,
              "--socket=" + socket_name,
              "--idle-time=0",
              "--config=" + config};
      break;
    }
    case Compositor::kKwin: {
      // The installed binary carries a file capability, and a process that may not raise it
      // refuses to start; a copy carries none.
      const std::string installed = OnPath("kwin_wayland"), copy = dir + "/kwin_wayland";
      std::error_code copied;
      if (installed.empty() || !fs::copy_file(installed, copy, copied) ||
          chmod(copy.c_str(), 0755) != 0) {
        return fail("cannot copy kwin_wayland");
      }
      argv = {copy,
              "--x11-display",
              n->x_->display_name(),
              "--width",
              logical_width,
              "--height",
              logical_height,
              "--scale",
              scale,
              "--socket",
              socket_name,
              "--no-lockscreen",
              "--no-global-shortcuts"};
      break;
    }
    case Compositor::kMutter:
    case Compositor::kGnomeShell: {
      // No banners: gnome-shell tells of the lock screen it cannot have a moment after it
      // starts, over whatever the output shows. A background of one colour: the default
      // gradient is dithered anew when a window comes, and would differ all over the output.
      const std::string settings = home + "/.config/glib-2.0/settings";
      std::error_code made;
      fs::create_directories(settings, made);
      std::ofstream(settings + "/keyfile")
          << "[org/gnome/desktop/notifications]\nshow-banners=false\n"
             "[org/gnome/desktop/screensaver]\nlock-enabled=false\n"
             "[org/gnome/desktop/background]\npicture-options='none'\n"
             "color-shading-type='solid'\nprimary-color='#204060'\n";
      if (!as_user.empty()) {
        for (const auto& entry : fs::recursive_directory_iterator(home + "/.config"))
          chown(entry.path().c_str(), as_user.front(), as_user.back());
        chown((home + "/.config").c_str(), as_user.front(), as_user.back());
      }
      argv = {options.compositor == Compositor::kMutter ? "mutter" : "gnome-shell", "--nested",
              "--wayland", "--no-x11", "--wayland-display=" + socket_name};
      env = {"MUTTER_DEBUG_DUMMY_MODE_SPECS=" + std::to_string(options.width) + "x" +
                 std::to_string(options.height),
             "MUTTER_DEBUG_DUMMY_MONITOR_SCALES=" + scale};
      break;
    }
  }
  n->compositor_ = n->StartInSession(argv, env, dir + "/compositor.log");
  if (n->compositor_.pid() <= 0) return fail("cannot start " + NameOf(options.compositor));

  // Up once it takes clients and its window is the screen (gnome-shell's first comes at
  // 640 × 480 and grows to the mode a moment later).
  const auto covers = [&] {
    const std::vector<Window> shown = n->x_->ViewableTopLevels();
    if (shown.size() != 1) return false;
    n->window_ = shown.front();
    return n->x_->ClientRect(n->window_) == Rect{0, 0, options.width, options.height};
  };
  const bool up = WaitFor(
      [&] {
        return !n->compositor_.Running() ||
               (fs::exists(n->wayland_socket_) && TakesClients(n->wayland_socket_) && covers());
      },
      30s, 20ms);
  if (!up || !n->compositor_.Running()) {
    return fail(NameOf(options.compositor) + " did not come up: " + n->compositor_.Output());
  }

  if (options.compositor == Compositor::kGnomeShell) {
    // It opens its overview once it has started; Escape (to the window under the pointer, the
    // compositor's) closes it.
    const auto overview = [&]() -> std::optional<bool> {
      const auto reply = n->RunInSession({"gdbus", "call", "--session", "--dest", "org.gnome.Shell",
                                          "--object-path", "/org/gnome/Shell", "--method",
                                          "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell",
                                          "OverviewActive"});
      if (!reply) return std::nullopt;
      return reply->find("true") != std::string::npos;
    };
    if (!WaitFor([&] { return overview() == true; }, 20s, 50ms)) {
      return fail("gnome-shell opened no overview: " + n->compositor_.Output());
    }
    n->x_->PressKey(XK_Escape);
    if (!WaitFor([&] { return overview() == false; }, 10s, 50ms)) {
      return fail("gnome-shell kept its overview: " + n->compositor_.Output());
    }
  }

  // The desktop drawn (weston's shell draws its background as a client of its own; gnome-shell
  // animates out of its overview): the output the same for 300 ms.
  const auto settled = [&] {
    Image last = n->GrabOutput();
    int still = 0;
    return WaitFor(
        [&] {
          Image now = n->GrabOutput();
          still = !now.pixels.empty() && now == last ? still + 1 : 0;
          last = std::move(now);
          return still >= 10;
        },
        10s, 30ms);
  };
  if (!settled()) return fail(NameOf(options.compositor) + "'s output does not settle");
  // The pointer into the compositor's window from the column beside it, at a quarter of the
  // output, then to its centre. Until the compositor has taken it, it draws its pointer where it
  // starts it (the top-left corner), or where the X server's pointer entered its window as it was
  // mapped: at the centre, where Xvfb starts its pointer. Entering at neither, the picture changes
  // once the compositor has taken the motion (entering at the centre could be taken whole between
  // two reads of the output, which then look the same). kwin leaves its pointer to the X server,
  // which draws it on no picture.
  const Image unmoved = n->GrabOutput();
  n->MovePointer(options.width, options.height / 4);
  n->MovePointer(options.width / 4, options.height / 4);
  const bool moved =
      WaitFor([&] { return options.compositor == Compositor::kKwin || n->GrabOutput() != unmoved; },
              5s, 20ms);
  n->MovePointer(options.width / 2, options.height / 2);
  if (!moved || !settled()) return fail(NameOf(options.compositor) + " takes no pointer motion");
  return n;
}

NestedCompositor::~NestedCompositor() {
  compositor_.Stop();
  system_bus_.Stop();
  session_bus_.Stop();
}

Process NestedCompositor::Launch(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env) {
  const std::vector<std::string> defaults = WaylandClientDefaults(wayland_socket_, dir_.path());
  return Process::Start(argv, ChildEnvironment(defaults, env),
                        dir_.LogFor(argv.empty() ? "none" : argv[0]));
}

void NestedCompositor::MovePointer(int x, int y) {
  x_->MovePointer(x, y);
}

void NestedCompositor::Press(unsigned button, int x, int y, std::chrono::milliseconds hold) {
  x_->Press(button, x, y, hold);
}

void NestedCompositor::PressKey(unsigned long keysym) {
  x_->PressKey(keysym);
}

void NestedCompositor::Drag(Point from, Point to) {
  x_->PressOnly(kLeft, from.x, from.y);
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) {
    std::this_thread::sleep_for(15ms);
    x_->MovePointer(from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps);
  }
  std::this_thread::sleep_for(15ms);
  x_->Release(kLeft);
}

Image NestedCompositor::GrabOutput() {
  // The screen is the output only while the compositor's window covers it exactly.
  if (x_->ClientRect(window_) != Rect{0, 0, options_.width, options_.height}) return {};
  return Crop(x_->GrabScreen(), Rect{0, 0, options_.width, options_.height});
}

Rect NestedCompositor::OwnBar() const {
  if (options_.compositor != Compositor::kGnomeShell) return {};
  return {0, 0, options_.width, static_cast<int>(kGnomeShellBarHeight * options_.scale)};
}

std::optional<Point> FindPicture(const Image& screen, const std::string& png, int scale) {
  const QImage picture = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
  if (picture.isNull() || scale < 1) return std::nullopt;
  const QRgb face = picture.pixel(0, picture.height() - 1);
  // Scaled smoothly, the device pixels of a picture pixel's block blend it with its neighbours,
  // how far in depending on Qt's filter at that scale: a block is compared only where all eight
  // neighbours have the pixel's colour, and then the whole of it.
  struct Kept {
    int x, y;
    std::uint32_t colour;
  };
  const auto same = [&](int x, int y, QRgb p) {
    return x >= 0 && y >= 0 && x < picture.width() && y < picture.height() &&
           picture.pixel(x, y) == p;
  };
  std::vector<Kept> kept;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      bool uniform = p != face;
      for (int dy = -1; dy <= 1 && uniform; ++dy) {
        for (int dx = -1; dx <= 1 && uniform; ++dx)
          uniform = same(x + dx, y + dy, p);
      }
      if (!uniform) continue;
      for (int sy = 0; sy < scale; ++sy) {
        for (int sx = 0; sx < scale; ++sx)
          kept.push_back({x * scale + sx, y * scale + sy, p | 0xFF000000u});
      }
    }
  }
  if (kept.empty()) return std::nullopt;
  const auto shown_at = [&](int left, int top) {
    return std::all_of(kept.begin(), kept.end(),
                       [&](const Kept& k) { return screen.At(left + k.x, top + k.y) == k.colour; });
  };
  const int width = picture.width() * scale, height = picture.height() * scale;
  // The blocks' edges left out, the picture matches a pixel or so either side of where it is;
  // a match farther off is another place.
  std::optional<Point> found;
  for (int top = 0; top + height <= screen.height; ++top) {
    for (int left = 0; left + width <= screen.width; ++left) {
      if (screen.At(left + kept.front().x, top + kept.front().y) != kept.front().colour) continue;
      if (!shown_at(left, top)) continue;
      if (!found) {
        found = Point{left, top};
      } else if (std::abs(left - found->x) > 2 * scale || std::abs(top - found->y) > 2 * scale) {
        return std::nullopt;
      }
    }
  }
  return found;
}

}  // namespace e2e
