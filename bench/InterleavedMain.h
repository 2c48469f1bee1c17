#pragma once
// The main of a benchmark executable whose pairs differ by less than the machine's
// noise: each benchmark runs five times, the repetitions of all of them in a random
// interleaving, and only their mean, median and spread are reported, so that a slow
// minute of a shared machine falls on both sides of a pair instead of on one. The
// scoreboard reads the median. Flags given on the command line come after these
// and win.
//   int main(int argc, char** argv) { return RunInterleaved(argc, argv); }
#include <benchmark/benchmark.h>

#include <vector>

inline int RunInterleaved(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> arguments{argv[0], repetitions, interleaving, aggregatesOnly};
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
