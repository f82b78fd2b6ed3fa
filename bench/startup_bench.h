// What the start-up benchmark's runs on X11 and on Wayland share: the figures of one run, the
// programs measured, their medians.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace startup {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
// How long a window is watched after its first frame: its last change within it is when it
// settled.
constexpr auto kWatchAfterFirstFrame = std::chrono::milliseconds(500);
// How long a program has to show its first frame.
constexpr auto kGiveUp = std::chrono::seconds(20);

struct Sample {
  double mapped_ms = 0;       // process start to its window mapped (X11 only)
  double first_frame_ms = 0;  // to the first frame that shows the window
  double complete_ms = 0;     // to the first frame that shows what it settled on
  double settled_ms = 0;      // to the last change inside it within the watch
  long peak_kib = 0;          // peak resident set size
};

// A program measured: its name in the tables, its command line, the environment entries it runs
// with on top of the benchmark's own, its window's title, and the samples of its runs.
struct Subject {
  const char* label;
  std::vector<std::string> argv, env;
  std::string title;
  std::vector<Sample> samples;
};

template <class T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The median of one field over a subject's samples.
template <class Field>
double MedianOf(const Subject& s, Field Sample::*field) {
  std::vector<double> v;
  for (const Sample& sample : s.samples)
    v.push_back(static_cast<double>(sample.*field));
  return Median(v);
}

// On a headless sway of its own with one output of width × height, each subject natively on
// Wayland, in turns, `runs` times after a round that only warms the caches; the samples go to
// the subjects, and *about tells how the frames were read (their resolution) and where the
// windows were. False, with the reason in *error, when sway cannot be started or read, or a
// program shows no window in time.
bool MeasureOnWayland(std::vector<Subject>& subjects, int runs, int width, int height,
                      std::string* about, std::string* error);

}  // namespace startup
