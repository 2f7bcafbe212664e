// Workbook reading speed on the generated bench files (gen_data.py --only xlsx xls_ods, in
// VEXMAR_BENCH_DIR, default /tmp/vexbench): the probe and a full read (the first sheet loaded
// into a table, as a merge loads it: every cell to text) of each file that exists.
//   workbook_read_bench                     Google Benchmark runs
//   workbook_read_bench --once FILE         one full read, its seconds on standard output
//                                           (for measuring peak memory from outside)
//   workbook_read_bench --steps FILE [N]    the steps of a full read timed apart: the
//                                           sheet read with N threads (default: all cores),
//                                           then its range turned into table columns
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "merge/load/load.h"
#include "merge/load/workbook_table.h"
#include "parse/probe/probe.h"
#include "parse/workbooks/workbook.h"

namespace {

using namespace vexmar::parse;

size_t full_read(const std::string& path) {
  vexmar::merge::FileConfig config;
  config.path = path;
  auto table = vexmar::merge::load_file_table(config);
  if (!table) {
    std::fprintf(stderr, "%s\n", table.error().c_str());
    std::exit(1);
  }
  return table->height() + 1;
}

void register_file(const std::string& dir, const std::string& name, const std::string& format) {
  std::string path = dir + "/" + name;
  if (!std::filesystem::exists(path)) return;
  benchmark::RegisterBenchmark(("probe/" + name).c_str(), [path, format](benchmark::State& state) {
    for (auto _ : state) {
      auto meta = probe_workbook(path, format);
      if (!meta) state.SkipWithError(meta.error().c_str());
      benchmark::DoNotOptimize(meta);
    }
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("full_read/" + name).c_str(), [path](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(full_read(path));
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--once") {
    auto start = std::chrono::steady_clock::now();
    size_t rows = full_read(argv[2]);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f s, %zu rows\n", seconds, rows);
    return 0;
  }
  if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--steps") {
    auto start = std::chrono::steady_clock::now();
    auto seconds_since = [&start] {
      auto now = std::chrono::steady_clock::now();
      double seconds = std::chrono::duration<double>(now - start).count();
      start = now;
      return seconds;
    };
    auto workbook = open_workbook(argv[2]);
    if (!workbook) return std::fprintf(stderr, "%s\n", workbook.error().c_str()), 1;
    if (argc == 4) (*workbook)->set_read_threads(std::strtoul(argv[3], nullptr, 10));
    double opened = seconds_since();
    auto range = (*workbook)->read_sheet((*workbook)->sheet_names().front());
    if (!range) return std::fprintf(stderr, "%s\n", range.error().c_str()), 1;
    double read = seconds_since();
    auto columns = vexmar::merge::columns_from_range(*range, 0, false, vexmar::worker_count());
    double turned = seconds_since();
    std::printf("open %.3f s, read %.3f s (%zu values), to columns %.3f s (%zu rows)\n", opened, read,
                range->value_count(), turned, columns.height);
    return 0;
  }
  const char* env = std::getenv("VEXMAR_BENCH_DIR");
  std::string dir = env ? env : "/tmp/vexbench";
  for (const char* name : {"xlsx_1k.xlsx", "xlsx_10k.xlsx", "xlsx_200k.xlsx"})
    register_file(dir, name, "xlsx");
  register_file(dir, "ods_100k.ods", "ods");
  register_file(dir, "xls_60k.xls", "xls");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
