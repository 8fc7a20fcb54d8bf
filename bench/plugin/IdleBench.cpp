// What resting instances of the built VST2 module cost the host's process, loaded as a host
// loads it: N instances opened, resumed and given 20 blocks, then left alone (no editor, no host
// call) for an idle period.
//
// Counters: idle_cpu_pct, the process's CPU time over the idle period in percent of one core;
// threads, the process's threads during it. TO_VST2_PLUGIN names another build of the module to
// measure instead (an older one, say).
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "Vst2TestHost.h"
#include "ProcessThreads.h"

namespace {

constexpr int kBlocks = 20, kFrames = 512;
constexpr auto kIdle = std::chrono::seconds(5);

double ProcessCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

using processthreads::ThreadsOfThisProcess;

testhost::Module& Vst2Module() {
  static testhost::Module module(std::getenv("TO_VST2_PLUGIN") ? std::getenv("TO_VST2_PLUGIN") : TO_VST2_PLUGIN_PATH);
  return module;
}

void BM_RestingInstances(benchmark::State& state) {
  testhost::Module& module = Vst2Module();
  if (!module.Loaded()) {
    state.SkipWithError(module.Error().c_str());
    return;
  }
  const int n = static_cast<int>(state.range(0));
  std::vector<std::vector<float>> in(4, std::vector<float>(kFrames)), out(2, std::vector<float>(kFrames));
  for (auto _ : state) {
    std::vector<std::unique_ptr<testhost::Effect>> plugs;
    for (int i = 0; i < n; ++i) {
      plugs.push_back(std::make_unique<testhost::Effect>(module.Entry()));
      plugs.back()->Start(48000.0, kFrames);
      for (int b = 0; b < kBlocks; ++b) plugs.back()->Process(in, out, kFrames);
    }
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kIdle);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["idle_cpu_pct"] = 100.0 * (ProcessCpuSeconds() - cpuBefore) / wall;
    state.counters["threads"] = ThreadsOfThisProcess();
  }
}
BENCHMARK(BM_RestingInstances)->Arg(1)->Arg(32)->Arg(128)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
