// Placeholder until the number handling lands.
#include "tools/korvald_tools.h"

namespace KorvaldTools {
std::u16string FormatCoordinate(double) { return u"0"; }
void StripNumberZeros(std::u16string&) {}
double ReadAddressValue(char16_t, std::u16string_view) { return NoValue; }
// The whole content of out is replaced, not appended to.
void ShiftAddressValue(char16_t, std::u16string_view line, double, Dialogs&,
                       std::u16string& out) { out.assign(line); }
// Builds its result through the out-parameter overload, so both forms give the same text for the
// same letter, line and offset.
std::u16string ShiftAddressValue(char16_t letter, std::u16string_view line,
                                 double offset, Dialogs& dialogs) {
  std::u16string out;
  ShiftAddressValue(letter, line, offset, dialogs, out);
  return out;
}
}  // namespace KorvaldTools
