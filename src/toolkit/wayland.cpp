#include "toolkit/wayland.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <cstdint>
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

}  // namespace toolkit
