// The relocation of a large NC program: many subroutines, ten calls of each.
// Time per line must stay flat as the program grows (linear in its size).
#include <benchmark/benchmark.h>

#include <string>

#include "text/line_list.h"
#include "app/relocation_step.h"
#include "pipeline/planned_lines.h"
#include "nc/relocation.h"
#include "os/dialogs.h"

using namespace ncreloc;

namespace {

class AlwaysYes : public Dialogs {
 public:
  void ShowMessage(std::u16string_view) override {}
  bool Confirm(std::u16string_view) override { return true; }
  void ShowError(std::u16string_view) override {}
};

// `definitions` subroutines of 20 moves each, every one called ten times.
std::string Program(int definitions, int& lines) {
  std::string main = "%\r\nG90 G21\r\n";
  std::string subs;
  lines = 2;
  for (int d = 0; d < definitions; ++d) {
    const std::string name = "POCKET_" + std::to_string(d);
    for (int c = 0; c < 10; ++c) {
      main += "G0 X" + std::to_string(c * 10) + ".5 Y" + std::to_string(d % 100) + ".25\r\n";
      main += "G0 Z2\r\nN" + std::to_string(c) + " SUBCALL " + name + "\r\n";
      lines += 3;
    }
    subs += "SUBBEGIN " + name + "\r\nG0 X12.345 Y-67.89\r\nG1 Z-1 F300\r\n";
    lines += 3;
    for (int m = 0; m < 20; ++m) {
      subs += "G1 X" + std::to_string(12 + m) + ".345 Y-" + std::to_string(67 + m % 7) +
              ".89 F1200\r\n";
    }
    subs += "G0 Z5\r\nSUBEND\r\n";
    lines += 22;
  }
  return main + "M30\r\n" + subs;
}

// Times the relocation alone: each round loads a fresh list untimed.
void TimeRelocation(benchmark::State& state, const std::string& bytes, int lines) {
  AlwaysYes dialogs;
  for (auto _ : state) {
    state.PauseTiming();
    LineList list;
    list.LoadFromBytes(bytes);
    state.ResumeTiming();
    benchmark::DoNotOptimize(RelocateAndReport(list, dialogs, false));
  }
  state.SetItemsProcessed(state.iterations() * lines);
}

void BM_RelocateSubroutines(benchmark::State& state) {
  int lines = 0;
  const std::string bytes = Program(static_cast<int>(state.range(0)), lines);
  TimeRelocation(state, bytes, lines);
  state.SetComplexityN(lines);
}
BENCHMARK(BM_RelocateSubroutines)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Case 1 of the end-to-end benchmark in small: a short main program calling
// 4 subroutines whose bodies hold nearly all lines, typical milling blocks.
// Its time per line is the relocation's cost per body line.
std::string LargeBodies(int body_lines, int& lines) {
  std::string main = "%\r\nG90 G21\r\n";
  std::string subs;
  lines = 3;
  unsigned seed = 12345;
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  auto coordinate = [&](int whole) {
    std::string text = next(2) ? "-" : "";
    text += std::to_string(next(static_cast<unsigned>(whole)));
    const unsigned decimals = next(4);
    if (decimals > 0) {
      text += '.';
      for (unsigned d = 0; d < decimals; ++d) text += static_cast<char>('0' + 1 + next(9));
    }
    return text;
  };
  for (int d = 0; d < 4; ++d) {
    const std::string name = "CAVITY_" + std::to_string(d);
    main += "G0 X" + coordinate(400) + " Y" + coordinate(400) + "\r\nG0 Z2\r\nSUBCALL " + name + "\r\n";
    subs += "SUBBEGIN " + name + "\r\nG0 X" + coordinate(400) + " Y" + coordinate(400) + "\r\n";
    for (int m = 0; m < body_lines / 4; ++m) {
      subs += 'N';
      subs += std::to_string(10 + m);
      subs += " G1 X";
      subs += coordinate(400);
      subs += " Y";
      subs += coordinate(400);
      subs += " F1200\r\n";
    }
    subs += "SUBEND\r\n";
    lines += 3 + 3 + body_lines / 4;
  }
  return main + "M30\r\n" + subs;
}

void BM_RelocateLargeBodies(benchmark::State& state) {
  int lines = 0;
  const std::string bytes = LargeBodies(static_cast<int>(state.range(0)), lines);
  TimeRelocation(state, bytes, lines);
}
BENCHMARK(BM_RelocateLargeBodies)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The tool-path check of the same program, the relocated lines worked out as
// the check asks for them: on its own core (argument 1) and with the second
// core relocating ahead (2).  The check reads every body line in both
// versions, so its time per line bounds any run of case 1 from below.
void BM_CheckLargeBodies(benchmark::State& state) {
  int lines = 0;
  const std::string bytes = LargeBodies(1000000, lines);
  LineList list;
  list.LoadFromBytes(bytes);
  const RelocationPlan plan = PlanRelocation(list);
  const CheckCores cores = state.range(0) == 1 ? CheckCores::One : CheckCores::Two;
  for (auto _ : state) {
    const PlannedCheck check = CheckPlannedRelocation(list, plan, cores);
    if (check.result.verdict != ToolPathVerdict::Same || check.error) {
      state.SkipWithError("the check refused the relocation");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_CheckLargeBodies)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
