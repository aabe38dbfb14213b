#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// A benchmark "X" is compared with "X_Baseline" from the same run (with the same arguments), by
// wall time and by the CPU time of the thread that ran it. Where the baseline waits on the server,
// wall time is mostly the server's; the CPU ratio shows what our own code costs beside the
// baseline's. Over repetitions
// (--benchmark_repetitions) the fastest run of each counts: on a shared machine the slower ones
// mostly measure the neighbours.
class BaselineReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
        const Times time{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        benchmark::BenchmarkName name = run.run_name;
        name.repetitions.clear();
        const auto [at, first] = times_.try_emplace(name.str(), time);
        if (!first)
          at->second = {std::min(at->second.wall, time.wall), std::min(at->second.cpu, time.cpu)};
        name.function_name += "_Baseline";
        baselineNames_.try_emplace(at->first, name.str());
      }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, time] : times_) {
      const auto baseline = times_.find(baselineNames_.at(name));
      if (baseline == times_.end() || baseline->second.wall <= 0 || baseline->second.cpu <= 0)
        continue;
      std::printf("ratio %-40s wall %6.2fx  cpu %6.2fx its baseline\n", name.c_str(),
                  time.wall / baseline->second.wall, time.cpu / baseline->second.cpu);
    }
  }

 private:
  struct Times {
    double wall = 0, cpu = 0;
  };
  std::map<std::string, Times> times_;
  std::map<std::string, std::string> baselineNames_;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  BaselineReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
