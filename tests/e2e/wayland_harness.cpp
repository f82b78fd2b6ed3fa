/*
 * Runs a headless sway for one test and gives the test three ways to it: programs started in its
 * environment, swaymsg commands for windows and pointer, and a Wayland connection of its own that
 * reads outputs pixel by pixel. Start writes a configuration, waits for the environment file that
 * sway's exec line leaves behind, and takes from it the socket names that Launch and Client use.
 * Commands travel through short-lived swaymsg processes, while captures share Client's one
 * connection, whose listeners fill in the state its waits look at. Start has to succeed first,
 * since it alone makes the Client.
 */
#include "wayland_harness.h"

#include <poll.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "screencopy_client.h"
#include "virtual_pointer_client.h"
#include "wayland_client.h"

namespace e2e {

namespace {

// A file that cannot be opened gives "", just as an empty one does; Start polls with this and
// takes "" for "not written yet".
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
    // The match is tied to the line's start, so a search for DISPLAY passes over
    // WAYLAND_DISPLAY=wayland-1; the = keeps out longer names that begin alike.
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
  }
  return {};
}

// For the shell that runs sway's exec line. Nothing is escaped, so s must not hold a single quote.
std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

// The content area of the first visible node titled title in a part of sway's tree.
std::optional<LayoutRect> FindWindow(const QJsonObject& node, const QString& title) {
  // A node without a "visible" value counts as not visible, since toBool() on a missing value is
  // false; its children are searched all the same.
  if (node.value("name").toString() == title && node.value("visible").toBool()) {
    const QJsonObject r = node.value("rect").toObject();
    const QJsonObject w = node.value("window_rect").toObject();
    // window_rect is relative to the node's rect, so the origins are added: a node at x 344 whose
    // content starts 2 further in gives 346. The size is the content's alone.
    return LayoutRect{r.value("x").toInt() + w.value("x").toInt(),
                      r.value("y").toInt() + w.value("y").toInt(), w.value("width").toInt(),
                      w.value("height").toInt()};
  }
  // Depth first, tiled children before floating ones. A missing array reads as empty, which ends
  // the recursion at the leaves.
  for (const char* children : {"nodes", "floating_nodes"}) {
    for (const QJsonValue child : node.value(children).toArray()) {
      if (auto found = FindWindow(child.toObject(), title)) return found;
    }
  }
  return std::nullopt;
}

using wayland::DestroyProxy;
using wayland::Owned;
using wayland::SharedMemory;

// How a 32-bit pixel of a wl_shm format turns into 0xFFRRGGBB; nothing for the formats the
// harness does not read.
std::optional<std::uint32_t (*)(std::uint32_t)> Converter(std::uint32_t format) {
  switch (format) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
      // The top byte is padding or alpha. It becomes FF either way, so that pictures compare by
      // colour alone: 0x00123456 turns into 0xFF123456.
      return [](std::uint32_t p) { return 0xFF000000u | p; };
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
      return [](std::uint32_t p) {
        // Red sits in the lowest byte here, so red and blue change places and green stays:
        // 0x00332211 turns into 0xFF112233.
        return 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
      };
    default:
      return std::nullopt;
  }
}

// One capture of an output, as the frame's events tell it.
struct Frame {
  struct Buffer {
    std::uint32_t format, width, height, stride;
  };
  std::optional<Buffer> buffer;        // the first wl_shm buffer offered that the harness reads
  std::vector<std::uint32_t> formats;  // every wl_shm format offered
  // Set by buffer_done, which closes the list of offers; until then a format that can be read may
  // still come.
  bool buffers_told = false;
  // Told after the copy is asked for and before ready, so it is read only once ready is set.
  std::uint32_t flags = 0;
  bool ready = false;
  bool failed = false;
};

// Each handler that keeps something writes to the Frame given as data, which must therefore
// outlive the proxy. The events of no interest still have empty handlers, because libwayland
// aborts on a null one.
constexpr zwlr_screencopy_frame_v1_listener kFrameListener{
    .buffer =
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
           std::uint32_t height, std::uint32_t stride) {
          auto* frame = static_cast<Frame*>(data);
          frame->formats.push_back(format);
          // The first readable offer wins; later ones are only noted in formats, for the error
          // message.
          if (!frame->buffer && Converter(format)) frame->buffer = {format, width, height, stride};
        },
    .flags = [](void* data, zwlr_screencopy_frame_v1*,
                std::uint32_t flags) { static_cast<Frame*>(data)->flags = flags; },
    .ready = [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                std::uint32_t) { static_cast<Frame*>(data)->ready = true; },
    .failed = [](void* data,
                 zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->failed = true; },
    .damage = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {},
    .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                       std::uint32_t) {},
    .buffer_done =
        [](void* data, zwlr_screencopy_frame_v1*) {
          static_cast<Frame*>(data)->buffers_told = true;
        },
};

// How long the compositor may take to answer: it copies a frame as it next draws the output.
constexpr auto kAnswerTimeout = 5s;

}  // namespace

// The harness's own connection to the compositor: a virtual pointer, which the seat has for as
// long as the connection lasts, and the outputs by name, to read them through screencopy.
class Sway::Client {
 public:
  // Connects to the compositor at socket; nullptr, with the reason in *error, when it cannot or
  // offers no virtual pointers, screencopy or wl_shm.
  static std::unique_ptr<Client> Connect(const std::string& socket, std::string* error) {
    // From here on an early return destroys the half-made Client and closes its connection.
    std::unique_ptr<Client> c(new Client());
    c->display_.reset(wl_display_connect(socket.c_str()));
    if (!c->display_) return Fail(error, "cannot connect to " + socket);
    c->registry_.reset(wl_display_get_registry(c->display_.get()));
    // The listener keeps the Client's bare address. It stays good when the unique_ptr is returned,
    // because the object itself does not move.
    wl_registry_add_listener(c->registry_.get(), &kRegistryListener, c.get());
    // The globals, then what the outputs tell of themselves as they are bound.
    if (wl_display_roundtrip(c->display_.get()) < 0 || wl_display_roundtrip(c->display_.get()) < 0)
      return Fail(error, "the connection to " + socket + " broke");
    if (!c->pointers_ || !c->screencopy_ || !c->shm_)
      return Fail(error, socket + " lacks virtual pointers, screencopy (version 3) or wl_shm");
    // No seat is suggested (the null argument), which leaves the choice to the compositor.
    c->pointer_.reset(
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(c->pointers_.get(), nullptr));
    // Handled when the roundtrip is done: the seat has its pointer from then on.
    if (wl_display_roundtrip(c->display_.get()) < 0)
      return Fail(error, "the connection to " + socket + " broke");
    return c;
  }

  // The output named name (wl_output's name, e.g. HEADLESS-1) as its next frame shows it.
  Image Capture(const std::string& name, std::string* error) {
    const auto out = std::find_if(outputs_.begin(), outputs_.end(),
                                  [&](const auto& o) { return o->name == name; });
    const auto fail = [&](const std::string& why) {
      if (error) *error = why;
      return Image{};
    };
    if (out == outputs_.end()) return fail("no output named " + name);
    // Declared before the proxy and so destroyed after it: the listener writes into this Frame for
    // as long as the proxy lives.
    Frame frame;
    const Owned<zwlr_screencopy_frame_v1, zwlr_screencopy_frame_v1_destroy> proxy(
        zwlr_screencopy_manager_v1_capture_output(screencopy_.get(), 0, (*out)->output.get()));
    zwlr_screencopy_frame_v1_add_listener(proxy.get(), &kFrameListener, &frame);
    // failed has to end the wait too, or a refused capture would run into the timeout and be
    // reported as one.
    if (!DispatchUntil([&] { return frame.buffers_told || frame.failed; }))
      return fail("no buffer offered for " + name);
    if (frame.failed) return fail("the capture of " + name + " failed");
    if (!frame.buffer) {
      std::ostringstream formats;
      for (const std::uint32_t f : frame.formats)
        formats << " 0x" << std::hex << f;
      return fail("no wl_shm format read here among" + formats.str());
    }
    const Frame::Buffer b = *frame.buffer;
    // Whatever the scale, one pixel of the picture is one device pixel of the mode.
    if (b.width != (*out)->width || b.height != (*out)->height) {
      return fail(name + " offers " + std::to_string(b.width) + "x" + std::to_string(b.height) +
                  " pixels for a mode of " + std::to_string((*out)->width) + "x" +
                  std::to_string((*out)->height));
    }
    // The stride is the compositor's and may be more than 4 bytes times the width, so sizes and
    // row offsets are counted with it and not with the width.
    const std::size_t size = std::size_t{b.stride} * b.height;
    const SharedMemory memory("chirarin-e2e-frame", size);
    if (!memory.data()) return fail("no shared memory for a frame");
    const Owned<wl_shm_pool, wl_shm_pool_destroy> pool(
        wl_shm_create_pool(shm_.get(), memory.fd(), static_cast<std::int32_t>(size)));
    // The buffer repeats the offered size, stride and format exactly, as the protocol demands of a
    // copy's target.
    const Owned<wl_buffer, wl_buffer_destroy> buffer(wl_shm_pool_create_buffer(
        pool.get(), 0, static_cast<std::int32_t>(b.width), static_cast<std::int32_t>(b.height),
        static_cast<std::int32_t>(b.stride), b.format));
    // The compositor now writes into the shared memory in its own time; the pixels may be read
    // only after ready.
    zwlr_screencopy_frame_v1_copy(proxy.get(), buffer.get());
    if (!DispatchUntil([&] { return frame.ready || frame.failed; }))
      return fail("no frame of " + name + " came");
    if (frame.failed) return fail("the copy of " + name + " failed");

    // Has a value for certain: the frame's buffer is only ever filled with a format that Converter
    // knows.
    const auto convert = *Converter(b.format);
    const bool bottom_up = frame.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    Image image{static_cast<int>(b.width), static_cast<int>(b.height),
                std::vector<std::uint32_t>(std::size_t{b.width} * b.height)};
    for (std::uint32_t y = 0; y < b.height; ++y) {
      const unsigned char* row = memory.data() + std::size_t{b.stride} * y;
      // A frame told as inverted has its bottom row first, so rows are stored mirrored: with a
      // height of 768, row 0 goes to 767 and row 767 to 0.
      std::uint32_t* to = &image.pixels[std::size_t{b.width} * (bottom_up ? b.height - 1 - y : y)];
      for (std::uint32_t x = 0; x < b.width; ++x) {
        std::uint32_t p;
        // Copied bytewise, so that nothing is assumed about the alignment of the mapped memory.
        std::memcpy(&p, row + 4 * std::size_t{x}, sizeof p);
        to[x] = convert(p);
      }
    }
    return image;
  }

 private:
  struct Output {
    // The registry's number for this output, the one thing OnGlobalRemove is told about it.
    std::uint32_t global;
    Owned<wl_output, wl_output_release> output;
    std::string name;
    std::uint32_t width = 0, height = 0;  // the current mode
  };

  Client() = default;

  // Returns a nullptr_t so that Connect can hand it on as an empty unique_ptr. error may be null.
  static std::nullptr_t Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return nullptr;
  }

  // Dispatches the connection's events until done() holds; false when the connection breaks or
  // the compositor does not answer in time.
  bool DispatchUntil(const std::function<bool()>& done) {
    wl_display* d = display_.get();
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    while (!done()) {
      // libwayland refuses to prepare a read while events are still queued, so those are
      // dispatched first and the read tried again.
      while (wl_display_prepare_read(d) != 0) {
        if (wl_display_dispatch_pending(d) < 0) return false;
      }
      // The events just dispatched may have been the awaited ones; polling now could wait for data
      // that never comes. A prepared read that is not carried out must be cancelled, here and on
      // the paths below.
      if (done()) {
        wl_display_cancel_read(d);
        break;
      }
      // EAGAIN only means that the socket is full for the moment, which is no broken connection;
      // anything else is.
      if (wl_display_flush(d) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(d);
        return false;
      }
      // Rounded up, so that 0.4 ms left is a wait of 1 ms and not an early end; 0 or less means
      // that the deadline has passed.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{wl_display_get_fd(d), POLLIN, 0};
      const int polled = left.count() > 0 ? poll(&fd, 1, static_cast<int>(left.count())) : 0;
      if (polled <= 0) {
        wl_display_cancel_read(d);
        if (polled < 0 && errno == EINTR) continue;
        return false;
      }
      // Reading uses up the prepared read and only queues the events; dispatching then runs the
      // listeners that change what done() looks at.
      if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0) return false;
    }
    return true;
  }

  // Runs for every global during Connect's first roundtrip, and again for one that appears later
  // while events are dispatched. An interface offered in too old a version is passed over, which
  // Connect then sees as a missing member.
  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t global,
                       const char* interface, std::uint32_t version) {
    auto* c = static_cast<Client*>(data);
    const auto bind = [&](const wl_interface& i, std::uint32_t v) {
      return wl_registry_bind(registry, global, &i, v);
    };
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
      c->pointers_.reset(static_cast<zwlr_virtual_pointer_manager_v1*>(
          bind(zwlr_virtual_pointer_manager_v1_interface, 1)));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
               version >= 3) {
      // Version 3 brought buffer_done, which Capture waits for before it chooses a buffer.
      c->screencopy_.reset(
          static_cast<zwlr_screencopy_manager_v1*>(bind(zwlr_screencopy_manager_v1_interface, 3)));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
      c->shm_.reset(static_cast<wl_shm*>(bind(wl_shm_interface, 1)));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 4) {
      // Version 4 tells the output's name.
      auto& out = c->outputs_.emplace_back(std::make_unique<Output>());
      out->global = global;
      out->output.reset(static_cast<wl_output*>(bind(wl_output_interface, 4)));
      // Added before any event of the new proxy can be dispatched, so its mode and name are not
      // missed; Connect's second roundtrip brings them.
      wl_output_add_listener(out->output.get(), &kOutputListener, out.get());
    }
  }

  // The output's proxy is released with its entry, and a later Capture by that name reports that
  // there is no such output.
  static void OnGlobalRemove(void* data, wl_registry*, std::uint32_t global) {
    std::erase_if(static_cast<Client*>(data)->outputs_,
                  [&](const auto& o) { return o->global == global; });
  }

  static constexpr wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};
  static constexpr wl_output_listener kOutputListener{
      .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t, const char*, const char*, std::int32_t) {},
      .mode =
          [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
             std::int32_t) {
            // An output may tell of several modes; only the current one is the size that Capture
            // holds a frame against.
            if (flags & WL_OUTPUT_MODE_CURRENT) {
              static_cast<Output*>(data)->width = static_cast<std::uint32_t>(width);
              static_cast<Output*>(data)->height = static_cast<std::uint32_t>(height);
            }
          },
      .done = [](void*, wl_output*) {},
      .scale = [](void*, wl_output*, std::int32_t) {},
      .name = [](void* data, wl_output*,
                 const char* name) { static_cast<Output*>(data)->name = name; },
      .description = [](void*, wl_output*, const char*) {},
  };

  // Declared first, ended last: the proxies go before their connection.
  Owned<wl_display, wl_display_disconnect> display_;
  Owned<wl_registry, wl_registry_destroy> registry_;
  Owned<zwlr_virtual_pointer_manager_v1, DestroyProxy> pointers_;
  Owned<zwlr_virtual_pointer_v1, DestroyProxy> pointer_;
  Owned<zwlr_screencopy_manager_v1, DestroyProxy> screencopy_;
  Owned<wl_shm, wl_shm_destroy> shm_;
  // Each Output has its own allocation because its listener keeps its address, which would change
  // as the vector grows.
  std::vector<std::unique_ptr<Output>> outputs_;
};
// sway counts headless outputs from 1, so index 0 is HEADLESS-1.
std::string Sway::OutputName(std::size_t i) {
  return "HEADLESS-" + std::to_string(i + 1);
}

// On failure the partly set up Sway is destroyed on return, and its destructor stops a sway that
// was already started.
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
  // Launched programs get this runtime directory, apart from sway's own, which may belong to
  // another user.
  mkdir((dir + "/run").c_str(), 0700);

  // sway as the test's own user, or, for a test run as root, as nobody.
  std::vector<std::string> argv;
  std::string user;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return fail("no user nobody to run sway as");
    // 0711 lets nobody pass through the directory to sway's own one without being able to list it.
    if (chmod(dir.c_str(), 0711) != 0 ||
        chown(s->runtime_dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      return fail("cannot hand sway's directory to nobody");
    }
    argv = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
            "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
    // The user whose programs connect to the X display, which is the test's and not the one sway
    // runs as.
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
    // For example "output HEADLESS-2 mode 1920x1080 position 1280 0 scale 2".
    config << "output " << OutputName(i) << " mode " << o.width << "x" << o.height << " position "
           << o.x << " " << o.y << " scale " << o.scale << "\n";
  }
  // No title bars or borders: a window's content area is all of it that is seen.
  config << "default_border none\ndefault_floating_border none\n";
  // "force" starts XWayland at once instead of at the first X client, so that its display is there
  // for xhost and printenv.
  config << "xwayland " << (options.xwayland ? "force" : "disable") << "\n";
  // Written under another name and then renamed, so that the polling in Start cannot read half a
  // file. The && chain leaves no file if xhost fails, and Start then gives up after its 20 s.
  config << "exec " << (options.xwayland ? "xhost +si:localuser:" + user + " && " : "")
         << "printenv > " << Quoted(env_file + ".new") << " && mv " << Quoted(env_file + ".new")
         << " " << Quoted(env_file) << "\n";
  const std::string config_path = s->runtime_dir_ + "/config";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // sway reads it.
  std::ofstream(config_path) << config.str();
  // Readable to others whatever the umask, since sway may run as nobody.
  chmod(config_path.c_str(), 0644);

  // sway waits for a window's frame after it has configured it, but only for 200 ms; waiting
  // longer than any test does, it shows a window that draws no such frame as never coming.
  argv.insert(argv.end(), {"sway", "-D", "txn-timeout=20000", "-c", config_path});
  // The headless backend needs no monitor and the pixman renderer draws on the CPU. The number of
  // outputs made here must match the output lines of the configuration.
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
  // Also ends when sway exits, so that a sway that dies early is reported at once and not after 20
  // s; hence the second look at environment below.
  const bool ready = WaitFor(
      [&] {
        environment = ReadFile(env_file);
        return !environment.empty() || !s->sway_.Running();
      },
      20s, 10ms);
  if (!ready || environment.empty()) return fail("sway did not come up: " + s->sway_.Output());
  // The full path, because launched programs have a different XDG_RUNTIME_DIR and a bare socket
  // name would be looked up there.
  s->wayland_socket_ = s->runtime_dir_ + "/" + EnvValue(environment, "WAYLAND_DISPLAY");
  s->x_display_ = EnvValue(environment, "DISPLAY");
  if (options.xwayland && s->x_display_.empty()) return fail("sway started no XWayland");
  std::string why;
  s->client_ = Client::Connect(s->wayland_socket_, &why);
  if (!s->client_) return fail(why);
  return s;
}

Sway::~Sway() {
  // The connection goes first, while the compositor at its other end is still running.
  client_.reset();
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
  // The chosen platform gets its display and the other one's is blanked, so that a Qt program
  // connects only the way the test means it to.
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

// Blocks until the program ends. Its output is returned only for exit status 0; any other end
// gives nullopt.
std::optional<std::string> Sway::Run(const std::vector<std::string>& argv) {
  Process p = Launch(argv, Platform::kWayland);
  if (p.Wait() != 0) return std::nullopt;
  return p.Output();
}

bool Sway::Command(const std::string& command) {
  // Only the exit status counts: swaymsg reports a command that sway rejects by a status other
  // than 0.
  return Run({"swaymsg", "-s", ipc_socket_, "-q", command}).has_value();
}

// No answer from swaymsg, unreadable JSON and a window not yet visible all give nullopt, so a
// caller can simply poll. Each call starts a process.
std::optional<LayoutRect> Sway::WindowRect(const std::string& title) {
  const std::optional<std::string> tree =
      Run({"swaymsg", "-s", ipc_socket_, "-r", "-t", "get_tree"});
  if (!tree) return std::nullopt;
  return FindWindow(QJsonDocument::fromJson(QByteArray::fromStdString(*tree)).object(),
                    QString::fromStdString(title));
}

// Coordinates are those of sway's layout, logical and not device pixels: on an output at x 1280
// with scale 2, the device column 200 is at 1280 + 100 = 1380.
void Sway::MovePointer(int x, int y) {
  Command("seat - cursor set " + std::to_string(x) + " " + std::to_string(y));
}

// Each command waits for its swaymsg to end, so move, press and release reach sway in this order.
// The button is down for at least hold, plus the time the release command takes to start.
void Sway::Press(unsigned button, int x, int y, std::chrono::milliseconds hold) {
  const std::string name = "button" + std::to_string(button);
  MovePointer(x, y);
  Command("seat - cursor press " + name);
  std::this_thread::sleep_for(hold);
  Command("seat - cursor release " + name);
}

// An empty Image means that the capture failed, with the reason in *error if error is not null.
Image Sway::GrabOutput(std::size_t i, std::string* error) {
  return client_->Capture(OutputName(i), error);
}

}  // namespace e2e
