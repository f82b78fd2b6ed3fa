// End-to-end harness for gnome-shell run headless on a virtual monitor, with mutter's fractional
// layout (scale-monitor-framebuffer) on: the monitor has its mode in device pixels and any scale
// that mutter offers for it, 1.25, 1.5, 1.75 and 2 among them.
//
//   e2e::HeadlessOptions options;
//   options.scale = 1.5;
//   auto shell = e2e::GnomeHeadless::Start(options);
//   e2e::Process app = shell->Launch({path});
//   shell->Press(e2e::kLeft);
//   const e2e::Image output = shell->GrabOutput();
//
// Nothing stands between the output and the test: no X server shows it, so the test reads it
// through gnome-shell's own screenshot, in the monitor's device pixels, and presses through a
// remote-desktop session of mutter's, over the session bus. A test run as root runs the shell and
// its two buses (session and system) as nobody; the session bus lets the test's user in too.
// Everything started is stopped by the destructor.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture.h"
#include "process.h"

namespace e2e {

struct HeadlessOptions {
  int width = 1920;  // the virtual monitor's mode, in device pixels
  int height = 1080;
  // One of the scales mutter lists for the mode, to within 1e-4 (1.7391 stands for
  // 1.7391303777694702); taken as mutter lists it.
  double scale = 1;
};

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GVariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using BusConnection = std::unique_ptr<GDBusConnection, GObjectUnref>;
using VariantRef = std::unique_ptr<GVariant, GVariantUnref>;
using ErrorRef = std::unique_ptr<GError, GErrorFree>;

class GnomeHeadless {
 public:
  // Starts the buses and the shell, sets the monitor's scale, closes the overview and waits until
  // the output has stopped changing. nullptr on failure, with the reason in *error.
  static std::unique_ptr<GnomeHeadless> Start(const HeadlessOptions& options,
                                              std::string* error = nullptr);
  ~GnomeHeadless();
  GnomeHeadless(const GnomeHeadless&) = delete;
  GnomeHeadless& operator=(const GnomeHeadless&) = delete;

  const HeadlessOptions& options() const { return options_; }
  // The scale as mutter took it.
  double scale() const { return scale_; }
  // The shell's log so far.
  std::string Log() const { return shell_.Output(); }

  // Starts argv as a Wayland client of the shell, with a UTF-8 locale, a private runtime
  // directory, no X display and extra "NAME=value" entries on top of the test's own environment.
  Process Launch(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

  // Presses and releases a pointer button (kLeft …) where the pointer is; false when the
  // compositor did not take it.
  bool Press(unsigned button);

  // The output in its device pixels; empty if it cannot be read.
  Image GrabOutput();

 private:
  GnomeHeadless() = default;
  // Moves the pointer a step and back: the surface under it is given the pointer only as it
  // moves.
  bool Nudge();
  Process StartInSession(std::vector<std::string> argv, const std::string& log);
  // The method's reply, or nothing with the reason in *error.
  std::optional<VariantRef> Call(const char* destination, const char* path, const char* interface,
                                 const char* method, GVariant* parameters, const char* reply_type,
                                 std::string* error = nullptr);

  HeadlessOptions options_;
  double scale_ = 1;
  TempDir dir_;
  std::vector<std::string> as_user_;  // setpriv … when the test runs as root
  std::vector<std::string> session_env_;
  std::string runtime_;         // the shell's runtime directory, which its user may write
  std::string wayland_socket_;  // its full path
  Process system_bus_;
  Process session_bus_;
  Process shell_;
  BusConnection bus_;
  std::string remote_session_;  // mutter's remote-desktop session, for the presses
};

}  // namespace e2e
