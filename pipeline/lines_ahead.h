// The program's lines for the tool-path check, relocated on a second core
// ahead of the check.
//
// On a large program the check spends about as long working out each
// relocated line (shifting its X and Y words, moving it ahead) as it does
// comparing the two versions.  A worker thread does the first half: from
// the line the check asks for, it relocates line after line into large
// blocks, and the check reads the blocks as it comes to them.  A jump (a
// call, its return) makes the worker start again where the check went; so
// that a main program calling a subroutine every few lines wastes little,
// the worker reads only a few lines ahead after each jump and further as
// the check follows.
//
// The two cores share only the blocks, handed over whole, never single
// lines: every line handed over one by one would cost a cache line moving
// between the cores, more than relocating the line does.  For the same
// reason the first lines of every run in order (all of a short run: a few
// main-program lines between calls, a small subroutine) stay with the check,
// which relocates them itself as PlannedLines does and leaves them to the
// relocation to move.
//
// Both read the loaded lines, which nothing changes while the check runs.
// An error raised in relocating a line is raised again where the check asks
// for it, so the check ends as it would with PlannedLines.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/wake_count.h"
#include "pipeline/planned_lines.h"
#include "nc/relocation.h"
#include "check/tool_path_check.h"

namespace ncreloc {

class LineList;

class LinesAhead {
 public:
  // Nothing may change the lines while the check runs: both cores read
  // them.  With `every_line` the worker takes over from the second line of
  // every run in order, short or long: slower, but it puts every line of a
  // small program through the worker, as the tests want.  Raises
  // std::system_error where no thread can be started.
  LinesAhead(const LineList& lines, const RelocationPlan& plan, bool every_line = false);
  ~LinesAhead();
  LinesAhead(const LinesAhead&) = delete;
  LinesAhead& operator=(const LinesAhead&) = delete;

  // The lines as loaded and as the plan leaves them.  The views they return
  // stay valid until either is asked for another line.
  ProgramLines& Before() { return before_; }
  ProgramLines& After() { return after_; }

 private:
  // One line as the worker read and relocated it.  A text is in the block's
  // text at `at` (`size` units), or, where marked long, long_texts[at].
  struct Text {
    std::uint32_t at;
    std::uint32_t size;
  };
  struct Record {
    int line;
    std::uint32_t request;  // the request it was read for
    Text before, after;     // after: errors[at] where relocating it failed
    std::uint8_t flags;
  };
  // Lines in the order the worker relocated them, and their texts.
  struct Block {
    std::unique_ptr<Record[]> records;
    std::unique_ptr<char16_t[]> text;
    std::uint32_t count = 0;  // records, set when the block is handed over
    std::vector<std::u16string> long_texts;  // lines too long for `text`
    std::vector<std::exception_ptr> errors;
  };

  class View final : public ProgramLines {
   public:
    View(LinesAhead& owner, bool after) : owner_(owner), after_(after) {}
    int Count() const override;
    std::u16string_view Line(int i) override;

   private:
    LinesAhead& owner_;
    bool after_;
  };

  // The check's side.
  void Take(int i);
  std::u16string_view TextOf(const Text& text, bool is_long) const;
  void Request(int i);
  void NextBlock();
  void WakeWorker();
  void Stop();
  // The worker's side.
  void Work();

  int own_lines_;  // lines of a run in order the check relocates itself
  int lead_;       // how far beyond those the worker starts
  const LineList& lines_;
  PlannedLines planned_;      // the worker's: it works out the relocated lines
  PlannedLines own_planned_;  // the check's, for the short runs
  std::vector<Block> blocks_;

  // Blocks [released_, handed_) are the check's to read, the others the
  // worker's to fill; each counter on a cache line of its own.
  alignas(64) std::atomic<std::uint64_t> handed_{0};
  WakeCount check_wake_;
  std::atomic<bool> failed_{false};  // the worker stopped on worker_error_
  std::exception_ptr worker_error_;
  alignas(64) std::atomic<std::uint64_t> released_{0};
  std::atomic<std::uint64_t> released_lines_{0};  // records in released blocks
  // The check's request: its number in the high half, the line in the low.
  std::atomic<std::uint64_t> request_{0};
  WakeCount worker_wake_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> check_waits_{false};  // hand over what there is

  // Only the check touches these.
  alignas(64) std::uint64_t block_ = 0;  // the block it reads
  bool reading_block_ = false;
  std::uint32_t next_ = 0;               // the next record in that block
  std::uint32_t my_request_ = 0;
  int worker_start_ = -1;                // where the worker was asked to start, -1: not asked
  int expected_ = -1;                    // the line the worker reads on to, -1 after a stop
  bool from_worker_ = false;             // the lines in order come from the worker
  int next_line_ = -1;                   // the line after the last one asked for
  int run_ = 0;                          // lines asked for in order up to it
  bool holding_ = false;                 // a line is held for the check
  int held_line_ = -1;
  bool held_from_worker_ = false;        // record next_ - 1; otherwise held_before_
  std::u16string_view held_before_;
  std::u16string own_scratch_;
  std::uint64_t lines_released_ = 0;

  View before_{*this, false};
  View after_{*this, true};
  std::thread worker_;
};

}  // namespace ncreloc
