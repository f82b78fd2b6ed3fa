#include "gnome_headless_harness.h"

#include <linux/input-event-codes.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace e2e {

namespace {

namespace fs = std::filesystem;

// A bus of the session's own at socket, with no services to start: whatever gnome-shell would
// have the bus start (the accessibility bus, its calendar server …) would outlive it.
std::string BusConfig(const std::string& socket, const std::string& type) {
  const passwd* me = getpwuid(getuid());
  const std::string user = me ? me->pw_name : std::to_string(getuid());
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>" +
         type +
         "</type>\n"
         "  <listen>unix:path=" +
         socket +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         // The test's user, who is not the bus's when the test runs as root.
         "    <allow user=\"" +
         user +
         "\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

VariantRef Child(GVariant* v, gsize i) {
  return VariantRef(g_variant_get_child_value(v, i));
}

// What mutter says of its one monitor.
struct MonitorState {
  std::uint32_t serial = 0;
  std::string connector;
  std::string mode;            // the id of the mode of options' size
  std::vector<double> scales;  // the scales mutter offers for it
  double scale = 0;            // the logical monitor's now
};

// From GetCurrentState's reply: (u a((ssss) a(siiddada{sv}) a{sv}) a(iiduba(ssss)a{sv}) a{sv}).
std::optional<MonitorState> ReadState(GVariant* state, int width, int height) {
  MonitorState s;
  s.serial = g_variant_get_uint32(Child(state, 0).get());
  const VariantRef monitors = Child(state, 1), logical = Child(state, 2);
  if (g_variant_n_children(monitors.get()) != 1 || g_variant_n_children(logical.get()) != 1) {
    return std::nullopt;
  }
  const VariantRef monitor = Child(monitors.get(), 0);
  s.connector = g_variant_get_string(Child(Child(monitor.get(), 0).get(), 0).get(), nullptr);
  const VariantRef modes = Child(monitor.get(), 1);
  for (gsize i = 0; i < g_variant_n_children(modes.get()); ++i) {
    const VariantRef mode = Child(modes.get(), i);
    if (g_variant_get_int32(Child(mode.get(), 1).get()) != width ||
        g_variant_get_int32(Child(mode.get(), 2).get()) != height) {
      continue;
    }
    s.mode = g_variant_get_string(Child(mode.get(), 0).get(), nullptr);
    const VariantRef scales = Child(mode.get(), 5);
    gsize n = 0;
    const auto* listed =
        static_cast<const double*>(g_variant_get_fixed_array(scales.get(), &n, sizeof(double)));
    s.scales.assign(listed, listed + n);
  }
  s.scale = g_variant_get_double(Child(Child(logical.get(), 0).get(), 2).get());
  return s;
}

}  // namespace

std::optional<VariantRef> GnomeHeadless::Call(const char* destination, const char* path,
                                              const char* interface, const char* method,
                                              GVariant* parameters, const char* reply_type,
                                              std::string* error) {
  GError* raw = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus_.get(), destination, path, interface, method, parameters,
                                  reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &raw);
  const ErrorRef failed(raw);
  if (!reply) {
    if (error) *error = std::string(method) + ": " + (failed ? failed->message : "no reply");
    return std::nullopt;
  }
  return VariantRef(reply);
}

Process GnomeHeadless::StartInSession(std::vector<std::string> argv, const std::string& log) {
  argv.insert(argv.begin(), as_user_.begin(), as_user_.end());
  return Process::Start(argv, session_env_, log);
}

std::unique_ptr<GnomeHeadless> GnomeHeadless::Start(const HeadlessOptions& options,
                                                    std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<GnomeHeadless> {
    if (error) *error = why;
    return nullptr;
  };
  std::unique_ptr<GnomeHeadless> g(new GnomeHeadless());
  g->options_ = options;
  const std::string& dir = g->dir_.path();
  if (dir.empty()) return fail("mkdtemp failed");

  // The session's directories belong to its user; the programs under test have a runtime
  // directory of their own.
  const std::string home = dir + "/home";
  g->runtime_ = dir + "/session";
  const std::string settings = home + "/.config/glib-2.0/settings";
  std::error_code made;
  fs::create_directories(settings, made);
  fs::create_directories(home + "/.local/share/gnome-shell", made);
  mkdir(g->runtime_.c_str(), 0700);
  mkdir((dir + "/run").c_str(), 0700);
  // The fractional layout; no welcome dialog, no banners; and the notice that the screen cannot
  // be locked taken as seen, or it covers the top of the output for seconds.
  std::ofstream(settings + "/keyfile")
      << "[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n\n"
         "[org/gnome/shell]\nwelcome-dialog-last-shown-version='999'\n\n"
         "[org/gnome/desktop/notifications]\nshow-banners=false\n";
  std::ofstream(home + "/.local/share/gnome-shell/lock-warning-shown");
  // The scale, from the start: one changed while the shell starts races its opening of the
  // overview, which it may then leave out. mutter takes it only where it offers it for the mode,
  // which is checked once it runs.
  std::ostringstream monitors;
  monitors << "<monitors version=\"2\"><configuration><layoutmode>logical</layoutmode>"
              "<logicalmonitor><x>0</x><y>0</y><scale>"
           << std::setprecision(17) << options.scale
           << "</scale><primary>yes</primary><monitor><monitorspec><connector>Meta-0</connector>"
              "<vendor>MetaVendor</vendor><product>MetaVirtualMonitor</product><serial>0x00"
              "</serial></monitorspec><mode><width>"
           << options.width << "</width><height>" << options.height
           << "</height><rate>60.000</rate></mode></monitor></logicalmonitor></configuration>"
              "</monitors>\n";
  std::ofstream(home + "/.config/monitors.xml") << monitors.str();
  const std::string session_bus = g->runtime_ + "/bus", system_bus = g->runtime_ + "/system_bus";
  std::ofstream(dir + "/session.conf") << BusConfig(session_bus, "session");
  std::ofstream(dir + "/system.conf") << BusConfig(system_bus, "system");
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return fail("no user nobody to run gnome-shell as");
    bool handed = chmod(dir.c_str(), 0711) == 0 &&
                  chmod((dir + "/session.conf").c_str(), 0644) == 0 &&
                  chmod((dir + "/system.conf").c_str(), 0644) == 0 &&
                  chown(g->runtime_.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
      handed = handed && chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
    }
    handed = handed && chown(home.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
    if (!handed) return fail("cannot hand the session's directories to nobody");
    g->as_user_ = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                   "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
  }
  // Nothing of the test's environment: gnome-shell takes a display, a desktop or a bus from it.
  const char* path = std::getenv("PATH");
  g->session_env_ = {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                     "HOME=" + home,
                     "XDG_CONFIG_HOME=" + home + "/.config",
                     "XDG_RUNTIME_DIR=" + g->runtime_,
                     "LC_ALL=C.UTF-8",
                     "GSETTINGS_BACKEND=keyfile",
                     "XDG_SESSION_TYPE=wayland",
                     "DBUS_SESSION_BUS_ADDRESS=unix:path=" + session_bus,
                     "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + system_bus};

  // gnome-shell ends when it finds no login manager to ask about the session; a bus of its own
  // stands for the system's.
  const auto bus = [&](const std::string& config, const std::string& socket, Process& process) {
    process = g->StartInSession({"dbus-daemon", "--nofork", "--config-file=" + config},
                                g->dir_.LogFor("dbus-daemon"));
    return WaitFor([&] { return fs::exists(socket) || !process.Running(); }) && process.Running();
  };
  if (!bus(dir + "/system.conf", system_bus, g->system_bus_)) return fail("no system bus");
  if (!bus(dir + "/session.conf", session_bus, g->session_bus_)) return fail("no session bus");

  const std::string socket_name = "wayland-test";
  g->wayland_socket_ = g->runtime_ + "/" + socket_name;
  const std::string mode = std::to_string(options.width) + "x" + std::to_string(options.height);
  g->shell_ = g->StartInSession({"gnome-shell", "--headless", "--wayland", "--no-x11",
                                 "--virtual-monitor", mode, "--wayland-display=" + socket_name},
                                dir + "/gnome-shell.log");
  if (g->shell_.pid() <= 0) return fail("cannot start gnome-shell");

  GError* raw = nullptr;
  g->bus_.reset(g_dbus_connection_new_for_address_sync(
      ("unix:path=" + session_bus).c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  if (const ErrorRef failed(raw); !g->bus_) {
    return fail("cannot connect to the session bus: " +
                std::string(failed ? failed->message : "?"));
  }
  g_dbus_connection_set_exit_on_close(g->bus_.get(), FALSE);

  // Up once its screenshots are to be had and its display configuration answers: mutter takes
  // the configuration's name on the bus on its own, and now and then only after the shell has
  // taken the screenshots'.
  const auto answers = [&](const char* name, const char* path) {
    return g->Call(name, path, "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr).has_value();
  };
  const bool up = WaitFor(
      [&] {
        return !g->shell_.Running() ||
               (answers("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot") &&
                answers("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig"));
      },
      30s, 20ms);
  if (!up || !g->shell_.Running()) return fail("gnome-shell did not come up: " + g->Log());
  std::string why;
  const auto claimed = g->Call(
      "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.gnome.Screenshot", 4u /* DO_NOT_QUEUE */), "(u)", &why);
  // The shell answers screenshots only to callers that own one of the names it knows.
  if (!claimed || g_variant_get_uint32(Child(claimed->get(), 0).get()) != 1) {
    return fail("cannot own org.gnome.Screenshot: " + why);
  }

  // The scale.
  const auto state = [&]() -> std::optional<MonitorState> {
    const auto reply = g->Call("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                               "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr,
                               "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})", &why);
    if (!reply) return std::nullopt;
    return ReadState(reply->get(), options.width, options.height);
  };
  const std::optional<MonitorState> before = state();
  if (!before || before->mode.empty()) return fail("no monitor of mode " + mode + ": " + why);
  std::optional<double> scale;
  std::string offered;
  for (const double s : before->scales) {
    if (std::abs(s - options.scale) < 1e-4) scale = s;
    offered += " " + std::to_string(s);
  }
  if (!scale)
    return fail("mutter offers no scale " + std::to_string(options.scale) + ":" + offered);
  g->scale_ = *scale;
  if (std::abs(before->scale - *scale) > 1e-4) {
    return fail("mutter did not take the scale " + std::to_string(*scale) + " from monitors.xml");
  }

  // Out of the overview that the shell opens once it has started.
  const auto overview = [&]() -> std::optional<bool> {
    const auto reply =
        g->Call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.gnome.Shell", "OverviewActive"), "(v)");
    if (!reply) return std::nullopt;
    const VariantRef boxed = Child(reply->get(), 0);
    const VariantRef value(g_variant_get_variant(boxed.get()));
    return g_variant_get_boolean(value.get()) != FALSE;
  };
  if (!WaitFor([&] { return overview() == true; }, 20s, 20ms)) {
    return fail("gnome-shell opened no overview: " + g->Log());
  }
  if (!g->Call(
          "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
          g_variant_new("(ssv)", "org.gnome.Shell", "OverviewActive", g_variant_new_boolean(FALSE)),
          "()", &why) ||
      !WaitFor([&] { return overview() == false; }, 10s, 20ms)) {
    return fail("gnome-shell kept its overview: " + why);
  }

  // A pointer and keyboard of the test's, through a session that lives as long as the connection.
  const auto remote =
      g->Call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
              "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, "(o)", &why);
  if (!remote) return fail("no remote-desktop session: " + why);
  g->remote_session_ = g_variant_get_string(Child(remote->get(), 0).get(), nullptr);
  if (!g->Call("org.gnome.Mutter.RemoteDesktop", g->remote_session_.c_str(),
               "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr, "()", &why)) {
    return fail("the remote-desktop session did not start: " + why);
  }
  // Its pointer comes with its first motion; a client that starts before has none to press with.
  if (!g->Nudge()) return fail("the remote-desktop session moves no pointer");

  // The overview animated away: the output the same three times running.
  Image last;
  int still = 0;
  const bool settled = WaitFor(
      [&] {
        Image now = g->GrabOutput();
        still = !now.pixels.empty() && now == last ? still + 1 : 0;
        last = std::move(now);
        return still >= 2;
      },
      10s, 20ms);
  if (!settled) return fail("the output does not settle");
  return g;
}

GnomeHeadless::~GnomeHeadless() {
  if (!remote_session_.empty()) {
    Call("org.gnome.Mutter.RemoteDesktop", remote_session_.c_str(),
         "org.gnome.Mutter.RemoteDesktop.Session", "Stop", nullptr, "()");
  }
  if (bus_) g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
  bus_.reset();
  shell_.Stop();
  session_bus_.Stop();
  system_bus_.Stop();
}

Process GnomeHeadless::Launch(const std::vector<std::string>& argv,
                              const std::vector<std::string>& env) {
  const std::vector<std::string> defaults = WaylandClientDefaults(wayland_socket_, dir_.path());
  return Process::Start(argv, ChildEnvironment(defaults, env),
                        dir_.LogFor(argv.empty() ? "none" : argv[0]));
}

bool GnomeHeadless::Nudge() {
  const auto move = [&](double by) {
    return Call("org.gnome.Mutter.RemoteDesktop", remote_session_.c_str(),
                "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerMotionRelative",
                g_variant_new("(dd)", by, by), "()")
        .has_value();
  };
  return move(1) && move(-1);
}

bool GnomeHeadless::Press(unsigned button) {
  const int code = button == kLeft ? BTN_LEFT : button == kRight ? BTN_RIGHT : BTN_MIDDLE;
  const auto notify = [&](bool pressed) {
    return Call("org.gnome.Mutter.RemoteDesktop", remote_session_.c_str(),
                "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerButton",
                g_variant_new("(ib)", code, pressed), "()")
        .has_value();
  };
  if (!Nudge()) return false;
  const bool down = notify(true);
  return notify(false) && down;
}

Image GnomeHeadless::GrabOutput() {
  // Written by the shell, as its user, into its own directory.
  const std::string file = runtime_ + "/screenshot.png";
  std::error_code ignored;
  fs::remove(file, ignored);
  const auto reply =
      Call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
           "org.gnome.Shell.Screenshot", "Screenshot",
           g_variant_new("(bbs)", FALSE /* cursor */, FALSE /* flash */, file.c_str()), "(bs)");
  if (!reply || !g_variant_get_boolean(Child(reply->get(), 0).get())) return {};
  const QImage shot = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
  fs::remove(file, ignored);
  if (shot.isNull()) return {};
  Image out{shot.width(), shot.height(), {}};
  out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < shot.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); ++x)
      out.pixels.push_back(row[x] | 0xFF000000u);
  }
  return out;
}

}  // namespace e2e
