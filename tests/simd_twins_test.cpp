// Every SIMD scan against its plain twin (base/simd.h, check/word_marks.h): the
// same inputs must give the same result and the same output.  The inputs are
// short texts around the sixteen-byte and eight-unit groups, with each unit
// that matters at every position, and seeded random texts.  Every text sits
// in a heap block of exactly its size, so that the sanitizer build sees a
// read past its end.  In a build without SIMD both names are the twin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/simd.h"
#include "check/word_marks.h"

using namespace ncreloc;

namespace {

constexpr std::size_t kLongest = 40;  // lengths 0..40: up to two and a half groups

// Bytes whose meaning changes at a group boundary or at 0x80: breaks, the
// ASCII end, letters and digits and their neighbours.
const std::vector<char> kByteSpecials = {
    '\r', '\n', '\0', '\x7F', '\x80', '\xFF', '\xC3', 'S', 's', 'A', 'z', 'Z', '0', '9',
    '/',  ':',  '@',  '[',    '`',    '{',    ' '};
// Units likewise: the breaks and the units up to CR, the ASCII end, the
// letters the scans look for and units sharing their low or high byte.
const std::vector<char16_t> kUnitSpecials = {
    u'\r', u'\n', 0,      12,     14,     0x7F,   0x80,   0xFF,   0xFF7F, 0xFF80, 0x100,
    0xFFFF, 0x0D00, 0xFF0D, u'S',  0x5300, 0xFF53, u's',  u'X',   u'Y',   u'x',   u'y',
    0x0158, 0x0178, 0x5800, u'I',  u'J',  u'G',    u'i',  u'j',   u'g',   u'(',   u';',
    u')',  u'Z',   u'H',   u'\u00D8'};

// A text in a heap block of exactly its size.
template <class Unit>
struct Exact {
  explicit Exact(const std::basic_string<Unit>& text)
      : size(text.size()), units(std::make_unique<Unit[]>(text.size())) {
    std::copy(text.begin(), text.end(), units.get());
  }
  const Unit* begin() const { return units.get(); }
  const Unit* end() const { return units.get() + size; }
  std::size_t size;
  std::unique_ptr<Unit[]> units;
};

// Every length up to kLongest filled with `fillers`, each special at every
// position, the CR LF pairs at every position, then seeded random texts.
template <class Unit>
std::vector<std::basic_string<Unit>> Inputs(const std::vector<Unit>& fillers,
                                            const std::vector<Unit>& specials, unsigned seed) {
  std::vector<std::basic_string<Unit>> out;
  for (std::size_t n = 0; n <= kLongest; ++n) {
    for (const Unit filler : fillers) {
      const std::basic_string<Unit> plain(n, filler);
      out.push_back(plain);
      for (std::size_t at = 0; at < n; ++at) {
        for (const Unit special : specials) {
          out.push_back(plain);
          out.back()[at] = special;
        }
        if (at + 1 < n) {
          for (const auto& pair : {std::basic_string<Unit>{Unit('\r'), Unit('\n')},
                                   std::basic_string<Unit>{Unit('\n'), Unit('\r')}}) {
            out.push_back(plain);
            out.back().replace(at, 2, pair);
          }
        }
      }
    }
  }
  std::mt19937 rng(seed);
  for (int k = 0; k < 3000; ++k) {
    std::basic_string<Unit> text(rng() % 100, Unit());
    for (Unit& u : text) {
      const unsigned pick = rng() % 8;
      if (pick < 4) {
        u = specials[rng() % specials.size()];
      } else if (pick < 7) {
        u = static_cast<Unit>(' ' + rng() % 95);  // printable ASCII
      } else {
        u = static_cast<Unit>(rng());
      }
    }
    out.push_back(std::move(text));
  }
  return out;
}

const std::vector<std::string>& ByteInputs() {
  static const auto inputs = Inputs<char>({'G', '\xFF'}, kByteSpecials, 17);
  return inputs;
}

const std::vector<std::u16string>& UnitInputs() {
  static const auto inputs = Inputs<char16_t>({u'1', 0x00E9}, kUnitSpecials, 23);
  return inputs;
}

TEST(SimdTwins, FindLineBreak) {
  for (const std::string& text : ByteInputs()) {
    const Exact<char> t(text);
    ASSERT_EQ(FindLineBreak(t.begin(), t.end()), FindLineBreakPlain(t.begin(), t.end()))
        << ::testing::PrintToString(text);
  }
}

TEST(SimdTwins, SixteenByteMasks) {
  const std::vector<char> excepts = {'s', 'a', 'z', 'g', ' ', '0', '\x7F', '\xD3', '\xF3'};
  for (const std::string& text : ByteInputs()) {
    const Exact<char> t(text);
    for (std::size_t at = 0; at + 16 <= t.size; ++at) {
      const char* const p = t.begin() + at;
      ASSERT_EQ(LineBreakBits(p), LineBreakBitsPlain(p)) << ::testing::PrintToString(text) << at;
      for (const char except : excepts) {
        ASSERT_EQ(LetterOrDigitBits(p, except), LetterOrDigitBitsPlain(p, except))
            << ::testing::PrintToString(text) << at << " except " << int{except};
      }
    }
  }
  // Every byte value, against every letter left out.
  std::string all(256, '\0');
  for (int b = 0; b < 256; ++b) all[static_cast<std::size_t>(b)] = static_cast<char>(b);
  for (std::size_t at = 0; at < 256; at += 16) {
    ASSERT_EQ(LineBreakBits(all.data() + at), LineBreakBitsPlain(all.data() + at)) << at;
    for (int except = 0; except < 256; ++except) {
      const char e = static_cast<char>(except);
      ASSERT_EQ(LetterOrDigitBits(all.data() + at, e), LetterOrDigitBitsPlain(all.data() + at, e))
          << at << " except " << except;
    }
  }
}

TEST(SimdTwins, LineBreakCandidateBits) {
  for (const std::u16string& text : UnitInputs()) {
    const Exact<char16_t> t(text);
    for (std::size_t at = 0; at + 16 <= t.size; ++at) {
      ASSERT_EQ(LineBreakCandidateBits(t.begin() + at), LineBreakCandidateBitsPlain(t.begin() + at))
          << ::testing::PrintToString(text) << at;
    }
  }
}

TEST(SimdTwins, PackAsciiGroups) {
  for (const std::u16string& text : UnitInputs()) {
    const Exact<char16_t> t(text);
    std::string fast(t.size, '#');
    std::string plain(t.size, '#');
    ASSERT_EQ(PackAsciiGroups(t.begin(), t.size, fast.data()),
              PackAsciiGroupsPlain(t.begin(), t.size, plain.data()))
        << ::testing::PrintToString(text);
    ASSERT_EQ(fast, plain) << ::testing::PrintToString(text);
  }
}

TEST(SimdTwins, WidenAsciiGroupsAndLine) {
  for (const std::string& text : ByteInputs()) {
    const Exact<char> t(text);
    std::u16string fast(t.size, u'#');
    std::u16string plain(t.size, u'#');
    ASSERT_EQ(WidenAsciiGroups(t.begin(), t.size, fast.data()),
              WidenAsciiGroupsPlain(t.begin(), t.size, plain.data()))
        << ::testing::PrintToString(text);
    ASSERT_EQ(fast, plain) << ::testing::PrintToString(text);

    const bool ascii = WidenAsciiLine(t.begin(), t.size, fast.data());
    ASSERT_EQ(ascii, WidenAsciiLinePlain(t.begin(), t.size, plain.data()))
        << ::testing::PrintToString(text);
    if (ascii) {
      ASSERT_EQ(fast, plain) << ::testing::PrintToString(text);
    }
  }
}

TEST(SimdTwins, FindUnit) {
  for (const std::u16string& text : UnitInputs()) {
    const Exact<char16_t> t(text);
    for (const char16_t c : {u'S', u'\r', char16_t{0xFF80}}) {
      ASSERT_EQ(FindUnit(t.begin(), t.end(), c), FindUnitPlain(t.begin(), t.end(), c))
          << ::testing::PrintToString(text) << " unit " << int{c};
    }
  }
}

TEST(SimdTwins, FindTwoUnits) {
  const auto same = [](const std::u16string& text) {
    const Exact<char16_t> t(text);
    std::size_t fast_x, fast_y, plain_x, plain_y;
    FindTwoUnits(t.begin(), t.size, u'X', u'Y', fast_x, fast_y);
    FindTwoUnitsPlain(t.begin(), t.size, u'X', u'Y', plain_x, plain_y);
    EXPECT_EQ(fast_x, plain_x) << ::testing::PrintToString(text);
    EXPECT_EQ(fast_y, plain_y) << ::testing::PrintToString(text);
    return fast_x == plain_x && fast_y == plain_y;
  };
  for (const std::u16string& text : UnitInputs()) ASSERT_TRUE(same(text));
  // An X and a Y at every pair of positions, either one missing.
  constexpr std::size_t kNone = std::u16string::npos;
  for (std::size_t n = 0; n <= kLongest; ++n) {
    for (std::size_t x = 0; x <= n; ++x) {
      for (std::size_t y = 0; y <= n; ++y) {
        std::u16string text(n, u'x');
        if (x < n) text[x] = u'X';
        if (y < n && y != x) text[y] = u'Y';
        ASSERT_TRUE(same(text));
        if (x < n && y < n && x != y) {
          std::size_t fx, fy;
          FindTwoUnits(text.data(), n, u'X', u'Y', fx, fy);
          ASSERT_EQ(fx, x);
          ASSERT_EQ(fy, y);
        } else if (x == n && y == n) {
          std::size_t fx, fy;
          FindTwoUnits(text.data(), n, u'X', u'Y', fx, fy);
          ASSERT_EQ(fx, kNone);
          ASSERT_EQ(fy, kNone);
        }
      }
    }
  }
}

TEST(SimdTwins, NextMarkedFromEveryStart) {
  for (const std::u16string& text : UnitInputs()) {
    const Exact<char16_t> t(text);
    for (std::size_t from = 0; from <= t.size; ++from) {
      const char16_t* const p = t.begin() + from;
      ASSERT_EQ(NextMarked(p, t.end(), t.begin()), NextMarkedPlain(p, t.end(), t.begin()))
          << ::testing::PrintToString(text) << " from " << from;
    }
  }
}

}  // namespace
