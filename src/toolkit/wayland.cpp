#include "toolkit/wayland.h"

#include <qpa/qplatformnativeinterface.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "viewporter-client-protocol.h"

#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <utility>

namespace toolkit {

namespace {

// One wl_output global as our own binding of it tells it.
struct Output {
  std::uint32_t global = 0;   // the registry's name for it; Qt names a screen "Screen<global>"
  QString name;               // the compositor's name for it (wl_output 4), Qt's screen name
  QSize mode;                 // the current mode, untransformed
  bool quarter_turn = false;  // turned by 90 or 270 degrees
  bool fresh = true;          // bound, and what it says of itself is still to come
  bool gone = false;          // the compositor took it away
  struct Deleter {
    void operator()(wl_output* o) const {
      if (wl_output_get_version(o) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(o);
      } else {
        wl_output_destroy(o);
      }
    }
  };
  std::unique_ptr<wl_output, Deleter> proxy;
};

void OnGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t transform) {
  static_cast<Output*>(data)->quarter_turn = (transform & 1) != 0;  // 90, 270 and their flips
}

void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
            std::int32_t) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) != 0)
    static_cast<Output*>(data)->mode = QSize(width, height);
}

void OnDone(void*, wl_output*) {}
void OnScale(void*, wl_output*, std::int32_t) {}

void OnName(void* data, wl_output*, const char* name) {
  static_cast<Output*>(data)->name = QString::fromUtf8(name);
}

void OnDescription(void*, wl_output*, const char*) {}

constexpr wl_output_listener kOutputListener{OnGeometry, OnMode, OnDone,
                                             OnScale,    OnName, OnDescription};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t global, const char* interface,
              std::uint32_t version) {
  if (std::strcmp(interface, wl_output_interface.name) != 0) return;
  auto& outputs = *static_cast<std::list<Output>*>(data);
  Output& o = outputs.emplace_back();
  o.global = global;
  o.proxy.reset(static_cast<wl_output*>(wl_registry_bind(registry, global, &wl_output_interface,
                                                         std::min<std::uint32_t>(version, 4))));
  wl_output_add_listener(o.proxy.get(), &kOutputListener, &o);
}

void OnGlobalRemove(void* data, wl_registry*, std::uint32_t global) {
  for (Output& o : *static_cast<std::list<Output>*>(data)) {
    if (o.global == global) o.gone = true;
  }
}

constexpr wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

// Qt's connection to the compositor, or nullptr when the program does not run on Wayland.
wl_display* QtDisplay() {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return nullptr;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  return native != nullptr ? static_cast<wl_display*>(native->nativeResourceForIntegration(
                                 QByteArrayLiteral("wl_display")))
                           : nullptr;
}

struct QueueDeleter {
  void operator()(wl_event_queue* q) const { wl_event_queue_destroy(q); }
};
struct RegistryDeleter {
  void operator()(wl_registry* r) const { wl_registry_destroy(r); }
};

// Qt's surface of the window, or nullptr while it has none.
wl_surface* QtSurface(const QWindow& window) {
  return static_cast<wl_surface*>(
      QGuiApplication::platformNativeInterface()->nativeResourceForWindow(
          QByteArrayLiteral("surface"), const_cast<QWindow*>(&window)));
}

// A registry of our own whose events come to queue.
wl_registry* RegistryOn(wl_display* display, wl_event_queue* queue) {
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  wl_registry* registry = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  return registry;
}

}  // namespace

// Qt's connection with a queue of our own on it, so that Qt's dispatching never hands these
// objects' events to us nor ours to Qt. The outputs go before the registry and the queue.
struct WaylandOutputs::Connection {
  wl_display* display = nullptr;
  std::unique_ptr<wl_event_queue, QueueDeleter> queue;
  std::unique_ptr<wl_registry, RegistryDeleter> registry;
  std::list<Output> outputs;  // the listeners hold their addresses

  // Everything the compositor has said so far has come in.
  bool Sync() {
    if (wl_display_roundtrip_queue(display, queue.get()) < 0) return false;
    bool bound = false;
    for (Output& o : outputs)
      bound |= std::exchange(o.fresh, false);
    // Outputs bound during that round trip speak in the next.
    return !bound || wl_display_roundtrip_queue(display, queue.get()) >= 0;
  }
};

bool WaylandClientSideFrames() {
  wl_display* display = QtDisplay();
  if (display == nullptr) return false;
  const std::unique_ptr<wl_event_queue, QueueDeleter> queue(wl_display_create_queue(display));
  const std::unique_ptr<wl_registry, RegistryDeleter> registry(RegistryOn(display, queue.get()));
  bool decorations = false;  // the global Qt asks for server-side frames with
  constexpr wl_registry_listener kListener{
      [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
        if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
          *static_cast<bool*>(data) = true;
      },
      [](void*, wl_registry*, std::uint32_t) {}};
  wl_registry_add_listener(registry.get(), &kListener, &decorations);
  return wl_display_roundtrip_queue(display, queue.get()) >= 0 && !decorations;
}

WaylandOutputs::WaylandOutputs() {
  wl_display* display = QtDisplay();
  if (display == nullptr) return;
  auto c = std::make_unique<Connection>();
  c->display = display;
  c->queue.reset(wl_display_create_queue(display));
  c->registry.reset(RegistryOn(display, c->queue.get()));
  wl_registry_add_listener(c->registry.get(), &kRegistryListener, &c->outputs);
  connection_ = std::move(c);
}

WaylandOutputs::~WaylandOutputs() = default;

std::optional<QSize> WaylandOutputs::Mode(const QScreen& screen) {
  if (!connection_ || !connection_->Sync()) return std::nullopt;
  const QString name = screen.name();
  const Output* found = nullptr;
  std::size_t present = 0;
  for (const Output& o : connection_->outputs) {
    if (o.gone) continue;
    ++present;
    if ((!o.name.isEmpty() && o.name == name) || name == QStringLiteral("Screen%1").arg(o.global))
      found = &o;
  }
  // Without names to go by (wl_output before 4, no xdg output), a single output is the screen.
  if (found == nullptr && present == 1) {
    found = &*std::find_if(connection_->outputs.begin(), connection_->outputs.end(),
                           [](const Output& o) { return !o.gone; });
  }
  if (found == nullptr || found->mode.isEmpty()) return std::nullopt;
  return found->quarter_turn ? found->mode.transposed() : found->mode;
}

namespace {

// One shared-memory buffer of XRGB8888 pixels, whose rows are the engine's 0xFFRRGGBB.
struct Buffer {
  QSize size;
  std::size_t bytes = 0;
  void* pixels = MAP_FAILED;
  wl_buffer* buffer = nullptr;
  bool busy = false;  // the compositor holds it

  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() {
    if (buffer != nullptr) wl_buffer_destroy(buffer);
    if (pixels != MAP_FAILED) munmap(pixels, bytes);
  }
};

void OnRelease(void* data, wl_buffer*) {
  static_cast<Buffer*>(data)->busy = false;
}

constexpr wl_buffer_listener kBufferListener{OnRelease};

}  // namespace

struct WaylandPicture::State {
  wl_display* display = nullptr;
  std::unique_ptr<wl_event_queue, QueueDeleter> queue;
  std::unique_ptr<wl_registry, RegistryDeleter> registry;
  wl_compositor* compositor = nullptr;
  wl_subcompositor* subcompositor = nullptr;
  wl_shm* shm = nullptr;
  wp_viewporter* viewporter = nullptr;

  wl_surface* parent = nullptr;  // Qt's surface of the window shown over
  wl_surface* surface = nullptr;
  wl_subsurface* subsurface = nullptr;
  wp_viewport* viewport = nullptr;
  std::list<Buffer> buffers;  // the listeners hold their addresses

  ~State() {
    Unlink();
    buffers.clear();
    if (viewporter != nullptr) wp_viewporter_destroy(viewporter);
    if (shm != nullptr) wl_shm_destroy(shm);
    if (subcompositor != nullptr) wl_subcompositor_destroy(subcompositor);
    if (compositor != nullptr) wl_compositor_destroy(compositor);
    if (display != nullptr) wl_display_flush(display);
  }

  // Our surface off the window's.
  void Unlink() {
    if (viewport != nullptr) wp_viewport_destroy(std::exchange(viewport, nullptr));
    if (subsurface != nullptr) wl_subsurface_destroy(std::exchange(subsurface, nullptr));
    if (surface != nullptr) wl_surface_destroy(std::exchange(surface, nullptr));
    parent = nullptr;
  }

  // Our surface on top of the window's, at its top-left corner, taking no input; its commits
  // apply at once, not with the window's.
  void Link(wl_surface* to) {
    Unlink();
    surface = wl_compositor_create_surface(compositor);
    subsurface = wl_subcompositor_get_subsurface(subcompositor, surface, to);
    wl_subsurface_set_position(subsurface, 0, 0);
    wl_subsurface_set_desync(subsurface);
    viewport = wp_viewporter_get_viewport(viewporter, surface);
    wl_region* none = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(surface, none);
    wl_region_destroy(none);
    parent = to;
  }

  // A buffer of this size that the compositor does not hold, made if need be (at most three are
  // kept: past that, the compositor is asked to let go of those it no longer shows); nullptr when
  // the memory cannot be had.
  Buffer* FreeBuffer(QSize size) {
    constexpr std::size_t kMostBuffers = 3;
    wl_display_dispatch_queue_pending(display, queue.get());  // releases that came meanwhile
    buffers.remove_if([&](const Buffer& b) { return !b.busy && b.size != size; });
    const auto free = [&]() -> Buffer* {
      for (Buffer& b : buffers) {
        if (!b.busy && b.size == size) return &b;
      }
      return nullptr;
    };
    if (Buffer* b = free()) return b;
    if (buffers.size() >= kMostBuffers && wl_display_roundtrip_queue(display, queue.get()) >= 0) {
      if (Buffer* b = free()) return b;
    }
    Buffer& b = buffers.emplace_back();
    b.size = size;
    b.bytes = static_cast<std::size_t>(size.width()) * size.height() * 4;
    const int fd = memfd_create("chirarin-picture", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(b.bytes)) != 0 ||
        (b.pixels = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) ==
            MAP_FAILED) {
      if (fd >= 0) close(fd);
      buffers.pop_back();
      return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(b.bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), size.width() * 4,
                                         WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    return &b;
  }
};

std::unique_ptr<WaylandPicture::State> WaylandPicture::Bind() {
  wl_display* display = QtDisplay();
  if (display == nullptr) return nullptr;
  auto s = std::make_unique<State>();
  s->display = display;
  s->queue.reset(wl_display_create_queue(display));
  s->registry.reset(RegistryOn(display, s->queue.get()));
  constexpr wl_registry_listener kListener{
      [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
         std::uint32_t version) {
        auto& st = *static_cast<State*>(data);
        const auto bind = [&](const wl_interface& i, std::uint32_t most) {
          return wl_registry_bind(registry, name, &i, std::min(version, most));
        };
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && st.compositor == nullptr) {
          st.compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
        } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0 &&
                   st.subcompositor == nullptr) {
          st.subcompositor = static_cast<wl_subcompositor*>(bind(wl_subcompositor_interface, 1));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && st.shm == nullptr) {
          st.shm = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
        } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 &&
                   st.viewporter == nullptr) {
          st.viewporter = static_cast<wp_viewporter*>(bind(wp_viewporter_interface, 1));
        }
      },
      [](void*, wl_registry*, std::uint32_t) {}};
  wl_registry_add_listener(s->registry.get(), &kListener, s.get());
  if (wl_display_roundtrip_queue(display, s->queue.get()) < 0 || s->compositor == nullptr ||
      s->subcompositor == nullptr || s->shm == nullptr || s->viewporter == nullptr) {
    return nullptr;
  }
  return s;
}

WaylandPicture::WaylandPicture() = default;

WaylandPicture::~WaylandPicture() = default;

bool WaylandPicture::ShowOver(QWidget& widget, QSize device, const Drawing& drawing) {
  // Only a full-screen window has the output's size to compare the window's buffer with.
  QWidget& top = *widget.window();
  QWindow* handle = top.windowHandle();
  const bool needed = !device.isEmpty() && handle != nullptr && top.isFullScreen() &&
                      QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
                      (QSizeF(top.size()) * top.devicePixelRatioF()).toSize() != device;
  if (needed && !state_ && !unavailable_) {
    state_ = Bind();
    unavailable_ = !state_;
  }
  if (!needed || !state_) {
    Hide();
    return false;
  }
  auto* parent = QtSurface(*handle);
  if (parent == nullptr) return false;
  QWindow& window = *handle;
  State& s = *state_;
  if (parent != s.parent) s.Link(parent);

  // How the compositor lays the window out: its size in surface units, against the device size
  // of the output it fills. A whole scale k shows a buffer of k × the surface size with buffer
  // scale k, one to one, also where k does not divide the mode (a surface a unit larger, whose
  // last pixels lie past the output's edge). Any other scale shows a buffer of the device size
  // through a viewport of the window's size.
  const QSize logical = window.size();
  const int k =
      std::max(1, static_cast<int>(std::lround(double(device.width()) / logical.width())));
  const bool whole = std::abs(device.width() - k * logical.width()) < k &&
                     std::abs(device.height() - k * logical.height()) < k;
  const QSize size =
      whole ? QSize((device.width() + k - 1) / k * k, (device.height() + k - 1) / k * k) : device;
  Buffer* b = s.FreeBuffer(size);
  if (b == nullptr) {
    Hide();
    return false;
  }
  pattern::Surface pixels =
      pattern::Surface::Over(static_cast<pattern::Pixel*>(b->pixels), size.width(), size.height());
  pattern::Canvas canvas(pixels);
  drawing(canvas, device.width(), device.height());

  wl_surface_attach(s.surface, b->buffer, 0, 0);
  b->busy = true;
  if (wl_surface_get_version(s.surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    wl_surface_damage_buffer(s.surface, 0, 0, size.width(), size.height());
  } else {
    wl_surface_damage(s.surface, 0, 0, INT32_MAX, INT32_MAX);
  }
  wl_surface_set_buffer_scale(s.surface, whole ? k : 1);
  if (whole) {
    wp_viewport_set_destination(s.viewport, -1, -1);
  } else {
    wp_viewport_set_destination(s.viewport, logical.width(), logical.height());
  }
  wl_surface_commit(s.surface);
  wl_display_flush(s.display);
  return true;
}

bool WaylandPicture::Showing(const QWidget& widget) const {
  const QWindow* handle = widget.window()->windowHandle();
  return state_ && state_->surface != nullptr && handle != nullptr &&
         state_->parent == QtSurface(*handle);
}

void WaylandPicture::Hide() {
  if (!state_ || state_->surface == nullptr) return;
  state_->Unlink();
  wl_display_flush(state_->display);
}

}  // namespace toolkit
