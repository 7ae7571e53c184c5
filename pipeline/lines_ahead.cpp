#include "pipeline/lines_ahead.h"

#include <algorithm>
#include <stdexcept>

#include "base/short_copy.h"
#include "base/simd.h"
#include "base/texts.h"
#include "nc/nc_line.h"
#include "text/line_list.h"

namespace ncreloc {
namespace {

// Blocks of relocated lines: together larger than a core's cache, so that a
// block the worker fills again has long left the checking core's cache.
// Eight check as fast as sixteen and keep 5 MB less.
constexpr std::uint64_t kBlocks = 8;
constexpr std::uint32_t kBlockRecords = 4096;
constexpr std::uint32_t kBlockUnits = 1u << 18;
// A relocated line longer than this is kept apart from the block's text.
constexpr std::uint32_t kLongLine = 2048;
// The first lines of every run in order the check relocates itself: most
// runs between two jumps are short (a few main-program lines between calls,
// small subroutines), and handing them to the other core would cost more
// than relocating them.  The worker starts kLead lines further on.
constexpr int kOwnLines = 4096;
constexpr int kLead = 1024;
// Lines read ahead of the check before it has followed any.
constexpr std::uint64_t kFirstWindow = 4096;
// Waiting on the spot for the other core, before sleeping until woken.
constexpr int kSpins = 4000;

constexpr std::uint8_t kLast = 1;         // the worker stops after it until asked again
constexpr std::uint8_t kSame = 2;         // the relocation leaves the line as it is
constexpr std::uint8_t kError = 8;        // relocating it raised errors[after.at]
constexpr std::uint8_t kLongBefore = 16;  // a text in long_texts
constexpr std::uint8_t kLongAfter = 32;

}  // namespace

LinesAhead::LinesAhead(const LineList& lines, const RelocationPlan& plan, bool every_line)
    : own_lines_(every_line ? 1 : kOwnLines),
      lead_(every_line ? 0 : kLead),
      lines_(lines),
      planned_(lines, plan),
      own_planned_(lines, plan),
      blocks_(kBlocks) {
  for (Block& block : blocks_) {
    block.records = std::make_unique_for_overwrite<Record[]>(kBlockRecords);
    block.text = std::make_unique_for_overwrite<char16_t[]>(kBlockUnits);
  }
  worker_ = std::thread([this] { Work(); });
}

LinesAhead::~LinesAhead() { Stop(); }

void LinesAhead::Stop() {
  if (!worker_.joinable()) return;
  stop_.store(true, std::memory_order_release);
  WakeWorker();
  worker_.join();
}

void LinesAhead::WakeWorker() { worker_wake_.Raise(); }

int LinesAhead::View::Count() const { return owner_.lines_.Count(); }

std::u16string_view LinesAhead::View::Line(int i) {
  LinesAhead& o = owner_;
  o.Take(i);
  if (!o.held_from_worker_) {
    // A line of a short run, relocated here.
    if (!after_) return o.held_before_;
    return o.own_planned_.Relocated(i, o.held_before_);
  }
  Block& block = o.blocks_[o.block_ % kBlocks];
  const Record& record = block.records[o.next_ - 1];
  const bool long_before = (record.flags & kLongBefore) != 0;
  if (!after_) return o.TextOf(record.before, long_before);
  if ((record.flags & kError) != 0) std::rethrow_exception(block.errors[record.after.at]);
  if ((record.flags & kSame) != 0) return o.TextOf(record.before, long_before);
  return o.TextOf(record.after, (record.flags & kLongAfter) != 0);
}

std::u16string_view LinesAhead::TextOf(const Text& text, bool is_long) const {
  const Block& block = blocks_[block_ % kBlocks];
  if (is_long) return block.long_texts[text.at];
  return {block.text.get() + text.at, text.size};
}

// ---------------------------------------------------------------- the check's side

void LinesAhead::Take(int i) {
  if (holding_) {
    // The same line again: both its versions are held still.
    if (held_line_ == i) return;
    holding_ = false;
  }
  // A line outside the program: the list raises its own error.
  if (i < 0 || i >= lines_.Count()) lines_.Get(i, own_scratch_);
  const bool in_order = i == next_line_;
  run_ = in_order ? run_ + 1 : 1;
  next_line_ = i + 1;
  if (from_worker_ && i != expected_) {
    // A jump, or the worker stopped at the end of a body.
    from_worker_ = false;
    Request(-1);
  } else if (!from_worker_ && worker_start_ >= 0) {
    if (!in_order) Request(-1);               // jumped before reaching the worker's lines
    else if (i == worker_start_) from_worker_ = true;  // reached them
  }
  holding_ = true;
  held_line_ = i;
  held_from_worker_ = from_worker_;
  if (from_worker_) {
    for (;;) {
      if (!reading_block_ || next_ == blocks_[block_ % kBlocks].count) NextBlock();
      const Record& record = blocks_[block_ % kBlocks].records[next_++];
      if (record.request != my_request_) continue;  // read for lines the check jumped away from
      expected_ = (record.flags & kLast) != 0 ? -1 : i + 1;
      return;
    }
  }
  // A long run in order: the worker starts a little further on, so that it
  // has lines ready when the check gets there.
  if (worker_start_ < 0 && run_ >= own_lines_ && i + 1 + lead_ < lines_.Count()) {
    Request(i + 1 + lead_);
  }
  held_before_ = lines_.Get(i, own_scratch_);
}

void LinesAhead::Request(int i) {
  if (++my_request_ == 0) ++my_request_;  // 0 stands for no request
  request_.store(std::uint64_t{my_request_} << 32 | static_cast<std::uint32_t>(i),
                 std::memory_order_release);
  worker_start_ = i;
  expected_ = i;
  // A request to stop needs no answer: the worker sees it when it looks.
  if (i >= 0) WakeWorker();
}

void LinesAhead::NextBlock() {
  if (reading_block_) {
    // Done with the block: the worker may fill it again.
    lines_released_ += blocks_[block_ % kBlocks].count;
    ++block_;
    reading_block_ = false;
    released_lines_.store(lines_released_, std::memory_order_release);
    released_.store(block_, std::memory_order_release);
    WakeWorker();
  }
  if (handed_.load(std::memory_order_acquire) <= block_) {
    for (int spin = 0; spin < kSpins && handed_.load(std::memory_order_acquire) <= block_; ++spin) {
      SpinPause();
    }
    // Still nothing: the worker hands over what it has.
    check_waits_.store(true, std::memory_order_release);
    for (;;) {
      const std::uint32_t wake = check_wake_.Value();
      if (handed_.load(std::memory_order_acquire) > block_) break;
      if (failed_.load(std::memory_order_acquire)) std::rethrow_exception(worker_error_);
      check_wake_.WaitWhile(wake);
    }
    check_waits_.store(false, std::memory_order_relaxed);
  }
  reading_block_ = true;
  next_ = 0;
}

// ---------------------------------------------------------------- the worker's side

void LinesAhead::Work() {
  std::uint64_t handed = 0;         // blocks handed over
  std::uint64_t produced = 0;       // lines relocated in all
  std::uint32_t request = 0;        // the request being served
  std::uint64_t request_start = 0;  // `produced` when it came
  int line = 0;
  bool reading = false;
  Block* block = nullptr;  // the block being filled
  std::uint32_t count = 0;
  std::uint32_t used = 0;  // text units
  std::u16string scratch;
  const int lines = lines_.Count();

  const auto hand_over = [&] {
    block->count = count;
    block = nullptr;
    handed_.store(++handed, std::memory_order_release);
    check_wake_.Raise();
  };

  try {
    for (int idle = 0;;) {
      const std::uint32_t wake = worker_wake_.Value();
      if (stop_.load(std::memory_order_acquire)) break;
      const std::uint64_t asked = request_.load(std::memory_order_acquire);
      if (const auto number = static_cast<std::uint32_t>(asked >> 32); number != request) {
        request = number;
        line = static_cast<int>(static_cast<std::uint32_t>(asked));
        request_start = produced;
        reading = line >= 0;  // a request for line -1 stops the reading
      }
      const std::uint64_t released = released_.load(std::memory_order_acquire);
      const std::uint64_t followed_all = released_lines_.load(std::memory_order_acquire);
      const std::uint64_t followed = followed_all > request_start ? followed_all - request_start : 0;
      const bool room = block != nullptr || handed - released < kBlocks;
      const bool ahead_allowed =
          reading && produced - request_start < std::max(kFirstWindow, 2 * followed);
      if (!room || !ahead_allowed) {
        if (block != nullptr && count > 0) {
          hand_over();
          continue;
        }
        // Nothing to do until the check goes on: on the spot for a while,
        // as the next request mostly comes soon, then asleep.
        if (++idle < kSpins) {
          SpinPause();
        } else {
          worker_wake_.WaitWhile(wake);
        }
        continue;
      }
      idle = 0;

      if (block == nullptr) {
        block = &blocks_[handed % kBlocks];
        block->long_texts.clear();
        block->errors.clear();
        count = 0;
        used = 0;
      }

      Record& record = block->records[count];
      record = {line, request, {}, {}, 0};
      ++count;
      ++produced;
      // Each text goes into the block, a long one apart.
      const auto keep = [&](std::u16string_view text, Text& kept, std::uint8_t long_flag) {
        if (text.size() <= kLongLine) {
          CopyUnits(block->text.get() + used, text.data(), text.size());
          kept = {used, static_cast<std::uint32_t>(text.size())};
          used += kept.size;
        } else {
          record.flags |= long_flag;
          kept = {static_cast<std::uint32_t>(block->long_texts.size()), 0};
          block->long_texts.emplace_back(text);
        }
      };
      // The check asks only for lines of the program, and the reading stops
      // at the last one.
      const std::u16string_view before = lines_.Get(line, scratch);
      keep(before, record.before, kLongBefore);
      // A body ends at its SUBEND line, where the check returns to the call.
      if (line + 1 == lines || IsSubEndLine(before)) record.flags |= kLast;
      try {
        const std::u16string_view after = planned_.Relocated(line, before);
        if (after.data() == before.data()) {
          record.flags |= kSame;
        } else {
          keep(after, record.after, kLongAfter);
        }
      } catch (...) {
        record.flags |= kError;
        record.after = {static_cast<std::uint32_t>(block->errors.size()), 0};
        block->errors.push_back(std::current_exception());
      }
      const bool last = (record.flags & kLast) != 0;
      if (last) reading = false;
      else ++line;
      if (last || count == kBlockRecords || kBlockUnits - used < 2 * kLongLine ||
          check_waits_.load(std::memory_order_relaxed)) {
        hand_over();
      }
    }
  } catch (...) {
    // Reading a line failed (no memory left): the check raises it.
    worker_error_ = std::current_exception();
    failed_.store(true, std::memory_order_release);
  }
  check_wake_.Raise();
}

}  // namespace ncreloc
