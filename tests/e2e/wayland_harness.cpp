#include "wayland_harness.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "virtual_pointer_client.h"

namespace e2e {

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value of NAME in `printenv` output, or "".
std::string EnvValue(const std::string& printenv, const std::string& name) {
  std::istringstream in(printenv);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
  }
  return {};
}

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

// A binary PPM (P6, maxval 255), as grim writes it, as 0xFFRRGGBB pixels.
Image FromPpm(const std::string& data) {
  std::istringstream in(data);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();  // the one whitespace byte before the pixels
  const auto start = static_cast<std::size_t>(in.tellg());
  const std::size_t count = static_cast<std::size_t>(width) * height;
  if (magic != "P6" || maxval != 255 || !in || data.size() < start + 3 * count) return {};
  Image out{width, height, std::vector<std::uint32_t>(count)};
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + start);
  for (std::size_t i = 0; i < count; ++i, p += 3)
    out.pixels[i] = 0xFF000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  return out;
}

// The content area of the first visible node titled title in a part of sway's tree.
std::optional<LayoutRect> FindWindow(const QJsonObject& node, const QString& title) {
  if (node.value("name").toString() == title && node.value("visible").toBool()) {
    const QJsonObject r = node.value("rect").toObject();
    const QJsonObject w = node.value("window_rect").toObject();
    return LayoutRect{r.value("x").toInt() + w.value("x").toInt(),
                      r.value("y").toInt() + w.value("y").toInt(), w.value("width").toInt(),
                      w.value("height").toInt()};
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    for (const QJsonValue child : node.value(children).toArray()) {
      if (auto found = FindWindow(child.toObject(), title)) return found;
    }
  }
  return std::nullopt;
}

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
  if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    *static_cast<zwlr_virtual_pointer_manager_v1**>(data) =
        static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

}  // namespace

// A connection of the harness's own with a virtual pointer on it, which the seat has for as long
// as the connection lasts.
class Sway::PointerClient {
 public:
  // Connects to the compositor at socket; connected() is false when it cannot, or when the
  // compositor offers no virtual pointers.
  explicit PointerClient(const std::string& socket) : display_(wl_display_connect(socket.c_str())) {
    if (!display_) return;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, &manager_);
    wl_display_roundtrip(display_);
    if (!manager_) return;
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, nullptr);
    // Handled when the roundtrip is done: the seat has its pointer from then on.
    wl_display_roundtrip(display_);
  }
  ~PointerClient() {
    if (pointer_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(pointer_));
    if (manager_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
  }
  PointerClient(const PointerClient&) = delete;
  PointerClient& operator=(const PointerClient&) = delete;

  bool connected() const { return pointer_ != nullptr; }

 private:
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

std::string Sway::OutputName(std::size_t i) {
  return "HEADLESS-" + std::to_string(i + 1);
}

std::unique_ptr<Sway> Sway::Start(const SwayOptions& options, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<Sway> {
    if (error) *error = why;
    return nullptr;
  };
  std::unique_ptr<Sway> s(new Sway());
  s->options_ = options;
  const std::string& dir = s->dir_.path();
  if (dir.empty()) return fail("mkdtemp failed");
  s->runtime_dir_ = dir + "/sway";
  s->ipc_socket_ = s->runtime_dir_ + "/ipc.sock";
  mkdir(s->runtime_dir_.c_str(), 0700);
  mkdir((dir + "/run").c_str(), 0700);

  // sway as the test's own user, or, for a test run as root, as nobody.
  std::vector<std::string> argv;
  std::string user;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return fail("no user nobody to run sway as");
    if (chmod(dir.c_str(), 0711) != 0 ||
        chown(s->runtime_dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      return fail("cannot hand sway's directory to nobody");
    }
    argv = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
            "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
    user = "root";
  } else if (const passwd* me = getpwuid(geteuid())) {
    user = me->pw_name;
  }

  // Once sway has run its configuration (and XWayland lets the test's user in), its environment
  // lands in a file: the names of its Wayland socket and X display.
  const std::string env_file = s->runtime_dir_ + "/environment";
  std::ostringstream config;
  for (std::size_t i = 0; i < options.outputs.size(); ++i) {
    const WaylandOutput& o = options.outputs[i];
    config << "output " << OutputName(i) << " mode " << o.width << "x" << o.height << " position "
           << o.x << " " << o.y << " scale " << o.scale << "\n";
  }
  // No title bars or borders: a window's content area is all of it that is seen.
  config << "default_border none\ndefault_floating_border none\n";
  config << "xwayland " << (options.xwayland ? "force" : "disable") << "\n";
  config << "exec " << (options.xwayland ? "xhost +si:localuser:" + user + " && " : "")
         << "printenv > " << Quoted(env_file + ".new") << " && mv " << Quoted(env_file + ".new")
         << " " << Quoted(env_file) << "\n";
  const std::string config_path = s->runtime_dir_ + "/config";
  std::ofstream(config_path) << config.str();
  chmod(config_path.c_str(), 0644);

  // sway waits for a window's frame after it has configured it, but only for 200 ms; waiting
  // longer than any test does, it shows a window that draws no such frame as never coming.
  argv.insert(argv.end(), {"sway", "-D", "txn-timeout=20000", "-c", config_path});
  s->sway_ = Process::Start(
      argv,
      ChildEnvironment(
          {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir, "XDG_RUNTIME_DIR=" + s->runtime_dir_,
           "SWAYSOCK=" + s->ipc_socket_, "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
           "WLR_LIBINPUT_NO_DEVICES=1",
           "WLR_HEADLESS_OUTPUTS=" + std::to_string(options.outputs.size()),
           "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=", "XDG_CURRENT_DESKTOP="}),
      dir + "/sway.log");
  if (s->sway_.pid() <= 0) return fail("cannot start sway");
  std::string environment;
  const bool ready = WaitFor(
      [&] {
        environment = ReadFile(env_file);
        return !environment.empty() || !s->sway_.Running();
      },
      20s, 10ms);
  if (!ready || environment.empty()) return fail("sway did not come up: " + s->sway_.Output());
  s->wayland_socket_ = s->runtime_dir_ + "/" + EnvValue(environment, "WAYLAND_DISPLAY");
  s->x_display_ = EnvValue(environment, "DISPLAY");
  if (options.xwayland && s->x_display_.empty()) return fail("sway started no XWayland");
  s->pointer_ = std::make_unique<PointerClient>(s->wayland_socket_);
  if (!s->pointer_->connected()) return fail("no virtual pointer on " + s->wayland_socket_);
  return s;
}

Sway::~Sway() {
  pointer_.reset();
  sway_.Stop();
}

Process Sway::Launch(const std::vector<std::string>& argv, Platform platform,
                     const std::vector<std::string>& env) {
  const std::string& dir = dir_.path();
  std::vector<std::string> defaults = {"LC_ALL=C.UTF-8",
                                       "HOME=" + dir,
                                       "XDG_RUNTIME_DIR=" + dir + "/run",
                                       "SWAYSOCK=" + ipc_socket_,
                                       "QT_SCALE_FACTOR=",
                                       "QT_SCREEN_SCALE_FACTORS=",
                                       "XAUTHORITY="};
  if (platform == Platform::kWayland) {
    defaults.insert(defaults.end(),
                    {"WAYLAND_DISPLAY=" + wayland_socket_, "QT_QPA_PLATFORM=wayland", "DISPLAY="});
  } else {
    defaults.insert(defaults.end(),
                    {"DISPLAY=" + x_display_, "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="});
  }
  return Process::Start(argv, ChildEnvironment(defaults, env),
                        dir_.LogFor(argv.empty() ? "none" : argv[0]));
}

std::optional<std::string> Sway::Run(const std::vector<std::string>& argv) {
  Process p = Launch(argv, Platform::kWayland);
  if (p.Wait() != 0) return std::nullopt;
  return p.Output();
}

bool Sway::Command(const std::string& command) {
  return Run({"swaymsg", "-s", ipc_socket_, "-q", command}).has_value();
}

std::optional<LayoutRect> Sway::WindowRect(const std::string& title) {
  const std::optional<std::string> tree =
      Run({"swaymsg", "-s", ipc_socket_, "-r", "-t", "get_tree"});
  if (!tree) return std::nullopt;
  return FindWindow(QJsonDocument::fromJson(QByteArray::fromStdString(*tree)).object(),
                    QString::fromStdString(title));
}

void Sway::MovePointer(int x, int y) {
  Command("seat - cursor set " + std::to_string(x) + " " + std::to_string(y));
}

void Sway::Press(unsigned button, int x, int y, std::chrono::milliseconds hold) {
  const std::string name = "button" + std::to_string(button);
  MovePointer(x, y);
  Command("seat - cursor press " + name);
  std::this_thread::sleep_for(hold);
  Command("seat - cursor release " + name);
}

Image Sway::GrabOutput(std::size_t i) {
  const std::string file = dir_.path() + "/output.ppm";
  // At the output's own scale grim reads its device pixels, whatever the other outputs' scales.
  if (!Run({"grim", "-o", OutputName(i), "-s", std::to_string(output(i).scale), "-t", "ppm",
            file})) {
    return {};
  }
  return FromPpm(ReadFile(file));
}

}  // namespace e2e
