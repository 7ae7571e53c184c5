// The error kinds that end a run through the top-level handler.
//
// They mirror the platform error classes the tool was first written against:
// each carries a German message text, and the error box names the kind by its
// class name.  The hierarchy is kept because callers may catch by base class
// (an EFOpenError is an EFileStreamError is an EStreamError).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "base/texts.h"

namespace ncreloc {

class Exception : public std::exception {
 public:
  explicit Exception(std::u16string message);

  const std::u16string& Message() const { return message_; }
  virtual const char* ClassName() const { return "Exception"; }
  // The code address the error was raised at, counted from the load address
  // of the module that holds it (shown in the error box).
  std::uint64_t CodeOffset() const { return code_offset_; }
  // UTF-8 copy of the message, for diagnostics only.
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::u16string message_;
  std::string what_;
  std::uint64_t code_offset_ = 0;
};

#define NCRELOC_EXCEPTION(Name, Base)                          \
  class Name : public Base {                                   \
   public:                                                     \
    using Base::Base;                                          \
    const char* ClassName() const override { return #Name; }   \
  }

NCRELOC_EXCEPTION(EStreamError, Exception);
NCRELOC_EXCEPTION(EFileStreamError, EStreamError);
NCRELOC_EXCEPTION(EFOpenError, EFileStreamError);
NCRELOC_EXCEPTION(EFCreateError, EFileStreamError);
NCRELOC_EXCEPTION(EFilerError, EStreamError);
NCRELOC_EXCEPTION(EWriteError, EFilerError);
NCRELOC_EXCEPTION(EEncodingError, Exception);
NCRELOC_EXCEPTION(EStringListError, Exception);
NCRELOC_EXCEPTION(EMathError, Exception);
NCRELOC_EXCEPTION(EInvalidOp, EMathError);
NCRELOC_EXCEPTION(EOverflow, EMathError);
// Raised with kOutOfMemoryText where the line list or the name index would
// outgrow what its 32-bit positions reach: to the user that is memory the
// tool does not have, like a failed allocation.
NCRELOC_EXCEPTION(EOutOfMemory, Exception);

#undef NCRELOC_EXCEPTION

// The fixed German texts are in base/texts.h.

// "Datei %s kann nicht geöffnet werden. %s"
std::u16string FileOpenErrorText(std::u16string_view absolute_name,
                                 std::u16string_view system_text);
// "Datei \"%s\" kann nicht erstellt werden. %s"
std::u16string FileCreateErrorText(std::u16string_view absolute_name,
                                   std::u16string_view system_text);
// "Listenindex außerhalb des gültigen Bereichs (%0:d). %2:s Objektbereich ist 0..%1:d"
std::u16string ListIndexErrorText(long long index, long long last_index);

}  // namespace ncreloc
