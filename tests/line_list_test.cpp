#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/utf8.h"
#include "text/line_edits.h"
#include "text/line_list.h"
#include "text/text_codec.h"
#include "os/code_page.h"

using namespace ncreloc;

namespace {

std::vector<std::u16string> Lines(const LineList& list) {
  std::vector<std::u16string> out;
  for (int i = 0; i < list.Count(); ++i) out.emplace_back(list.Text(i));
  return out;
}

using L = std::vector<std::u16string>;

struct SplitCase {
  std::string bytes;
  L lines;
  std::string saved;
};

TEST(LineList, SplitsOnEveryLineBreakAndSavesWithCrLf) {
  const SplitCase cases[] = {
      {"", {}, ""},
      {"A", {u"A"}, "A\r\n"},
      {"A\r\nB\r\n", {u"A", u"B"}, "A\r\nB\r\n"},
      {"A\nB", {u"A", u"B"}, "A\r\nB\r\n"},
      {"A\rB\r", {u"A", u"B"}, "A\r\nB\r\n"},
      {"A\n\rB", {u"A", u"", u"B"}, "A\r\n\r\nB\r\n"},
      {"A\r\r\nB", {u"A", u"", u"B"}, "A\r\n\r\nB\r\n"},
      {"A\r\n\r\n", {u"A", u""}, "A\r\n\r\n"},
      {"\n", {u""}, "\r\n"},
      {"\r\n\n\r", {u"", u"", u""}, "\r\n\r\n\r\n"},
      {std::string("A\0B\tC\fD\x0B", 8), {std::u16string(u"A\0B\tC\fD\x0B", 8)},
       std::string("A\0B\tC\fD\x0B\r\n", 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    LineList list;
    list.LoadFromBytes(c.bytes);
    EXPECT_EQ(list.Encoding(), TextEncoding::Ansi);
    EXPECT_EQ(Lines(list), c.lines);
    EXPECT_EQ(list.SaveToBytes(), c.saved);
    // The same behind a first line of every length, so that the breaks fall
    // on every position of the sixteen-unit scan.
    for (std::size_t k = 0; k < 34; ++k) {
      const std::string first(k, 'p');
      list.LoadFromBytes(first + "\n" + c.bytes);
      L lines = {std::u16string(k, u'p')};
      lines.insert(lines.end(), c.lines.begin(), c.lines.end());
      EXPECT_EQ(Lines(list), lines) << k;
      EXPECT_EQ(list.SaveToBytes(), first + "\r\n" + c.saved) << k;
    }
  }
}

struct EncodingCase {
  std::string bytes;
  TextEncoding encoding;
  L lines;
  std::string saved;
};

TEST(LineList, MarksChooseTheEncodingAndComeBackOnSave) {
  const EncodingCase cases[] = {
      {"\xEF\xBB\xBF", TextEncoding::Utf8, {}, "\xEF\xBB\xBF"},
      {"\xEF\xBB\xBFG0 X\xC3\xA4\r\n", TextEncoding::Utf8, {u"G0 X\u00E4"},
       "\xEF\xBB\xBFG0 X\xC3\xA4\r\n"},
      // A character beyond the BMP is a surrogate pair of two units.
      {"\xEF\xBB\xBF\xF0\x9F\x98\x80\xEF\xBB\xBF", TextEncoding::Utf8, {u"\U0001F600\uFEFF"},
       "\xEF\xBB\xBF\xF0\x9F\x98\x80\xEF\xBB\xBF\r\n"},
      {"\xEF\xBB", TextEncoding::Ansi, {u"\u00EF\u00BB"}, "\xEF\xBB\r\n"},
      {"\xEF\xBB\x41", TextEncoding::Ansi, {u"\u00EF\u00BBA"}, "\xEF\xBB\x41\r\n"},
      {"\xFF\xFE", TextEncoding::Utf16LE, {}, "\xFF\xFE"},
      {std::string("\xFF\xFE\x41\x00\x42", 5), TextEncoding::Utf16LE, {u"A"}, std::string("\xFF\xFE\x41\x00\r\x00\n\x00", 8)},
      {std::string("\xFF\xFE\x00\x00", 4), TextEncoding::Utf16LE, {std::u16string(1, u'\0')},
       std::string("\xFF\xFE\x00\x00\r\x00\n\x00", 8)},
      {std::string("\xFE\xFF\x00\x41\x00\n\xD8\x00", 8), TextEncoding::Utf16BE,
       {u"A", std::u16string(1, char16_t(0xD800))},
       std::string("\xFE\xFF\x00\x41\x00\r\x00\n\xD8\x00\x00\r\x00\n", 14)},
      {"\xFE", TextEncoding::Ansi, {u"\u00FE"}, "\xFE\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    LineList list;
    list.LoadFromBytes(c.bytes);
    EXPECT_EQ(list.Encoding(), c.encoding);
    EXPECT_EQ(Lines(list), c.lines);
    EXPECT_EQ(list.SaveToBytes(), c.saved);
  }
}

TEST(LineList, UndecodableTextFailsAndLeavesTheListEmpty) {
  const std::string bad[] = {
      "\xFF\xFE\x41",                  // one single byte behind a UTF-16 mark
      "\xFE\xFF\x41",
      "\xEF\xBB\xBF\x80",              // lone continuation byte
      "\xEF\xBB\xBF\xC0\xAF",          // overlong
      "\xEF\xBB\xBF\xC1\xBF",
      "\xEF\xBB\xBF\xE0\x9F\xBF",      // overlong three-byte
      "\xEF\xBB\xBF\xF0\x8F\xBF\xBF",  // overlong four-byte
      "\xEF\xBB\xBF\xED\xA0\x80",      // surrogate
      "\xEF\xBB\xBF\xF4\x90\x80\x80",  // above U+10FFFF
      "\xEF\xBB\xBF\xF5\x80\x80\x80",
      "\xEF\xBB\xBF\xFF",
      "\xEF\xBB\xBF" "A\xC3",          // truncated at the end
      "\xEF\xBB\xBF\xE2\x82",
      "\xEF\xBB\xBF\xE2\x28\xA1",      // continuation missing
      "\xEF\xBB\xBF\xC3\x41",
  };
  for (const auto& bytes : bad) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    LineList list;
    list.LoadFromBytes("old\r\n");
    try {
      list.LoadFromBytes(bytes);
      ADD_FAILURE() << "no error";
    } catch (const EEncodingError& e) {
      EXPECT_EQ(e.Message(), kEncodingErrorText);
    }
    EXPECT_EQ(list.Count(), 0);
  }
}

TEST(LineList, AnsiKeepsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n') all += static_cast<char>(b);
  }
  LineList list;
  list.LoadFromBytes(all + "\r\n");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Text(0)[0x80 - 2], u'\u20AC');
  EXPECT_EQ(list.Text(0)[0x81 - 2], u'\u0081');
  EXPECT_EQ(list.Text(0)[0x9D - 2], u'\u009D');
  EXPECT_EQ(list.SaveToBytes(), all + "\r\n");

  // Characters the code page lacks become '?', one per character.
  list.Put(0, u"\u20AC\u0100\u0080\U0001F600\xD800|\u00FF\u0178");
  EXPECT_EQ(list.SaveToBytes(), "\x80????|\xFF\x9F\r\n");
}

TEST(LineList, UnpairedSurrogateIsWrittenAsReplacementInUtf8) {
  LineList list;
  list.LoadFromBytes("\xEF\xBB\xBFx\r\n");
  list.Put(0, std::u16string{u'a', char16_t(0xDC00), u'b', char16_t(0xD800)});
  EXPECT_EQ(list.SaveToBytes(), "\xEF\xBB\xBF" "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\r\n");
}

TEST(LineList, IndexOutsideTheListRaisesTheListError) {
  LineList list;
  list.LoadFromBytes("A\r\nB\r\nC\r\n");
  const int bad[] = {-1, 3, 1000, -2147483647 - 1};
  for (int i : bad) {
    SCOPED_TRACE(i);
    const std::u16string expected = ListIndexErrorText(i, 2);
    try {
      list.Text(i);
      ADD_FAILURE();
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), expected);
    }
    try {
      list.Put(i, u"X");
      ADD_FAILURE();
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), expected);
    }
  }
  LineList empty;
  EXPECT_THROW(empty.Text(0), EStringListError);
  try {
    empty.Text(0);
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), u"Listenindex außerhalb des gültigen Bereichs (0). TStringList Objektbereich ist 0..-1");
  }
}

// Replacing lines: in the old slot when it fits (line break room included),
// otherwise in the side buffer; neighbours never change.
TEST(LineList, ReplacedLinesKeepTheirNeighbours) {
  LineList list;
  list.LoadFromBytes("G0 X1 Y2\r\nAB\nC\r\nlast");
  const std::u16string long_line(3'000'000, u'X');  // longer than a side-buffer window
  struct Step {
    int index;
    std::u16string text;
  };
  const Step steps[] = {
      {1, u"ABCD"},            // fills the room of "AB" and its LF... one too long: side buffer
      {1, u"ABC"},             // fits the original slot again
      {0, u"G0 X10.5 Y2.25"},  // side buffer
      {0, u"G0 X10.5 Y2.5"},   // fits its side slot
      {2, u""},
      {3, u"last line longer"},  // the last line's room ends with the text
      {2, long_line},
      {0, u"G0 X0 Y0"},
      {2, u"CCC"},
  };
  L expected = {u"G0 X1 Y2", u"AB", u"C", u"last"};
  for (const auto& s : steps) {
    list.Put(s.index, s.text);
    expected[static_cast<size_t>(s.index)] = s.text;
    ASSERT_EQ(Lines(list), expected);
  }
  EXPECT_EQ(list.SaveToBytes(), "G0 X0 Y0\r\nABC\r\nCCC\r\nlast line longer\r\n");
}

// The save with lines replaced on the way writes what putting them into the
// list first and saving writes, in every encoding, with replacements at the
// first and the last line, next to each other, between runs of untouched
// lines with every kind of line break, and asked but left as they are.
TEST(LineList, SaveWithEditsWritesWhatPuttingThemWrites) {
  class TableEdits final : public LineEdits {
   public:
    explicit TableEdits(std::vector<std::pair<int, std::u16string>> table) : table_(std::move(table)) {}
    int NextEdited(int from) override {
      for (const auto& [line, text] : table_) {
        if (line >= from) return line;
      }
      return 1 << 30;
    }
    bool Replacement(int i, std::u16string_view loaded, std::u16string_view& text) override {
      for (const auto& [line, replacement] : table_) {
        if (line != i) continue;
        if (replacement == u"=") return false;  // asked, and left as loaded
        text_ = std::u16string(loaded) + u"|" + replacement;
        text = text_;
        return true;
      }
      return false;
    }

   private:
    std::vector<std::pair<int, std::u16string>> table_;
    std::u16string text_;
  };
  const std::string body = "G0 X1 Y2\r\nAB\nC\r\rD\r\r\nE\n\nF\r\nlast";
  const std::vector<std::pair<int, std::u16string>> tables[] = {
      {},
      {{0, u"first"}},
      {{9, u"end"}},
      {{1, u"a"}, {2, u"b"}, {3, u"="}, {4, u"\u00e4\u20ac"}},
      {{0, u"="}, {5, u""}, {9, std::u16string(70'000, u'Z')}},
  };
  for (const char* mark : {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
    LineList plain;
    plain.LoadFromBytes(mark);
    const TextEncoding encoding = plain.Encoding();
    // The ASCII body in the mark's encoding.
    std::string bytes = mark;
    for (const char c : body) {
      if (encoding == TextEncoding::Utf16LE) bytes += {c, '\0'};
      else if (encoding == TextEncoding::Utf16BE) bytes += {'\0', c};
      else bytes += c;
    }
    for (const auto& table : tables) {
      SCOPED_TRACE(std::string("mark ") + std::to_string(std::strlen(mark)) + ", " +
                   std::to_string(table.size()) + " edits");
      LineList list;
      list.LoadFromBytes(bytes);
      ASSERT_EQ(list.Count(), 10);
      const std::string untouched = list.SaveToBytes();
      TableEdits streamed(table);
      const std::string saved = list.SaveToBytes(&streamed);
      EXPECT_TRUE(list.SaveToBytes() == untouched);  // the list stays as loaded
      TableEdits put(table);
      ApplyEdits(list, put);
      EXPECT_TRUE(saved == list.SaveToBytes());
    }
  }
}

// In a UTF-16 program a line read is a view into the list itself.
TEST(LineList, PutAcceptsAViewOfALine) {
  const std::string files[] = {"N10 G1 X5\r\nN20 G0 X6\r\n",
                               std::string("\xFF\xFEN\0" "1\0" "0\0 \0G\0" "1\0 \0X\0" "5\0\r\0\n\0"
                                           "N\0" "2\0" "0\0 \0G\0" "0\0 \0X\0" "6\0\r\0\n\0", 46)};
  for (const std::string& file : files) {
    LineList list;
    list.LoadFromBytes(file);
    std::u16string a, b;
    list.Put(0, list.Get(0, a).substr(4));  // overlapping, in the slot
    list.Put(1, list.Get(0, a));            // another line's text
    std::u16string grown(list.Get(1, b));
    grown += u" Y1234567890";
    list.Put(1, grown);
    list.Put(1, list.Get(1, b).substr(3));  // overlapping, in the side buffer
    EXPECT_EQ(Lines(list), (L{u"G1 X5", u"X5 Y1234567890"}));
  }
}

// The same program kept as bytes (ANSI, UTF-8) and as 16-bit units
// (UTF-16): the same lines read, the same lines after the same changes, and
// every line that was not changed saved as the bytes it came as.
TEST(LineList, BytesAndUnitsAgree) {
  std::mt19937 rng(11);
  const char16_t alphabet[] = u"GXY0123456789.- ;()\u00E4\u00DF";
  const char* breaks[] = {"\r\n", "\n", "\r"};
  std::u16string text;
  std::string ansi;
  for (int i = 0; i < 3000; ++i) {
    const int length = static_cast<int>(rng() % 40);
    for (int k = 0; k < length; ++k) {
      const char16_t c = alphabet[rng() % (sizeof alphabet / sizeof(char16_t) - 1)];
      text += c;
      ansi += static_cast<char>(c);
    }
    const char* br = breaks[rng() % 3];
    for (const char* p = br; *p; ++p) text += static_cast<char16_t>(*p), ansi += *p;
  }
  std::string utf8 = "\xEF\xBB\xBF" + Utf16ToUtf8(text);
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : text) utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  LineList lists[3];
  lists[0].LoadFromBytes(ansi);
  lists[1].LoadFromBytes(utf8);
  lists[2].LoadFromBytes(utf16);
  ASSERT_EQ(Lines(lists[0]), Lines(lists[2]));
  ASSERT_EQ(Lines(lists[1]), Lines(lists[2]));
  std::vector<bool> changed(static_cast<std::size_t>(lists[0].Count()), false);
  for (int step = 0; step < 2000; ++step) {
    const int i = static_cast<int>(rng() % static_cast<unsigned>(lists[0].Count()));
    std::u16string line = lists[2].Text(i);
    const unsigned what = rng() % 3;
    if (what == 0 && !line.empty()) line.pop_back();
    if (what == 1) line += u"X1.5\u00E4";
    if (what == 2 && !line.empty()) line[0] = u'N';
    for (LineList& list : lists) list.Put(i, line);
    changed[static_cast<std::size_t>(i)] = true;
  }
  ASSERT_EQ(Lines(lists[0]), Lines(lists[2]));
  ASSERT_EQ(Lines(lists[1]), Lines(lists[2]));
  // Saved with CR LF after every line; the unchanged lines byte for byte.
  LineList again;
  again.LoadFromBytes(lists[0].SaveToBytes());
  EXPECT_EQ(Lines(again), Lines(lists[2]));
  again.LoadFromBytes(lists[1].SaveToBytes());
  EXPECT_EQ(Lines(again), Lines(lists[2]));
  LineList original;
  original.LoadFromBytes(ansi);
  const std::string saved = lists[0].SaveToBytes();
  std::size_t at = 0;
  for (int i = 0; i < original.Count(); ++i) {
    const std::size_t end = saved.find("\r\n", at);
    if (!changed[static_cast<std::size_t>(i)]) {
      std::u16string scratch;
      const std::u16string_view line = original.Get(i, scratch);
      std::string bytes;
      for (char16_t c : line) bytes += static_cast<char>(c);
      EXPECT_EQ(saved.substr(at, end - at), bytes) << "line " << i + 1;
    }
    at = end + 2;
  }
}

TEST(LineList, ManyLinesGrowingIntoTheSideBuffer) {
  std::string text;
  for (int i = 0; i < 200'000; ++i) text += "G1 X" + std::to_string(i) + "\n";
  LineList list;
  list.LoadFromBytes(text);
  ASSERT_EQ(list.Count(), 200'000);
  std::string expected;
  for (int i = 0; i < list.Count(); ++i) {
    std::u16string line(list.Text(i));
    line += u" Y-12.345";
    list.Put(i, line);
    expected += "G1 X" + std::to_string(i) + " Y-12.345\r\n";
  }
  EXPECT_EQ(list.Text(199'999), u"G1 X199999 Y-12.345");
  EXPECT_EQ(list.SaveToBytes(), expected);
}

// Replaced lines of every length from one unit to beyond the side buffer's
// first blocks, in bytes and in 16-bit units: the blocks grow from small to
// whole windows, and the saved lines straddle the output's chunks.
TEST(LineList, SideBufferBlocksOfEverySize) {
  // Mostly short lines that share a block, every third one long.
  const auto LineLength = [](int i) {
    return i % 3 == 0 ? static_cast<std::size_t>(i) * 1237 % 40'000 + 1 : static_cast<std::size_t>(i % 50 + 2);
  };
  for (const std::string& mark : {std::string(), std::string("\xFF\xFE")}) {
    SCOPED_TRACE(mark.empty() ? "ANSI" : "UTF-16");
    std::string bytes = mark;
    for (int i = 0; i < 600; ++i) bytes += mark.empty() ? std::string("x\r\n") : std::string("x\0\r\0\n\0", 6);
    LineList list;
    list.LoadFromBytes(bytes);
    ASSERT_EQ(list.Count(), 600);
    std::string expected = mark;
    for (int i = 0; i < list.Count(); ++i) {
      const std::size_t length = LineLength(i);
      const char16_t c = static_cast<char16_t>(u'a' + i % 26);
      list.Put(i, std::u16string(length, c));
      for (std::size_t k = 0; k < length + 2; ++k) {
        const char b = k < length ? static_cast<char>(c) : k == length ? '\r' : '\n';
        expected += b;
        if (!mark.empty()) expected += '\0';
      }
    }
    for (int i = 0; i < list.Count(); i += 7) {
      EXPECT_EQ(list.Text(i), std::u16string(LineLength(i), static_cast<char16_t>(u'a' + i % 26))) << i;
    }
    EXPECT_TRUE(list.SaveToBytes() == expected);
  }
}

// Characters and line breaks that straddle the boundaries of the blocks in
// which the file is decoded, and lines longer than one output chunk.
TEST(LineList, BlockBoundariesDoNotSplitCharactersOrLineBreaks) {
  const std::size_t block = 1u << 20;
  const std::string pieces[] = {"\r\n", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\r\r"};
  for (const auto& piece : pieces) {
    for (std::size_t shift = 0; shift < piece.size() + 1; ++shift) {
      SCOPED_TRACE(testing::PrintToString(piece) + " at " + std::to_string(shift));
      std::string bytes = "\xEF\xBB\xBF";
      bytes += std::string(block - bytes.size() - shift, 'a');
      bytes += piece;
      bytes += "b\r\n";
      LineList list;
      list.LoadFromBytes(bytes);
      std::string saved = list.SaveToBytes();
      std::string expected = bytes;
      if (piece == "\r\r") expected.replace(block - shift, 2, "\r\n\r\n");
      EXPECT_EQ(saved.size(), expected.size());
      EXPECT_TRUE(saved == expected);
    }
  }
  // UTF-16 with an odd byte count across several blocks.
  std::string utf16 = "\xFF\xFE";
  for (int i = 0; i < 700'000; ++i) utf16 += std::string("\x3D\xD8\x00\xDE", 4);  // U+1F600
  utf16 += "\r";
  LineList list;
  list.LoadFromBytes(utf16);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Text(0).size(), 1'400'000u);
  EXPECT_TRUE(list.SaveToBytes() == utf16.substr(0, utf16.size() - 1) + std::string("\r\0\n\0", 4));
  // The same line in UTF-8: a line longer than the output chunk keeps its pairs whole.
  list.LoadFromBytes("\xEF\xBB\xBF" + std::string("\xF0\x9F\x98\x80") + "x");
  std::u16string pairs;
  for (int i = 0; i < 2'000'000; ++i) pairs += u"a\U0001F600";
  list.Put(0, pairs);
  std::string expected = "\xEF\xBB\xBF";
  for (int i = 0; i < 2'000'000; ++i) expected += "a\xF0\x9F\x98\x80";
  expected += "\r\n";
  EXPECT_TRUE(list.SaveToBytes() == expected);
}

// The sixteen-unit fast paths meet other characters at every position.
TEST(LineList, OtherCharactersAtEveryPositionOfALongLine) {
  for (std::size_t k = 0; k < 40; ++k) {
    SCOPED_TRACE(k);
    const std::u16string line = std::u16string(k, u'a') + u"\u00E4\u20AC\U0001F600" + std::u16string(40 - k, u'b');
    const std::string ansi = std::string(k, 'a') + "\xE4\x80?" + std::string(40 - k, 'b') + "\r\n";
    const std::string utf8 = "\xEF\xBB\xBF" + std::string(k, 'a') + "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80" +
                             std::string(40 - k, 'b') + "\r\n";
    LineList list;
    list.LoadFromBytes("x\r\n");
    list.Put(0, line);
    EXPECT_EQ(list.SaveToBytes(), ansi);
    list.LoadFromBytes(utf8);
    EXPECT_EQ(list.Text(0), line);
    EXPECT_EQ(list.SaveToBytes(), utf8);
    list.LoadFromBytes(ansi);
    EXPECT_EQ(list.Text(0), std::u16string(k, u'a') + u"\u00E4\u20AC?" + std::u16string(40 - k, u'b'));
  }
}

// Many characters of every UTF-8 length: some of them fall on every boundary
// of the slices and blocks the decoder works in.
TEST(LineList, Utf8OfEveryLengthAcrossManyBlocks) {
  std::string bytes = "\xEF\xBB\xBF";
  std::u16string expected_text;
  for (int i = 0; i < 150'000; ++i) {
    const std::string piece = "G1 X\xC3\xA4" + std::to_string(i % 7) + "\xE2\x82\xAC\xF0\x9F\x98\x80;";
    bytes += piece;
    if (i % 5 == 4) bytes += "\r\n";
  }
  LineList list;
  list.LoadFromBytes(bytes);
  EXPECT_EQ(list.Count(), 30'000);
  EXPECT_EQ(list.Text(29'999).substr(0, 10), u"G1 X\u00E46\u20AC\U0001F600;");
  EXPECT_TRUE(list.SaveToBytes() == bytes);
}

// Bytes handed out in reads of uneven size, under a size taken beforehand
// that may be wrong (a file that grew while it was read).
class UnevenSource : public LineList::ByteSource {
 public:
  explicit UnevenSource(const std::string& bytes) : rest_(bytes) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({rest_.size(), size, std::size_t{777'777} + (calls_++ % 3) * 100'001});
    std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view rest_;
  int calls_ = 0;
};

// The text buffer is sized from the file's size taken before the read; a
// file that grew meanwhile, or a size not known, gives the same lines.
TEST(LineList, FileSizeTakenBeforehandIsOnlyAHint) {
  std::string ansi;
  for (int i = 0; ansi.size() < 3'000'000; ++i) ansi += "N" + std::to_string(i) + " G1 X1.5 Y-2\r\n";
  std::string utf8 = "\xEF\xBB\xBF";
  for (int i = 0; utf8.size() < 3'000'000; ++i) utf8 += "G1 X\xC3\xA4\xE2\x82\xAC" + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    const std::string& bytes;
    std::uint64_t hint;
  };
  std::string utf16 = "\xFF\xFE";
  for (std::size_t i = 0; i < 1'500'000; ++i) {
    utf16 += ansi[i];
    utf16 += '\0';
  }
  const Case cases[] = {
      {"ANSI, grew while read", ansi, 1'000'000},
      {"ANSI, size not known", ansi, 0},
      {"UTF-8, grew while read", utf8, 2'000'000},
      {"UTF-8, shrank while read", utf8, 5'000'000},
      {"UTF-16, grew while read", utf16, 100},
      {"UTF-16, size not known", utf16, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LineList expected;
    expected.LoadFromBytes(c.bytes);
    LineList list;
    UnevenSource source(c.bytes);
    list.Load(source, c.hint);
    ASSERT_EQ(list.Count(), expected.Count());
    EXPECT_EQ(list.Text(list.Count() - 1), expected.Text(expected.Count() - 1));
    EXPECT_TRUE(list.SaveToBytes() == expected.SaveToBytes());
  }
}

TEST(LineList, CopiesAreIndependent) {
  LineList a;
  a.LoadFromBytes("one\r\ntwo\r\n");
  a.Put(0, u"one and more");
  LineList b = a;
  b.Put(0, u"x");
  b.Put(1, u"two and more");
  EXPECT_EQ(Lines(a), (L{u"one and more", u"two"}));
  EXPECT_EQ(Lines(b), (L{u"x", u"two and more"}));
}

}  // namespace
