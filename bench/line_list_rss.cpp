// The program file layer as a run of the tool uses it, for a measure of its
// peak resident memory and its time: load a program from a file, read every
// line in order, jump to lines here and there as the tool-path check does
// when it follows a call, and save to another file.  Run it under
// /usr/bin/time -v for the peak; it prints the time of each step.
//
//   line_list_rss PROGRAM OUTPUT
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "text/line_list.h"
#include "text/program_file.h"

using namespace ncreloc;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM OUTPUT\n", argv[0]);
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
  };
  auto start = Clock::now();
  LineList list;
  LoadFromFile(list, argv[1]);
  const double load = seconds(start);

  start = Clock::now();
  std::u16string scratch;
  std::size_t units = 0;
  for (int i = 0; i < list.Count(); ++i) units += list.Get(i, scratch).size();
  const double in_order = seconds(start);
  // Jumps: a run of a few thousand lines from a place anywhere in the program.
  std::mt19937 rng(3);
  for (int jump = 0; jump < 200 && list.Count() > 0; ++jump) {
    const int from = static_cast<int>(rng() % static_cast<unsigned>(list.Count()));
    for (int i = from; i < list.Count() && i < from + 5000; ++i) units += list.Get(i, scratch).size();
  }
  const double read = seconds(start);

  start = Clock::now();
  SaveToFile(list, argv[2]);
  const double save = seconds(start);
  std::printf("lines %d units %zu load %.3f s read %.3f s (in order %.3f s) save %.3f s\n", list.Count(), units,
              load, read, in_order, save);
  return 0;
}
