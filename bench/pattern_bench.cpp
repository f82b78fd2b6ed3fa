// What one full redraw costs, beside the floor: writing every pixel of the same surface once.
// Compare each routine's time with BM_Baseline at the same size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "pattern/pattern.h"

namespace {

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3840, 2160})->Args({7680, 4320});
  b->ArgNames({"W", "H"})->Unit(benchmark::kMicrosecond)->UseRealTime();
}

void Account(benchmark::State& state, const pattern::Surface& s) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(s.PixelCount() * sizeof(pattern::Pixel)));
}

void BM_Baseline(benchmark::State& state) {
  pattern::Surface s(static_cast<std::int32_t>(state.range(0)),
                     static_cast<std::int32_t>(state.range(1)));
  pattern::Pixel p = 0xFF000000;
  for (auto _ : state) {
    std::fill_n(s.Pixels().data(), s.PixelCount(), p++);
    benchmark::DoNotOptimize(s.Pixels().data());
    benchmark::ClobberMemory();
  }
  Account(state, s);
}
BENCHMARK(BM_Baseline)->Apply(Sizes);

void BM_FillRect(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0));
  const auto h = static_cast<std::int32_t>(state.range(1));
  pattern::Surface s(w, h);
  pattern::Canvas canvas(s);
  pattern::Color c = 0;
  for (auto _ : state) {
    canvas.SetBrushColor(c++);
    canvas.FillRect(0, 0, w, h);
    benchmark::DoNotOptimize(s.Pixels().data());
    benchmark::ClobberMemory();
  }
  Account(state, s);
}
BENCHMARK(BM_FillRect)->Apply(Sizes);

template <pattern::Routine R>
void BM_Routine(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0));
  const auto h = static_cast<std::int32_t>(state.range(1));
  pattern::Surface s(w, h);
  pattern::Canvas canvas(s);
  for (auto _ : state) {
    R(canvas, w, h);
    benchmark::DoNotOptimize(s.Pixels().data());
    benchmark::ClobberMemory();
  }
  Account(state, s);
}
BENCHMARK(BM_Routine<pattern::DrawClossHatch>)->Name("BM_ClossHatch")->Apply(Sizes);
BENCHMARK(BM_Routine<pattern::DrawGraduationHorzWhiteFirst>)
    ->Name("BM_GraduationHorzWhiteFirst")
    ->Apply(Sizes);
BENCHMARK(BM_Routine<pattern::DrawGraduationHorzBlackFirst>)
    ->Name("BM_GraduationHorzBlackFirst")
    ->Apply(Sizes);
BENCHMARK(BM_Routine<pattern::DrawGraduationVertWhiteFirst>)
    ->Name("BM_GraduationVertWhiteFirst")
    ->Apply(Sizes);
BENCHMARK(BM_Routine<pattern::DrawGraduationVertBlackFirst>)
    ->Name("BM_GraduationVertBlackFirst")
    ->Apply(Sizes);
BENCHMARK(BM_Routine<pattern::DrawApproximationWhite>)->Name("BM_ApproximationWhite")->Apply(Sizes);
BENCHMARK(BM_Routine<pattern::DrawApproximationBlack>)->Name("BM_ApproximationBlack")->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
