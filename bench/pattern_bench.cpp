// What one full redraw costs, beside the floor: writing every pixel of a surface of the same size
// once (BM_Baseline). Each drawing is timed in turn with a baseline write of a surface of its own,
// so that both find the caches as their own last pass left them, and the x_baseline counter,
// drawing time over baseline time, holds however busy the machine is.
//
//   chirarin_pattern_bench [--benchmark_repetitions=5] [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "pattern/pattern.h"

namespace {

using Clock = std::chrono::steady_clock;

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3840, 2160})->Args({7680, 4320});
  b->ArgNames({"W", "H"})->Unit(benchmark::kMicrosecond);
}

void Account(benchmark::State& state, const pattern::Surface& s) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(s.PixelCount() * sizeof(pattern::Pixel)));
}

// The floor: every pixel written once, as plainly as it can be said.
void WriteEveryPixel(pattern::Surface& s, pattern::Pixel p) {
  std::fill_n(s.Pixels().data(), s.PixelCount(), p);
  benchmark::DoNotOptimize(s.Pixels().data());
  benchmark::ClobberMemory();
}

void BM_Baseline(benchmark::State& state) {
  pattern::Surface s(static_cast<std::int32_t>(state.range(0)),
                     static_cast<std::int32_t>(state.range(1)));
  pattern::Pixel p = 0xFF000000;
  for (auto _ : state)
    WriteEveryPixel(s, p++);
  Account(state, s);
}
BENCHMARK(BM_Baseline)->Apply(Sizes)->UseRealTime();

// Times draw(canvas, W, H) alone, each time followed by a baseline write of a second surface.
template <typename Draw>
void Measure(benchmark::State& state, const Draw& draw) {
  const auto w = static_cast<std::int32_t>(state.range(0));
  const auto h = static_cast<std::int32_t>(state.range(1));
  pattern::Surface s(w, h);
  pattern::Surface floor(w, h);
  pattern::Canvas canvas(s);
  pattern::Pixel p = 0xFF000000;
  Clock::duration drawing{}, baseline{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    draw(canvas, w, h);
    benchmark::DoNotOptimize(s.Pixels().data());
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    WriteEveryPixel(floor, p++);
    const auto t2 = Clock::now();
    drawing += t1 - t0;
    baseline += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["x_baseline"] =
      std::chrono::duration<double>(drawing) / std::chrono::duration<double>(baseline);
  Account(state, s);
}

void BM_FillRect(benchmark::State& state) {
  pattern::Color c = 0;
  Measure(state, [&](pattern::Canvas& canvas, std::int32_t w, std::int32_t h) {
    canvas.SetBrushColor(c++);
    canvas.FillRect(0, 0, w, h);
  });
}
BENCHMARK(BM_FillRect)->Apply(Sizes)->UseManualTime();

template <pattern::Routine R>
void BM_Routine(benchmark::State& state) {
  Measure(state, R);
}
BENCHMARK(BM_Routine<pattern::DrawClossHatch>)
    ->Name("BM_ClossHatch")
    ->Apply(Sizes)
    ->UseManualTime();
BENCHMARK(BM_Routine<pattern::DrawGraduationHorzWhiteFirst>)
    ->Name("BM_GraduationHorzWhiteFirst")
    ->Apply(Sizes)
    ->UseManualTime();
BENCHMARK(BM_Routine<pattern::DrawGraduationHorzBlackFirst>)
    ->Name("BM_GraduationHorzBlackFirst")
    ->Apply(Sizes)
    ->UseManualTime();
BENCHMARK(BM_Routine<pattern::DrawGraduationVertWhiteFirst>)
    ->Name("BM_GraduationVertWhiteFirst")
    ->Apply(Sizes)
    ->UseManualTime();
BENCHMARK(BM_Routine<pattern::DrawGraduationVertBlackFirst>)
    ->Name("BM_GraduationVertBlackFirst")
    ->Apply(Sizes)
    ->UseManualTime();
BENCHMARK(BM_Routine<pattern::DrawApproximationWhite>)
    ->Name("BM_ApproximationWhite")
    ->Apply(Sizes)
    ->UseManualTime();
BENCHMARK(BM_Routine<pattern::DrawApproximationBlack>)
    ->Name("BM_ApproximationBlack")
    ->Apply(Sizes)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
