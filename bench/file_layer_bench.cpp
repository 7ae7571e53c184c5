// The NC program file layer alone: decode and split, encode, and the whole
// load and save through files, per MB of typical milling blocks.  The end-to-
// end figures against the disk are in run_benchmarks.sh; these isolate the
// file layer's share of them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "text/line_list.h"
#include "text/program_file.h"

using namespace ncreloc;

namespace {

// About `megabytes` of milling blocks, with the mark of the encoding.
std::string Program(double megabytes, const std::string& mark, bool utf16) {
  std::string text = mark;
  const auto target = static_cast<std::size_t>(megabytes * 1e6);
  for (int n = 1; text.size() < target; ++n) {
    std::string line = "N";
    line += std::to_string(n);
    line += " G1 X";
    line += std::to_string(n % 977);
    line += ".345 Y-";
    line += std::to_string(n % 613);
    line += ".89 F1200\r\n";
    if (!utf16) {
      text += line;
      continue;
    }
    for (char c : line) {
      text += c;
      text += '\0';
    }
  }
  return text;
}

struct Encoding {
  const char* mark;
  bool utf16;
};
constexpr Encoding kEncodings[] = {{"", false}, {"\xEF\xBB\xBF", false}, {"\xFF\xFE", true}};

void SetCounters(benchmark::State& state, std::size_t bytes, int lines) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["ns/line"] = benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arg: 0 ANSI, 1 UTF-8 with mark, 2 UTF-16 LE with mark.
void BM_LoadFromBytes(benchmark::State& state) {
  const std::string bytes = Program(50, kEncodings[state.range(0)].mark, kEncodings[state.range(0)].utf16);
  int lines = 0;
  for (auto _ : state) {
    LineList list;
    list.LoadFromBytes(bytes);
    lines = list.Count();
    benchmark::DoNotOptimize(list);
  }
  SetCounters(state, bytes.size(), lines);
}
BENCHMARK(BM_LoadFromBytes)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SaveToBytes(benchmark::State& state) {
  const std::string bytes = Program(50, kEncodings[state.range(0)].mark, kEncodings[state.range(0)].utf16);
  LineList list;
  list.LoadFromBytes(bytes);
  for (auto _ : state) {
    std::string out = list.SaveToBytes();
    benchmark::DoNotOptimize(out);
  }
  SetCounters(state, bytes.size(), list.Count());
}
BENCHMARK(BM_SaveToBytes)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Load and save through a real file in the temporary folder, the save
// flushed to disk: the file layer as the tool runs it.
void BM_LoadAndSaveFile(benchmark::State& state) {
  const std::string bytes = Program(200, "", false);
  const auto path = std::filesystem::temp_directory_path() / ("ncreloc-bench-" + std::to_string(getpid()) + ".nc");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  int lines = 0;
  for (auto _ : state) {
    LineList list;
    LoadFromFile(list, path.string());
    SaveToFile(list, path.string());
    lines = list.Count();
  }
  std::filesystem::remove(path);
  SetCounters(state, bytes.size(), lines);
}
BENCHMARK(BM_LoadAndSaveFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
