// Reading and shifting address words on a typical milling line: these run on
// every line of every subroutine body.  The "allocs" counter is the number of
// heap allocations per call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>

#include "nc/address_word.h"
#include "nc/messages.h"
#include "nc/number_text.h"
#include "nc/xy_shift.h"

using namespace ncreloc;

namespace {

long long g_allocations = 0;


constexpr std::u16string_view kLine = u"N1234 G1 X12.345 Y-67.89 F1200";

template <class Body>
void Measure(benchmark::State& state, Body body) {
  const long long before = g_allocations;
  for (auto _ : state) body();
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocations - before),
                                                benchmark::Counter::kAvgIterations);
}

void BM_ReadAddressValue(benchmark::State& state) {
  std::u16string_view line = kLine;
  Measure(state, [&] {
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(ReadAddressValue(u'X', line));
  });
}
BENCHMARK(BM_ReadAddressValue);

void BM_ShiftAddressValue(benchmark::State& state) {
  MessageList messages;
  std::u16string_view line = kLine;
  std::u16string out;
  out.reserve(64);
  Measure(state, [&] {
    benchmark::DoNotOptimize(line);
    ShiftAddressValue(u'X', line, -2.5, messages, out);
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_ShiftAddressValue);

// The overload that returns a fresh line, for comparison.
void BM_ShiftAddressValueReturning(benchmark::State& state) {
  MessageList messages;
  std::u16string_view line = kLine;
  Measure(state, [&] {
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(ShiftAddressValue(u'Y', line, 17.125, messages));
  });
}
BENCHMARK(BM_ShiftAddressValueReturning);

// Both words of the line in one pass, as the relocation shifts a body line.
void BM_XYShifter(benchmark::State& state) {
  MessageList messages;
  XYShifter shifter(messages);
  const ShiftOffset dx(-2.5);
  const ShiftOffset dy(17.125);
  std::u16string_view line = kLine;
  Measure(state, [&] {
    benchmark::DoNotOptimize(line);
    std::u16string_view result;
    benchmark::DoNotOptimize(shifter.Shift(line, dx, dy, result));
    benchmark::DoNotOptimize(result.data());
  });
}
BENCHMARK(BM_XYShifter);

// The same through the two ShiftAddressValue calls, for comparison.
void BM_XYShifterSlowPath(benchmark::State& state) {
  MessageList messages;
  XYShifter shifter(messages);
  std::u16string_view line = kLine;
  Measure(state, [&] {
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(shifter.ShiftSlowly(line, -2.5, 17.125).data());
  });
}
BENCHMARK(BM_XYShifterSlowPath);

void BM_FormatCoordinate(benchmark::State& state) {
  double value = -67.8912;
  char16_t buffer[kNumberTextCapacity];
  Measure(state, [&] {
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(WriteNumberText(value, buffer));
  });
}
BENCHMARK(BM_FormatCoordinate);

}  // namespace

// Counting replacements of the global allocation functions.  They pair
// malloc with free themselves, whatever the inliner makes of it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
