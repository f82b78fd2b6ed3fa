// Start-up on Wayland: the programs run natively (Qt's Wayland platform) on a headless sway of
// their own, whose output is read frame after frame through wlroots' screencopy. Each copy asks
// sway for its next frame, which it copies as it draws the output: at the output's refresh,
// which is set high here (kRefreshHz) so that the frames come as fast as sway can copy them;
// their times are those sway gives each copy (when it drew that frame). The first frame is the
// first that differs from the desktop as it was before the program started (nothing else on
// the output changes: no bar, the pointer kept still in a corner), the complete frame the first
// that shows what the output settled on within the watch after it, settled the last change.
//
// sway shows a newly mapped window once the client has committed a frame answering sway's
// configure of it (it waits for that up to its transaction timeout, which the harness sets to
// 20 s): a window that acknowledges the configure without drawing again stays unseen till then.
//
// Qt's Wayland platform brings up EGL as it first shows a window, only to learn whether it could
// draw window frames of its own (even for a window that asks the compositor for them), and so
// loads the GL driver: on a machine without a GPU Mesa's software one with LLVM, some 50 MiB more
// resident and some 20 ms more to the first frame than the same program on X11.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process.h"
#include "screencopy_client.h"
#include "startup_bench.h"
#include "wayland_client.h"
#include "wayland_harness.h"

namespace startup {

namespace {

// The output's refresh: how often sway draws it at most, so that the frames read come as fast as
// sway copies them (every 1 to 2 ms at the size measured) rather than at a monitor's 60 Hz, to
// which each program's first frame would be rounded up.
constexpr int kRefreshHz = 1000;
// How long the output may take to show the desktop again after a program has ended.
constexpr auto kBackToDesktop = std::chrono::seconds(5);

using e2e::wayland::DestroyProxy;
using e2e::wayland::Owned;
using e2e::wayland::SharedMemory;

// The output's frames, one after another, each asked for as soon as the one before has come, into
// two buffers in turn: a frame's pixels stay as they are while the next is copied.
class OutputFrames {
 public:
  struct Frame {
    Clock::time_point at;     // when sway drew it
    std::string_view pixels;  // valid until the call after the next
  };

  // Connects to the compositor at socket (a full path); nullptr, with the reason in *error, when
  // it cannot or offers no screencopy, wl_shm or output.
  static std::unique_ptr<OutputFrames> Connect(const std::string& socket, std::string* error) {
    std::unique_ptr<OutputFrames> f(new OutputFrames());
    const auto fail = [&](const std::string& why) {
      *error = why;
      return nullptr;
    };
    f->display_.reset(wl_display_connect(socket.c_str()));
    if (!f->display_) return fail("cannot connect to " + socket);
    f->registry_.reset(wl_display_get_registry(f->display_.get()));
    wl_registry_add_listener(f->registry_.get(), &kRegistryListener, f.get());
    if (wl_display_roundtrip(f->display_.get()) < 0)
      return fail("the connection to " + socket + " broke");
    if (!f->screencopy_ || !f->shm_ || !f->output_)
      return fail(socket + " offers no screencopy (version 3), wl_shm or output");
    f->Ask();
    return f;
  }

  // The next frame, once it has come, before deadline.
  std::optional<Frame> Next(Clock::time_point deadline) {
    wl_display* d = display_.get();
    while (!ready_) {
      if (failed_) return std::nullopt;
      while (wl_display_prepare_read(d) != 0) {
        if (wl_display_dispatch_pending(d) < 0) return std::nullopt;
      }
      if (ready_ || failed_) {
        wl_display_cancel_read(d);
        break;
      }
      wl_display_flush(d);
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd p{wl_display_get_fd(d), POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        wl_display_cancel_read(d);
        return std::nullopt;
      }
      if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0) return std::nullopt;
    }
    if (failed_) return std::nullopt;
    const Frame frame{at_, slots_[slot_]->memory.bytes()};
    slot_ ^= 1;
    Ask();
    return frame;
  }

  const std::string& problem() const { return problem_; }

 private:
  struct Slot {
    explicit Slot(std::size_t size) : memory("chirarin-startup-frame", size) {}
    SharedMemory memory;
    Owned<wl_shm_pool, wl_shm_pool_destroy> pool;
    Owned<wl_buffer, wl_buffer_destroy> buffer;
  };
  struct Format {
    std::uint32_t format, width, height, stride;
  };

  OutputFrames() = default;

  // Asks for the next frame into the current slot.
  void Ask() {
    ready_ = false;
    offered_.reset();
    frame_.reset(zwlr_screencopy_manager_v1_capture_output(screencopy_.get(), 0, output_.get()));
    zwlr_screencopy_frame_v1_add_listener(frame_.get(), &kFrameListener, this);
    wl_display_flush(display_.get());
  }

  // sway has told the buffers it copies into: the frame is copied into the slot's.
  void Copy() {
    if (!offered_) return Fail("no 32-bit wl_shm buffer offered");
    const Format f = *offered_;
    if (format_ && (format_->format != f.format || format_->width != f.width ||
                    format_->height != f.height || format_->stride != f.stride))
      return Fail("the output's frames changed their size or format");
    format_ = f;
    auto& slot = slots_[slot_];
    if (!slot) {
      const std::size_t size = std::size_t{f.stride} * f.height;
      slot = std::make_unique<Slot>(size);
      if (slot->memory.bytes().empty()) return Fail("no shared memory for a frame");
      slot->pool.reset(
          wl_shm_create_pool(shm_.get(), slot->memory.fd(), static_cast<std::int32_t>(size)));
      slot->buffer.reset(wl_shm_pool_create_buffer(
          slot->pool.get(), 0, static_cast<std::int32_t>(f.width),
          static_cast<std::int32_t>(f.height), static_cast<std::int32_t>(f.stride), f.format));
    }
    zwlr_screencopy_frame_v1_copy(frame_.get(), slot->buffer.get());
  }

  void Fail(const std::string& why) {
    failed_ = true;
    problem_ = why;
  }

  // Declared first, ended last: the proxies go before their connection.
  Owned<wl_display, wl_display_disconnect> display_;
  Owned<wl_registry, wl_registry_destroy> registry_;
  Owned<zwlr_screencopy_manager_v1, DestroyProxy> screencopy_;
  Owned<wl_shm, wl_shm_destroy> shm_;
  Owned<wl_output, DestroyProxy> output_;
  std::unique_ptr<Slot> slots_[2];
  Owned<zwlr_screencopy_frame_v1, zwlr_screencopy_frame_v1_destroy> frame_;
  int slot_ = 0;
  std::optional<Format> offered_;
  std::optional<Format> format_;
  bool ready_ = false;
  bool failed_ = false;
  Clock::time_point at_;
  std::string problem_;

  static const zwlr_screencopy_frame_v1_listener kFrameListener;

  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t global,
                       const char* interface, std::uint32_t version) {
    auto* f = static_cast<OutputFrames*>(data);
    const auto bind = [&](const wl_interface& i, std::uint32_t v) {
      return wl_registry_bind(registry, global, &i, v);
    };
    if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 && version >= 3) {
      f->screencopy_.reset(
          static_cast<zwlr_screencopy_manager_v1*>(bind(zwlr_screencopy_manager_v1_interface, 3)));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
      f->shm_.reset(static_cast<wl_shm*>(bind(wl_shm_interface, 1)));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && !f->output_) {
      f->output_.reset(static_cast<wl_output*>(bind(wl_output_interface, 1)));
    }
  }
  static constexpr wl_registry_listener kRegistryListener{
      OnGlobal, [](void*, wl_registry*, std::uint32_t) {}};
};

const zwlr_screencopy_frame_v1_listener OutputFrames::kFrameListener{
    .buffer =
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
           std::uint32_t height, std::uint32_t stride) {
          auto* f = static_cast<OutputFrames*>(data);
          const bool ours = format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 ||
                            format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
          if (!f->offered_ && ours) f->offered_ = Format{format, width, height, stride};
        },
    .flags = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t) {},
    .ready =
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t sec_hi, std::uint32_t sec_lo,
           std::uint32_t nsec) {
          // sway gives the time of the drawing on the monotonic clock, the steady clock's.
          auto* f = static_cast<OutputFrames*>(data);
          const auto sec = std::chrono::seconds(std::uint64_t{sec_hi} << 32 | sec_lo);
          f->at_ = Clock::time_point(
              std::chrono::duration_cast<Clock::duration>(sec + std::chrono::nanoseconds(nsec)));
          f->ready_ = true;
        },
    .failed =
        [](void* data, zwlr_screencopy_frame_v1*) {
          static_cast<OutputFrames*>(data)->Fail("sway could not copy a frame");
        },
    .damage = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {},
    .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                       std::uint32_t) {},
    .buffer_done = [](void* data,
                      zwlr_screencopy_frame_v1*) { static_cast<OutputFrames*>(data)->Copy(); },
};

std::size_t Hash(std::string_view pixels) {
  return std::hash<std::string_view>{}(pixels);
}

// Reads frames until one shows the desktop again (hash desktop), within kBackToDesktop.
bool BackToDesktop(OutputFrames& frames, std::size_t desktop) {
  const auto deadline = Clock::now() + kBackToDesktop;
  while (const auto frame = frames.Next(deadline))
    if (Hash(frame->pixels) == desktop) return true;
  return false;
}

// Starts the subject on the session and reads the output: its first frame, then every frame for
// the watch after it. Then reads its peak memory from the kernel, ends it and waits for the
// desktop to show again. What went wrong, if anything did.
std::optional<std::string> Run(e2e::Sway& sway, OutputFrames& frames, std::size_t desktop,
                               const Subject& s, Sample* out,
                               std::optional<e2e::LayoutRect>* window) {
  const auto start = Clock::now();
  e2e::Process p = sway.Launch(s.argv, e2e::Platform::kWayland, s.env);
  if (p.pid() <= 0) return "cannot be started";
  // When each frame came after the first that showed anything, and what it showed.
  std::vector<std::pair<Clock::time_point, std::size_t>> shown;
  std::optional<Clock::time_point> first_at;
  for (;;) {
    const auto deadline = first_at ? *first_at + kWatchAfterFirstFrame : start + kGiveUp;
    const auto frame = frames.Next(deadline);
    if (!frame || frame->at > deadline) break;
    if (frame->at < start) continue;  // asked for before the start
    const std::size_t hash = Hash(frame->pixels);
    if (!first_at) {
      if (hash == desktop) continue;
      first_at = frame->at;
    }
    shown.emplace_back(frame->at, hash);
  }
  if (first_at) {
    out->first_frame_ms = Ms(*first_at - start).count();
    // The last change inside the watch; frames that only repeat it are not changes.
    auto last = shown.end() - 1;
    while (last != shown.begin() && (last - 1)->second == last->second)
      --last;
    out->settled_ms = Ms(last->first - start).count();
    const auto complete = std::find_if(shown.begin(), shown.end(),
                                       [&](const auto& f) { return f.second == last->second; });
    out->complete_ms = Ms(complete->first - start).count();
    if (window) *window = sway.WindowRect(s.title);
  }
  out->peak_kib = static_cast<long>(e2e::ProcStatusBytes(p.pid(), "VmHWM") / 1024);
  p.Stop();
  if (!first_at) {
    return "no window shown within " + std::to_string(kGiveUp.count()) + " s" +
           (frames.problem().empty() ? "" : " (" + frames.problem() + ")");
  }
  if (!BackToDesktop(frames, desktop)) return "the output does not show the desktop again";
  return std::nullopt;
}

}  // namespace

bool MeasureOnWayland(std::vector<Subject>& subjects, int runs, int width, int height,
                      std::string* about, std::string* error) {
  e2e::SwayOptions options;
  options.outputs = {e2e::WaylandOutput{width, height, 1, 0, 0}};
  auto sway = e2e::Sway::Start(options, error);
  if (!sway) return false;
  const std::string mode = std::to_string(width) + "x" + std::to_string(height) + "@" +
                           std::to_string(kRefreshHz) + "Hz";
  if (!sway->Command("output " + e2e::Sway::OutputName(0) + " mode " + mode)) {
    *error = "sway does not take the mode " + mode;
    return false;
  }
  // The pointer out of every window's way, where it stays.
  sway->MovePointer(width - 1, height - 1);
  // The session's socket, as the harness gives it to its clients.
  e2e::Process printenv = sway->Launch({"printenv", "WAYLAND_DISPLAY"}, e2e::Platform::kWayland);
  if (printenv.Wait() != 0) {
    *error = "cannot tell sway's socket";
    return false;
  }
  std::string socket = printenv.Output();
  while (!socket.empty() && socket.back() == '\n')
    socket.pop_back();
  auto frames = OutputFrames::Connect(socket, error);
  if (!frames) return false;

  // The desktop once the pointer has come to rest: the last of the frames of a quiet moment.
  std::vector<Clock::time_point> times;
  std::size_t desktop = 0;
  const auto quiet_until = Clock::now() + std::chrono::milliseconds(300);
  while (const auto frame = frames->Next(quiet_until + std::chrono::seconds(5))) {
    times.push_back(frame->at);
    desktop = Hash(frame->pixels);
    if (frame->at > quiet_until) break;
  }
  if (times.size() < 2) {
    *error = "sway's output cannot be read: " + frames->problem();
    return false;
  }
  std::vector<double> steps;
  for (std::size_t i = 1; i < times.size(); ++i)
    steps.push_back(Ms(times[i] - times[i - 1]).count());

  std::vector<std::optional<e2e::LayoutRect>> windows(subjects.size());
  for (int i = 0; i < runs + 1; ++i)
    for (std::size_t k = 0; k < subjects.size(); ++k) {
      Subject& s = subjects[k];
      Sample sample;
      if (const auto failure =
              Run(*sway, *frames, desktop, s, &sample, i == 0 ? &windows[k] : nullptr)) {
        *error = std::string(s.label) + ": " + *failure;
        return false;
      }
      if (i == 0) continue;  // the first round only warms the caches
      s.samples.push_back(sample);
    }

  std::ostringstream text;
  text.precision(2);
  text << std::fixed << "frames polled through screencopy (each copy of the next frame sway "
       << "draws, output at " << kRefreshHz << " Hz): one every " << Median(steps)
       << " ms (median) on the desktop; windows:";
  for (std::size_t k = 0; k < subjects.size(); ++k) {
    text << (k ? ", " : " ") << subjects[k].title << " ";
    if (const auto& w = windows[k])
      text << w->width << "×" << w->height << " at " << w->x << "," << w->y;
    else
      text << "not in sway's tree";
  }
  *about = text.str();
  return true;
}

}  // namespace startup
