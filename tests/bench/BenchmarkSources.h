#pragma once
// Reads which benchmarks a benchmark source registers, without building it: the
// names Google Benchmark would list for it ("Name", "Name/label",
// "Name/arg:3", "Name/0/1"), its run settings ("/real_time", "/iterations:2")
// left out as the scoreboard leaves them out. Understands the forms the
// benchmarks use: BENCHMARK(...) and BENCHMARK_CAPTURE(...), directly or from a
// macro of the same file, with Arg, Args, ArgsProduct, DenseRange, ArgName,
// ArgNames and Name; an argument may be a number or a constant of the file or
// of a project header it includes. Anything else is reported as unreadable, so
// a benchmark registered another way fails the check instead of slipping past.
#include <filesystem>
#include <string>
#include <vector>

struct BenchmarkSource {
  std::vector<std::string> names;     // every registered variant, in order
  std::vector<std::string> problems;  // registrations that could not be read
};

// `text` is the source; `projectRoot` is where its "..." includes are looked up
// for constants (and its own folder first).
BenchmarkSource ReadBenchmarkSource(const std::string& text, const std::filesystem::path& projectRoot,
                                    const std::filesystem::path& ownFolder);

// Reads a whole file.
std::string ReadTextFile(const std::filesystem::path& path);
