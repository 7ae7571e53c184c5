// What the dialogs show besides the boxes themselves: the application title
// in the caption and box texts with their line breaks for the console and GTK.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "os/dialogs.h"

using namespace ncreloc;

namespace {

TEST(ApplicationTitle, IsTheExecutableNameCutAtItsFirstPoint) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"/usr/local/bin/ncreloc", u"ncreloc"},
      {u"/opt/NCReloc", u"Ncreloc"},
      {u"/opt/nc.tools/NCRELOC.V2.BIN", u"Ncreloc"},
      {u"ncreloc", u"ncreloc"},
      {u"/opt/ÄÖÜ-Fräse", u"Äöü-fräse"},
      {u"/opt/.hidden", u""},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(ApplicationTitle(path), title);
}

TEST(Utf8WithLfBreaks, DropsTheCrOfCrLfAndKeepsOrBreaksALoneCr) {
  EXPECT_EQ(Utf8WithLfBreaks(u"Exception E bei 0.\r\nText.\r\n", LoneCr::kKeep),
            "Exception E bei 0.\nText.\n");
  EXPECT_EQ(Utf8WithLfBreaks(u"a\rb\nc\r\r\nd\r", LoneCr::kKeep), "a\rb\nc\r\nd\r");
  EXPECT_EQ(Utf8WithLfBreaks(u"a\rb\nc\r\r\nd\r", LoneCr::kBreak), "a\nb\nc\n\nd\n");
  EXPECT_EQ(Utf8WithLfBreaks(u"Bestätigen", LoneCr::kBreak), "Best\xC3\xA4tigen");
  EXPECT_EQ(Utf8WithLfBreaks(u"", LoneCr::kKeep), "");
}

}  // namespace
