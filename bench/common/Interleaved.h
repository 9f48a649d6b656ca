// Helpers for a Google Benchmark executable that compares its benchmarks with each other: runs the
// repetitions interleaved (unless the command line says otherwise) and keeps the real time of every
// repetition, by benchmark function, for the closing summary.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench {

// benchmark::Initialize with `repetitions` interleaved repetitions added when the command line names
// neither.
inline void InitializeInterleaved(int argc, char** argv, int repetitions) {
  static std::vector<char*> args;
  static std::string reps, interleave = "--benchmark_enable_random_interleaving=true";
  reps = "--benchmark_repetitions=" + std::to_string(repetitions);
  args.assign(argv, argv + argc);
  bool givenReps = false, givenInterleave = false;
  for (int i = 1; i < argc; ++i) {
    givenReps = givenReps || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    givenInterleave = givenInterleave || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
  }
  if (!givenReps) args.push_back(reps.data());
  if (!givenInterleave) args.push_back(interleave.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
}

// Prints as the console reporter does and keeps the real time per iteration of every repetition (in
// the benchmark's time unit), by function name.
class RepetitionCollector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      times[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
    }
  }
  std::map<std::string, std::vector<double>> times;
};

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace bench
