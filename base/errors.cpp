/*
 * Builds the texts of the error kinds: each Exception keeps its UTF-16 message, a UTF-8 copy and
 * the offset of the code that constructed it, and the helpers join the German file and list-index
 * texts from fixed heads and tails.
 */
#include "base/errors.h"

#include "base/integer_text.h"
#include "base/utf8.h"
#include "base/code_address.h"

namespace ncreloc {

// Not inlined, so that the return address is the code that raised the error.
__attribute__((noinline)) Exception::Exception(std::u16string message)
    : message_(std::move(message)),
      what_(Utf16ToUtf8(message_)),
      code_offset_(ModuleRelativeAddress(__builtin_return_address(0))) {}

namespace {

// "<head><file name><tail><the system's own text>"
std::u16string FileErrorText(std::u16string_view head, std::u16string_view absolute_name,
                             std::u16string_view tail, std::u16string_view system_text) {
  // The name and the system's text go in untouched, so any quoting comes from the head and tail
  // alone.
  std::u16string text(head);
  text += absolute_name;
  text += tail;
  text += system_text;
  return text;
}

}  // namespace

std::u16string FileOpenErrorText(std::u16string_view absolute_name,
                                 std::u16string_view system_text) {
  return FileErrorText(kFileOpenErrorHead, absolute_name, kFileOpenErrorTail, system_text);
}

std::u16string FileCreateErrorText(std::u16string_view absolute_name,
                                   std::u16string_view system_text) {
  return FileErrorText(kFileCreateErrorHead, absolute_name, kFileCreateErrorTail, system_text);
}

// Index 5 with last index 2 gives the head, "5", the tail, then "2".
std::u16string ListIndexErrorText(long long index, long long last_index) {
  std::u16string text = kListIndexErrorHead;
  text += IntegerText(index);
  text += kListIndexErrorTail;
  text += IntegerText(last_index);
  return text;
}

}  // namespace ncreloc
