// The real program under load, on a real X server with a window manager: the gradation opened from
// the launcher, then 2,000 real pointer presses. Most come in bursts a few milliseconds apart, all
// within 300 ms of the last accepted left press, and must be refused; the others come well after
// it and must step the gradation on. After every accepted press and at the end the whole screen
// must be the variant those presses lead to; the program's memory must not grow by more than one
// surface; after a right press the launcher must still answer.
//
// Which presses are accepted is certain from the timing alone: an accepted press is sent only
// kPause after its predecessor's result was on the screen (so after the time that press recorded),
// and the burst behind it ends kBurstEnd after it was sent, far inside the 300 ms.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "harness.h"
#include "launcher_screens.h"
#include "pattern/types.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using e2e::Point;

const std::string kProgram = CHIRARIN_PROGRAM;
const char* const kLauncherTitle = "ちらりん";
const char* const kDispAreaTitle = "表示領域として使われます";
constexpr int kWidth = 1024, kHeight = 768;

constexpr int kPresses = 2000;
constexpr auto kPause = 350ms;       // from the previous accepted press on screen to the next one
constexpr auto kBurstEnd = 150ms;    // from an accepted press to the last press of its burst
constexpr auto kBurstSpacing = 5ms;  // from one burst press to the next
constexpr auto kHold = 2ms;          // how long each burst press holds the button
constexpr int kMiddleEvery = 7;      // every seventh burst press is a middle one, refused alike
constexpr long long kMarginBytes = 1 << 20;

// Built with AddressSanitizer, as the program under test then is too.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// The gradation cycle of left presses.
pattern::TPatternType Next(pattern::TPatternType v) {
  return v == 10 ? 7 : v + 1;
}

// The middle of a launcher button in the client area.
constexpr Point kCrossHatchButton{e2e::kClossHatch.x, e2e::kClossHatch.y};
constexpr Point kGraduationButton{e2e::kGraduation.x, e2e::kGraduation.y};

TEST(Load, TwoThousandPressesOnTheGradation) {
  e2e::XServerOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.window_manager = e2e::WindowManager::kOpenbox;
  std::string error;
  auto x = e2e::XServer::Start(options, &error);
  ASSERT_TRUE(x) << error;
  // Under AddressSanitizer: freed memory would wait in its quarantine and count as grown, and the
  // slow unwinder on every allocation would make each refused press (its alert sound included)
  // take longer than the bursts leave, so that presses queue up beyond the 300 ms. The program is
  // ended by a signal, so no leak check would use the long stacks anyway.
  auto appended = [](const char* name, const char* options) {
    const char* given = std::getenv(name);
    return std::string(name) + "=" + (given ? given : "") + options;
  };
  e2e::Process program =
      x->Launch({kProgram}, {appended("ASAN_OPTIONS", ":quarantine_size_mb=0"),
                             appended("LSAN_OPTIONS", ":fast_unwind_on_malloc=1")});
  const e2e::Window launcher = x->WaitForWindow(kLauncherTitle, 15s);
  ASSERT_NE(launcher, 0u) << program.Output();
  // The launcher is placed once more when its frame comes: wait until it stays put.
  x->SettledOrigin(launcher);
  auto pressButton = [&](Point button) {
    const Point o = x->ClientOrigin(launcher);
    x->Press(e2e::kLeft, o.x + button.x, o.y + button.y, 80ms);
  };

  std::array<e2e::Image, 11> pictures;
  for (pattern::TPatternType v : {1, 7, 8, 9, 10})
    pictures[v] = e2e::Rendered(v, kWidth, kHeight);
  auto Describe = [&](const e2e::Image& screen) {
    for (pattern::TPatternType v : {7, 8, 9, 10})
      if (screen == pictures[v]) return "gradation " + std::to_string(v);
    return std::string("no gradation");
  };

  const auto started = Clock::now();
  pressButton(kGraduationButton);
  pattern::TPatternType variant = 7;
  long long bad = 0;
  ASSERT_TRUE(x->WaitForScreen(pictures[variant], 10s, &bad))
      << bad << " pixels differ from the first gradation\n"
      << program.Output();
  auto seen = Clock::now();
  const long long firstRss = e2e::ProcStatusBytes(program.pid(), "VmRSS");
  ASSERT_GT(firstRss, 0);

  // For each variant a pixel where it differs from the one before it: watched between the presses
  // of a burst, it tells when the accepted press is on the screen (its time recorded before that).
  std::array<Point, 11> probe;
  for (pattern::TPatternType v : {7, 8, 9, 10}) {
    const e2e::Image& before = pictures[v == 7 ? 10 : v - 1];
    std::size_t i = 0;
    while (i < before.pixels.size() && before.pixels[i] == pictures[v].pixels[i])
      ++i;
    ASSERT_LT(i, before.pixels.size());
    probe[v] = {static_cast<int>(i % kWidth), static_cast<int>(i / kWidth)};
  }
  auto onScreen = [&](pattern::TPatternType v) {
    return x->GrabPixel(probe[v].x, probe[v].y) == pictures[v].At(probe[v].x, probe[v].y);
  };

  const Point centre{kWidth / 2, kHeight / 3};
  int sent = 0, accepted = 0, middles = 0;
  long long halfwayRss = -1;  // once the first half of the presses went out, for the report
  while (sent < kPresses) {
    if (halfwayRss < 0 && sent >= kPresses / 2)
      halfwayRss = e2e::ProcStatusBytes(program.pid(), "VmRSS");
    std::this_thread::sleep_until(seen + kPause);
    // Nothing changed since the last accepted press came on the screen.
    const e2e::Image screen = x->GrabScreen();
    ASSERT_EQ(e2e::Mismatches(screen, pictures[variant]), 0)
        << "a press within 300 ms of an accepted one changed the screen to " << Describe(screen)
        << "; " << sent << " presses sent, " << accepted << " accepted, program "
        << (program.Running() ? "running" : "ended") << "\n"
        << program.Output();

    const auto acceptedAt = Clock::now();
    x->Press(e2e::kLeft, centre.x, centre.y, kHold);
    ++sent;
    ++accepted;
    variant = Next(variant);
    // The burst: its first presses wait behind the redraw, the others come after it.
    bool shown = false;
    for (auto at = acceptedAt + kBurstSpacing; sent < kPresses && at <= acceptedAt + kBurstEnd;
         at += kBurstSpacing) {
      if (!shown && onScreen(variant)) {
        shown = true;
        seen = Clock::now();
      }
      std::this_thread::sleep_until(at);
      if (Clock::now() > acceptedAt + kBurstEnd) break;  // overslept: no certainty left
      const bool middle = (sent + 1) % kMiddleEvery == 0;
      x->Press(middle ? e2e::kMiddle : e2e::kLeft, centre.x, centre.y, kHold);
      ++sent;
      middles += middle;
    }
    if (!shown) {
      ASSERT_TRUE(e2e::WaitFor([&] { return onScreen(variant); }, 5s))
          << "accepted press " << accepted << " never showed gradation " << variant;
      seen = Clock::now();
    }
    ASSERT_TRUE(x->WaitForScreen(pictures[variant], 5s, &bad))
        << "accepted press " << accepted << " (press " << sent << "): " << bad
        << " pixels differ from gradation " << variant;
  }
  ASSERT_TRUE(program.Running()) << program.Output();

  // The whole screen is the variant that the accepted presses lead to: from 7, one step each.
  std::this_thread::sleep_for(100ms);
  const pattern::TPatternType expected = 7 + accepted % 4;
  EXPECT_EQ(e2e::Mismatches(x->GrabScreen(), pictures[expected]), 0)
      << "the screen is not gradation " << expected;
  const long long lastRss = e2e::ProcStatusBytes(program.pid(), "VmRSS");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  std::printf(
      "%d presses (%d middle) in %lld ms, %d accepted; VmRSS %lld → %lld (halfway) → %lld bytes\n",
      sent, middles, static_cast<long long>(took.count()), accepted, firstRss, halfwayRss, lastRss);
  if (!kAddressSanitizer) {
    EXPECT_LE(lastRss - firstRss, 4LL * kWidth * kHeight + kMarginBytes)
        << "memory grew from " << firstRss << " to " << lastRss << " bytes";
  } else {
    // AddressSanitizer's own records (shadow pages, one stack per allocation site) grow with the
    // run and are no part of the program's memory.
    std::printf("memory not judged under AddressSanitizer\n");
  }

  // A right press closes the pattern; the launcher answers its next button.
  x->Press(e2e::kRight, centre.x, centre.y, 80ms);
  EXPECT_TRUE(e2e::WaitFor([&] { return !x->FindWindowByName(kDispAreaTitle); }, 5s))
      << "the display area is still in view";
  pressButton(kCrossHatchButton);
  EXPECT_TRUE(x->WaitForScreen(pictures[1], 10s, &bad))
      << bad << " pixels differ from the cross-hatch\n"
      << program.Output();
  EXPECT_TRUE(program.Running()) << program.Output();
}

}  // namespace
