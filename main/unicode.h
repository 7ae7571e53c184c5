// Conversions between the UTF-16 text the tool works on and UTF-8, for
// messages, paths and the console.  NC file decoding lives in text_codec.h.
#pragma once

#include <string>
#include <string_view>

// Lone surrogates become U+FFFD: used only for text shown to people.
std::string Utf16ToUtf8(std::u16string_view text);
// Ill-formed sequences become U+FFFD: used only for paths and messages.
std::u16string Utf8ToUtf16Lossy(std::string_view text);
// Decimal digits of a signed integer, without locale.
std::u16string IntegerText(long long value);
