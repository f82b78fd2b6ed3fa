// End-to-end harness for Wayland: a headless sway of its own per test with the outputs the test
// asks for, the program under test started on it natively or through XWayland, real pointer
// input through sway's seat, and each output read back 1:1 in its device pixels.
//
//   e2e::SwayOptions options;
//   options.outputs = {{1920, 1080, 2, 0, 0}};
//   auto sway = e2e::Sway::Start(options);
//   e2e::Process app = sway->Launch({path}, e2e::Platform::kWayland);
//   EXPECT_EQ(e2e::Mismatches(sway->GrabOutput(0), expected), 0);
//   sway->Press(e2e::kLeft, 480, 270);
//
// sway refuses to run as root: a test run as root runs it as nobody, with a runtime directory that
// nobody owns, and the programs under test and swaymsg stay the test's own. The harness keeps a
// Wayland connection of its own for the session's life: its headless seat has no pointer until a
// client makes one, so the connection holds a virtual pointer, and it reads the outputs through
// wlroots' screencopy protocol. Everything started is stopped by the destructor.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture.h"
#include "process.h"

namespace e2e {

// A headless output: its mode in device pixels, its scale (whole or not) and its place in the
// layout (in logical pixels, as sway's configuration takes it).
struct WaylandOutput {
  int width = 1920;
  int height = 1080;
  double scale = 1;
  int x = 0;
  int y = 0;
};

struct SwayOptions {
  std::vector<WaylandOutput> outputs{WaylandOutput{}};
  bool xwayland = false;  // an X server inside the session, for Platform::kXWayland
};

// How a program is started on the session: as a Wayland client, or forced onto X11 (XWayland).
enum class Platform { kWayland, kXWayland };

// A rectangle in the layout's logical pixels.
struct LayoutRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class Sway {
 public:
  // Starts sway with the outputs HEADLESS-1 … in the order given, waits until it runs its
  // configuration (and XWayland takes clients), and gives its seat a pointer; nullptr on failure,
  // with the reason in *error.
  static std::unique_ptr<Sway> Start(const SwayOptions& options, std::string* error = nullptr);
  ~Sway();
  Sway(const Sway&) = delete;
  Sway& operator=(const Sway&) = delete;

  const WaylandOutput& output(std::size_t i) const { return options_.outputs.at(i); }
  static std::string OutputName(std::size_t i);

  // Starts argv on the session with a UTF-8 locale, a private runtime directory and extra
  // "NAME=value" entries on top of the test's own environment.
  Process Launch(const std::vector<std::string>& argv, Platform platform,
                 const std::vector<std::string>& env = {});

  // Runs a sway command (e.g. "focus output HEADLESS-2"); true when sway carried it out.
  bool Command(const std::string& command);
  // The content area of the visible window titled title, if there is one.
  std::optional<LayoutRect> WindowRect(const std::string& title);

  // Moves the pointer to (x, y) of the layout.
  void MovePointer(int x, int y);
  // Moves the pointer to (x, y) of the layout, presses button, holds it and releases it.
  void Press(unsigned button, int x, int y, std::chrono::milliseconds hold = 20ms);

  // Output i as the compositor composed it: its mode's size, pixel for pixel; empty if it cannot
  // be read, with the reason in *error.
  Image GrabOutput(std::size_t i, std::string* error = nullptr);

 private:
  Sway() = default;
  // Runs argv against the session to its end; its output when it exits with 0.
  std::optional<std::string> Run(const std::vector<std::string>& argv);

  SwayOptions options_;
  TempDir dir_;
  std::string runtime_dir_;  // sway's: its Wayland socket, its IPC socket
  std::string wayland_socket_;
  std::string ipc_socket_;
  std::string x_display_;
  Process sway_;
  class Client;
  std::unique_ptr<Client> client_;
};

}  // namespace e2e
