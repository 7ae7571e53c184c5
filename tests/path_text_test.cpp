// The file name behind the last folder separator of a path.
#include <gtest/gtest.h>

#include <string_view>

#include "base/path_text.h"

using namespace ncreloc;

namespace {

TEST(PathText, FileNameIsWhatFollowsTheLastSeparator) {
  EXPECT_EQ(FileNamePart(std::u16string_view(u"/opt/nc.tools/ncreloc")), u"ncreloc");
  EXPECT_EQ(FileNamePart(std::u16string_view(u"ncreloc")), u"ncreloc");
  EXPECT_EQ(FileNamePart(std::u16string_view(u"/opt/")), u"");
  EXPECT_EQ(FileNamePart(std::u16string_view(u"")), u"");
  EXPECT_EQ(FileNamePart(NativeStringView(NCRELOC_NATIVE("/nc.old/part.nc"))),
            NCRELOC_NATIVE("part.nc"));
  EXPECT_EQ(FileNameStart(NCRELOC_NATIVE("/nc.old/part.nc")), 8u);
  EXPECT_EQ(FileNameStart(NCRELOC_NATIVE("part.nc")), 0u);
  EXPECT_EQ(FileNameStart(NCRELOC_NATIVE("/part.nc")), 1u);
#ifdef _WIN32
  EXPECT_EQ(FileNamePart(std::u16string_view(u"C:\\nc\\part.nc")), u"part.nc");
  EXPECT_EQ(FileNamePart(std::u16string_view(u"C:part.nc")), u"part.nc");
  EXPECT_TRUE(IsPathSeparator(U'\\'));
#else
  // A backslash is an ordinary character of a Linux file name.
  EXPECT_EQ(FileNamePart(std::u16string_view(u"nc\\part.nc")), u"nc\\part.nc");
  EXPECT_FALSE(IsPathSeparator(U'\\'));
  EXPECT_FALSE(IsPathSeparator(U':'));
#endif
  EXPECT_TRUE(IsPathSeparator(U'/'));
  EXPECT_FALSE(IsPathSeparator(U'.'));
}

}  // namespace
