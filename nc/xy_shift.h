// The X and the Y word of one NC line shifted in a single pass.
//
// The relocation moves both words of every line of a subroutine body, tens of
// millions of lines in a large mold program.  ShiftAddressValue for "X" and
// then for "Y" on its result is the definition of what a line becomes; the
// shifter gives exactly the same line, the same conversion messages in the
// same order and the same errors, but reads and writes the line once and
// does the usual short coordinates (12.345, -67.89) in integer arithmetic.
// Anything unusual (a run that does not convert, a long run, a huge value)
// goes through the two ShiftAddressValue calls themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nc/address_word.h"

namespace ncreloc {

// An offset prepared once for all the lines it is added to.
class ShiftOffset {
 public:
  explicit ShiftOffset(double value = 0.0);
  double Value() const { return value_; }
  // True when the offset is the double nearest to a whole number of
  // ten-thousandths below 10^9 in magnitude (the offsets that come from a
  // coordinate written with at most four decimals).
  bool IsTenThousandths() const { return exact_; }
  std::int64_t TenThousandths() const { return ten_thousandths_; }

 private:
  double value_;
  std::int64_t ten_thousandths_ = 0;
  bool exact_ = false;
};

class XYShifter {
 public:
  explicit XYShifter(MessageList& messages) : messages_(messages) {}

  // False when the line holds neither "X" nor "Y": it stays as it is.
  // Otherwise `result` views the line that ShiftAddressValue("X", line, dx)
  // and then ShiftAddressValue("Y", ..., dy) on that line give, valid until
  // the next call; conversion messages go to the list as those calls report
  // them, and EOverflow is raised as they raise it.
  bool Shift(std::u16string_view line, const ShiftOffset& dx, const ShiftOffset& dy,
             std::u16string_view& result);

  // The two ShiftAddressValue calls themselves, for the unusual lines.
  std::u16string_view ShiftSlowly(std::u16string_view line, double dx, double dy);

 private:
  MessageList& messages_;
  std::u16string buffer_;   // the fast path's result
  std::u16string after_x_;  // the slow path's two steps
  std::u16string after_y_;
};

}  // namespace ncreloc
