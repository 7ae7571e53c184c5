/*
 * Converts NC program text between file bytes and UTF-16 units, block by block. DetectMark reads
 * the byte-order mark that picks the encoding, and MarkFor gives the mark a save writes.
 * MaxDecodedUnits and MaxBytesPerUnit bound the output room a caller must provide. DecodeBlock
 * returns the bytes taken and the units written. Unless `last` is set, it leaves an incomplete
 * character at the block's end untaken, so the caller hands it in again with the next block.
 * EncodeBlock writes units as bytes, and SplitPoint picks block cuts that keep surrogate pairs
 * whole.
 */
#include "main/text_codec.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "main/exceptions.h"
#include "platform/ascii_pack.h"
#include "platform/code_page.h"

// The returned length is the number of mark bytes to skip; with no known mark the text is ANSI and
// nothing is skipped.
MarkResult DetectMark(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) return {TextEncoding::Utf8, 3};
  if (head.starts_with("\xFF\xFE")) return {TextEncoding::Utf16LE, 2};
  if (head.starts_with("\xFE\xFF")) return {TextEncoding::Utf16BE, 2};
  return {TextEncoding::Ansi, 0};
}

// ANSI output gets the UTF-8 mark when the ANSI code page is UTF-8, and no mark otherwise.
std::string_view MarkFor(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return "\xEF\xBB\xBF";
    case TextEncoding::Utf16LE: return "\xFF\xFE";
    case TextEncoding::Utf16BE: return "\xFE\xFF";
    case TextEncoding::Ansi: break;
  }
  return AnsiIsUtf8() ? "\xEF\xBB\xBF" : "";
}

// Each other encoding gives at most one unit per byte; a four-byte UTF-8 character yields only two
// units.
std::size_t MaxDecodedUnits(TextEncoding encoding, std::size_t n) {
  return (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) ? n / 2 : n;
}

// Three bytes bound UTF-8, since a surrogate pair takes four bytes for two units and a lone
// surrogate becomes U+FFFD, which takes three.
std::size_t MaxBytesPerUnit(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return 3;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: return 2;
    case TextEncoding::Ansi: break;
  }
  return AnsiMaxBytesPerUnit();
}

namespace {

[[noreturn]] void ThrowEncodingError() { throw EEncodingError(kEncodingErrorText); }

inline bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

DecodeResult DecodeUtf8(std::string_view bytes, char16_t* out, bool last) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < n) {
    // NC programs are nearly all ASCII: take sixteen bytes at a time while we can.
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // A nonzero movemask means some byte has its top bit set, which ends the fast path;
    // interleaving with zero widens each byte to a unit.
    while (i + 16 <= n) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      if (_mm_movemask_epi8(b) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(b, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8), _mm_unpackhi_epi8(b, zero));
      i += 16;
      o += 16;
    }
#endif
    if (i >= n) break;
    const unsigned char b = in[i];
    if (b < 0x80) {
      out[o++] = b;
      ++i;
      continue;
    }
    std::size_t len;
    // Narrowing the second byte's range rejects overlong forms, surrogates and values above
    // U+10FFFF without decoding the value first.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;          // no overlong forms
      if (b == 0xED) hi = 0x9F;          // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;          // no overlong forms
      if (b == 0xF4) hi = 0x8F;          // nothing above U+10FFFF
    } else {
      ThrowEncodingError();              // 80..C1, F5..FF never start a character
    }
    // Check what is there, so that an ill-formed start fails even at a block end.
    const std::size_t have = n - i < len ? n - i : len;
    // Only the bytes present are checked, so `have` may be less than `len`.
    if (have >= 2 && (in[i + 1] < lo || in[i + 1] > hi)) ThrowEncodingError();
    for (std::size_t k = 2; k < have; ++k) {
      if (!IsCont(in[i + k])) ThrowEncodingError();
    }
    // Breaking here leaves `i` at the character's first byte, so the returned count excludes the
    // partial character.
    if (have < len) {
      if (last) ThrowEncodingError();
      break;  // the rest of the character comes with the next block
    }
    if (len == 2) {
      out[o++] = static_cast<char16_t>(((b & 0x1F) << 6) | (in[i + 1] & 0x3F));
    } else if (len == 3) {
      out[o++] = static_cast<char16_t>(((b & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) |
                                       (in[i + 2] & 0x3F));
    } else {
      const char32_t c = ((b & 0x07) << 18) | ((in[i + 1] & 0x3F) << 12) |
                         ((in[i + 2] & 0x3F) << 6) | (in[i + 3] & 0x3F);
      // The value is split into a surrogate pair. For example, U+1F600 minus 0x10000 is 0xF600,
      // which gives 0xD83D and 0xDE00.
      out[o++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out[o++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    i += len;
  }
  return {i, o};
}

DecodeResult DecodeUtf16(std::string_view bytes, char16_t* out, bool big_endian, bool last) {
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
    for (std::size_t k = 0; k < units; ++k) {
      out[k] = static_cast<char16_t>(in[2 * k] | (in[2 * k + 1] << 8));
    }
  }
  // An odd last byte of the file is dropped; within the file it waits for its pair.
  return {last ? bytes.size() : units * 2, units};
}

std::size_t EncodeUtf8(std::u16string_view text, char* out) {
  const std::size_t n = text.size();
  // Output starts at the returned count of leading units, each already written as one byte, so `o`
  // and `i` begin equal.
  std::size_t i = PackAsciiGroups(text.data(), n, out);
  std::size_t o = i;
  for (; i < n; ++i) {
    char32_t c = text[i];
    if (c < 0x80) {
      out[o++] = static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // This joins the pair back into one value. For example, 0xD83D and 0xDE00 give 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;  // a lone surrogate has no UTF-8 form
      }
    }
    if (c < 0x800) {
      out[o++] = static_cast<char>(0xC0 | (c >> 6));
      out[o++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[o++] = static_cast<char>(0xE0 | (c >> 12));
      out[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[o++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out[o++] = static_cast<char>(0xF0 | (c >> 18));
      out[o++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[o++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return o;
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
    case TextEncoding::Utf8: return DecodeUtf8(bytes, out, last);
    case TextEncoding::Utf16LE: return DecodeUtf16(bytes, out, false, last);
    case TextEncoding::Utf16BE: return DecodeUtf16(bytes, out, true, last);
    case TextEncoding::Ansi: break;
  }
  // A multi-byte ANSI code page may have a character cut by the block's end.
  const std::size_t whole = last ? bytes.size() : AnsiWholePrefix(bytes);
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

// The text is cut at `max_units` unless that would separate a high surrogate from its low one. For
// example, with `max_units` 3 and a pair at units 2 and 3, the cut moves to 2.
std::size_t SplitPoint(std::u16string_view text, std::size_t max_units) {
  if (text.size() <= max_units) return text.size();
  std::size_t cut = max_units;
  // `text[cut]` exists here, because the text is longer than `max_units`.
  if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF && text[cut] >= 0xDC00 &&
      text[cut] <= 0xDFFF) {
    --cut;
  }
  return cut;
}
