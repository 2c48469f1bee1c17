// The scoreboard's table and the benchmarks agree: every benchmark a row names
// is registered by its executable, and every variant a benchmark registers has
// a row, so that a benchmark added without one fails here, long before a
// benchmark run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "bench/BenchmarkSources.h"

namespace {

// Root of the source tree, from the KAVEL_SOURCE_DIR macro; the table, each benchmark source and
// every include lookup are resolved under it.
const std::filesystem::path kRoot = KAVEL_SOURCE_DIR;

// One non-comment line of bench/scoreboard.tsv: its 1-based line number in the file, kept for
// failure traces, and its tab-separated fields in order.
struct Row {
  int line = 0;
  std::vector<std::string> columns;
};

// Empty lines and lines starting with '#' are skipped, but the counter still advances for them, so
// each Row's number matches the file. getline yields no trailing empty field: "a\tb\t" gives two
// columns, while "a\t\tb" gives three with an empty middle one.
std::vector<Row> TableRows() {
  std::vector<Row> rows;
  std::istringstream table(ReadTextFile(kRoot / "bench" / "scoreboard.tsv"));
  std::string line;
  for (int number = 1; std::getline(table, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    Row row{number, {}};
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) row.columns.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

// Parses bench/<executable>.cpp. Includes are looked up in the file's own folder first, then under
// the project root.
BenchmarkSource Registered(const std::string& executable) {
  const std::filesystem::path source = kRoot / "bench" / (executable + ".cpp");
  return ReadBenchmarkSource(ReadTextFile(source), kRoot, source.parent_path());
}

TEST(ScoreboardTable, EveryRowNamesRegisteredBenchmarksAndAGoal) {
  std::vector<Row> rows = TableRows();
  ASSERT_FALSE(rows.empty());
  // Caches each executable's names so a source named by several rows is parsed only once; a set is
  // enough because only membership is checked.
  std::map<std::string, std::set<std::string>> registered;
  for (const Row& row : rows) {
    SCOPED_TRACE("scoreboard.tsv line " + std::to_string(row.line));
    // The columns are executable, workload, ours (index 2), anchor (index 3), goal (index 4) and
    // an optional "wall". ASSERT ends the whole test at the first short row, because the code
    // below reads up to columns[4].
    ASSERT_GE(row.columns.size(), 5u) << "a row has five tab-separated columns: executable, workload, ours, "
                                         "anchor, goal (and \"wall\" as a sixth)";
    EXPECT_LE(row.columns.size(), 6u);
    if (row.columns.size() == 6) {
      EXPECT_EQ(row.columns[5], "wall");
    }
    const std::string& executable = row.columns[0];
    // A row naming a missing source fails and is skipped, so Registered never reads a file that is
    // not there.
    if (!std::filesystem::is_regular_file(kRoot / "bench" / (executable + ".cpp"))) {
      ADD_FAILURE() << "no benchmark executable " << executable;
      continue;
    }
    if (!registered.count(executable)) {
      BenchmarkSource source = Registered(executable);
      registered[executable] = {source.names.begin(), source.names.end()};
    }
    const std::set<std::string>& names = registered[executable];
    EXPECT_TRUE(names.count(row.columns[2])) << executable << " registers no benchmark " << row.columns[2];
    // "-" marks a row without an anchor; only a real name has to be registered.
    if (row.columns[3] != "-") {
      EXPECT_TRUE(names.count(row.columns[3])) << executable << " registers no benchmark " << row.columns[3];
    }
    const std::string& goal = row.columns[4];
    // A goal other than "-" must parse wholly as a positive number. For "1.5x", stod stops at 'x',
    // so used is 3 against a length of 4 and the row fails. If stod throws, ratio and used stay 0,
    // so the later checks fail as well. A goal also requires an anchor.
    if (goal != "-") {
      size_t used = 0;
      double ratio = 0;
      EXPECT_NO_THROW(ratio = std::stod(goal, &used));
      EXPECT_EQ(used, goal.size()) << "goal " << goal;
      EXPECT_GT(ratio, 0.0) << "goal " << goal;
      EXPECT_NE(row.columns[3], "-") << "a goal needs an anchor";
    }
  }
}

// The reverse check. Per executable, it gathers every name in the ours and anchor columns. Rows
// shorter than five are skipped here because the other test already reports them.
TEST(ScoreboardTable, EveryRegisteredVariantHasARow) {
  std::map<std::string, std::set<std::string>> onTheBoard;
  for (const Row& row : TableRows()) {
    if (row.columns.size() < 5) continue;
    onTheBoard[row.columns[0]].insert(row.columns[2]);
    onTheBoard[row.columns[0]].insert(row.columns[3]);
  }
  int executables = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kRoot / "bench")) {
    const std::string file = entry.path().filename().string();
    // 10 is the length of "_bench.cpp". Shorter names are rejected before substr is called, since
    // a start past the end would make it throw.
    if (file.size() < 10 || file.substr(file.size() - 10) != "_bench.cpp") continue;
    ++executables;
    // stem drops ".cpp", which leaves the form the table's first column uses, e.g. "foo_bench".
    const std::string executable = entry.path().stem().string();
    SCOPED_TRACE(file);
    BenchmarkSource source = Registered(executable);
    // Each unreadable registration is a separate failure, so a benchmark registered in a form the
    // reader does not know cannot pass unnoticed.
    for (const std::string& problem : source.problems) ADD_FAILURE() << "unreadable registration: " << problem;
    EXPECT_FALSE(source.names.empty()) << "no benchmark registered";
    // operator[] creates an empty set for an executable with no rows, so every name it registers
    // fails.
    for (const std::string& name : source.names)
      EXPECT_TRUE(onTheBoard[executable].count(name)) << "no row of bench/scoreboard.tsv names " << executable << " "
                                                      << name;
  }
  // Without this, an empty or wrong folder would let the loop pass without checking anything.
  EXPECT_GT(executables, 0);
}

// The reader on the forms the benchmarks use, so that a name it got wrong
// cannot make both checks above agree with a wrong table.
TEST(BenchmarkSources, ReadsEachRegistrationForm) {
  const std::string source = R"(
enum Kind { CUBE, BALL, SPHERE };
constexpr int kLarge = 7;
// BENCHMARK(Commented);
BENCHMARK(Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(RealTime)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(Captured, wide, false)->Unit(benchmark::kMillisecond);
BENCHMARK(Args)->Arg(0)->Arg(kLarge);
BENCHMARK(Named)->ArgName("kind")->DenseRange(CUBE, SPHERE);
BENCHMARK(Product)->ArgsProduct({{0, 1}, {2, 3}});
BENCHMARK(Pairs)->ArgNames({"a", "b"})->Args({1, 2});
#define PAIR(Name)                      \
  BENCHMARK(BM_##Name##_Ours)->Unit(1); \
  BENCHMARK(BM_##Name##_Theirs);
#define TRIPLE(Name, f) PAIR(Name) BENCHMARK(BM_##Name##_Third);
TRIPLE(Fib, "fib")
BENCHMARK_MAIN();
)";
  BenchmarkSource read = ReadBenchmarkSource(source, kRoot, kRoot / "bench");
  // The streamed message is evaluated only when the expectation fails, so front() is called only
  // on a non-empty list.
  EXPECT_TRUE(read.problems.empty()) << read.problems.front();
  // Derivation: the commented-out line and BENCHMARK_MAIN register nothing. Unit, UseRealTime and
  // Iterations add nothing to a name. kLarge resolves to 7. DenseRange(CUBE, SPHERE) gives 0..2
  // under the "kind" label. ArgsProduct varies the last list fastest. TRIPLE(Fib) expands to
  // PAIR's two benchmarks, then its own, in that textual order.
  const std::vector<std::string> expected{
      "Plain",         "RealTime",       "Captured/wide",   "Args/0",        "Args/7",        "Named/kind:0",
      "Named/kind:1",  "Named/kind:2",   "Product/0/2",     "Product/0/3",   "Product/1/2",   "Product/1/3",
      "Pairs/a:1/b:2", "BM_Fib_Ours",    "BM_Fib_Theirs",   "BM_Fib_Third"};
  EXPECT_EQ(read.names, expected);
}

// Each unsupported form must produce at least one problem: Range, a constant found nowhere,
// runtime RegisterBenchmark, and BENCHMARK_TEMPLATE.
TEST(BenchmarkSources, NamesWhatItCannotRead) {
  const std::vector<std::string> unreadable{
      "BENCHMARK(Ranged)->Range(8, 64);",
      "BENCHMARK(Unknown)->Arg(kNowhere);",
      "benchmark::RegisterBenchmark(\"Dynamic\", &Run);",
      "BENCHMARK_TEMPLATE(Templated, int);",
  };
  for (const std::string& source : unreadable) {
    SCOPED_TRACE(source);
    EXPECT_FALSE(ReadBenchmarkSource(source, kRoot, kRoot / "bench").problems.empty());
  }
}

}  // namespace
