/*
 * Tells a file's encoding from its leading byte-order mark, picks the mark written back, and
 * converts blocks of bytes to UTF-16 units and back. DecodeBlock and EncodeBlock dispatch on the
 * encoding to the strict UTF-8 routines, the byte-order loops here, or the ANSI code-page
 * routines. Each decode reports the bytes it used, so the caller carries the rest into the next
 * block. Utf8Check reuses DecodeBlock to validate UTF-8 across blocks without keeping text, and
 * SplitPoint lets callers cut text for EncodeBlock between surrogate pairs.
 */
#include "text/text_codec.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/errors.h"
#include "base/utf8.h"
#include "os/code_page.h"

namespace ncreloc {

// Only these three marks are known: any other head, an empty one included, is ANSI with a mark
// size of 0.
MarkResult DetectMark(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) return {TextEncoding::Utf8, 3};
  if (head.starts_with("\xFF\xFE")) return {TextEncoding::Utf16LE, 2};
  if (head.starts_with("\xFE\xFF")) return {TextEncoding::Utf16BE, 2};
  return {TextEncoding::Ansi, 0};
}

std::string_view MarkFor(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return "\xEF\xBB\xBF";
    case TextEncoding::Utf16LE: return "\xFF\xFE";
    case TextEncoding::Utf16BE: return "\xFE\xFF";
    case TextEncoding::Ansi: break;
  }
  // ANSI text gets the UTF-8 mark only when AnsiIsUtf8 holds; otherwise no mark is written.
  return AnsiIsUtf8() ? "\xEF\xBB\xBF" : "";
}

std::size_t MaxDecodedUnits(TextEncoding encoding, std::size_t n) {
  // UTF-16 gives one unit per two bytes, rounded down (7 bytes give 3 units); the other encodings
  // give at most one unit per byte.
  return (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) ? n / 2 : n;
}

std::size_t MaxBytesPerUnit(TextEncoding encoding) {
  switch (encoding) {
    // A character in the basic plane takes at most 3 UTF-8 bytes for its one unit, and a surrogate
    // pair takes 4 bytes for two units.
    case TextEncoding::Utf8: return 3;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: return 2;
    case TextEncoding::Ansi: break;
  }
  return AnsiMaxBytesPerUnit();
}

namespace {

DecodeResult DecodeUtf16(std::string_view bytes, char16_t* out, bool big_endian, bool last) {
  // With 5 bytes and `last` unset, 4 bytes are consumed and 2 units written; with `last` set, all
  // 5 are consumed and still 2 written.
  const std::size_t units = bytes.size() / 2;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  if (big_endian) {
    for (std::size_t k = 0; k < units; ++k) {
      out[k] = static_cast<char16_t>((in[2 * k] << 8) | in[2 * k + 1]);
    }
  } else if constexpr (std::endian::native == std::endian::little) {
    // A file holding only its mark has no text, and `out` may then be null.
    if (units != 0) std::memcpy(out, in, units * 2);
  } else {
    // The low byte comes first in the file, so on a big-endian host each unit is put together byte
    // by byte.
    for (std::size_t k = 0; k < units; ++k) {
      out[k] = static_cast<char16_t>(in[2 * k] | (in[2 * k + 1] << 8));
    }
  }
  // An odd last byte of the file is dropped; within the file it waits for its pair.
  return {last ? bytes.size() : units * 2, units};
}

std::size_t EncodeUtf16(std::u16string_view text, char* out, bool big_endian) {
  const std::size_t n = text.size();
  auto* o = reinterpret_cast<unsigned char*>(out);
  if (big_endian) {
    for (std::size_t k = 0; k < n; ++k) {
      o[2 * k] = static_cast<unsigned char>(text[k] >> 8);
      o[2 * k + 1] = static_cast<unsigned char>(text[k]);
    }
  } else if constexpr (std::endian::native == std::endian::little) {
    // The guard keeps an empty text, whose data may be null, away from memcpy.
    if (n != 0) std::memcpy(o, text.data(), 2 * n);
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      o[2 * k] = static_cast<unsigned char>(text[k]);
      o[2 * k + 1] = static_cast<unsigned char>(text[k] >> 8);
    }
  }
  return 2 * n;
}

}  // namespace

DecodeResult DecodeBlock(TextEncoding encoding, std::string_view bytes, char16_t* out,
                         bool last) {
  switch (encoding) {
    case TextEncoding::Utf8: {
      const Utf8DecodeResult r = DecodeUtf8Strict(bytes, out, last);
      return {r.consumed, r.written};
    }
    case TextEncoding::Utf16LE: return DecodeUtf16(bytes, out, false, last);
    case TextEncoding::Utf16BE: return DecodeUtf16(bytes, out, true, last);
    case TextEncoding::Ansi: break;
  }
  // A multi-byte ANSI code page may have a character cut by the block's end.
  const std::size_t whole = last ? bytes.size() : AnsiWholePrefix(bytes);
  // The count written comes from the code page; only the whole prefix is decoded, the rest waits
  // for the next block.
  return {whole, AnsiDecodeTo(bytes.substr(0, whole), out)};
}

std::size_t EncodeBlock(TextEncoding encoding, std::u16string_view text, char* out) {
  switch (encoding) {
    case TextEncoding::Utf8: return EncodeUtf8(text, out);
    case TextEncoding::Utf16LE: return EncodeUtf16(text, out, false);
    case TextEncoding::Utf16BE: return EncodeUtf16(text, out, true);
    case TextEncoding::Ansi: break;
  }
  return AnsiEncodeTo(text, out);
}

bool KeepsBytes(TextEncoding encoding) {
  // UTF-16 text is never kept as bytes.
  return encoding == TextEncoding::Utf8 || (encoding == TextEncoding::Ansi && AnsiKeepsEveryByte());
}

void Utf8Check::Feed(std::string_view bytes) {
  // Slices small enough to stay in the cache; the room grows to one slice
  // only for a text that long.
  constexpr std::size_t kSlice = 16u << 10;
  const auto decode = [&](std::string_view slice, bool last) {
    if (room_size_ < slice.size()) {
      // The first room fits the slice up to kSlice; once a room exists it grows straight to
      // kSlice: a 4-byte cut gives 4 units, a later 10 KiB slice gives 16 Ki.
      room_size_ = room_ ? kSlice : slice.size() < kSlice ? slice.size() : kSlice;
      room_ = std::make_unique_for_overwrite<char16_t[]>(room_size_);
    }
    return DecodeBlock(TextEncoding::Utf8, slice, room_.get(), last).consumed;
  };
  if (cut_size_ > 0) {
    const std::size_t before = cut_size_;
    // Up to four bytes, the longest UTF-8 sequence, are joined from the start of the new block.
    while (cut_size_ < 4 && cut_size_ - before < bytes.size()) {
      cut_[cut_size_] = bytes[cut_size_ - before];
      ++cut_size_;
    }
    const std::size_t consumed = decode(std::string_view(cut_, cut_size_), false);
    if (consumed == 0) return;  // still not whole: all of these bytes went into it
    // consumed counts the held bytes too: with 2 held, 2 joined and a 3-byte character consumed, 1
    // byte of the new block is dropped.
    bytes.remove_prefix(consumed - before);
    cut_size_ = 0;
  }
  while (!bytes.empty()) {
    const std::size_t consumed = decode(bytes.substr(0, kSlice), false);
    if (consumed == 0) {
      // The first bytes of a character cut by the end: they wait for more.
      for (char c : bytes) cut_[cut_size_++] = c;
      return;
    }
    bytes.remove_prefix(consumed);
  }
}

void Utf8Check::Finish() {
  // Decoding the held bytes with `last` set raises on the incomplete character.
  if (cut_size_ > 0) DecodeBlock(TextEncoding::Utf8, std::string_view(cut_, cut_size_), room_.get(), true);
}

std::size_t SplitPoint(std::u16string_view text, std::size_t max_units) {
  if (text.size() <= max_units) return text.size();
  std::size_t cut = max_units;
  // text[cut] exists because the text is longer than max_units; with max_units 5, a high surrogate
  // at 4 and a low one at 5, the cut is 4.
  if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF && text[cut] >= 0xDC00 &&
      text[cut] <= 0xDFFF) {
    --cut;
  }
  return cut;
}

}  // namespace ncreloc
