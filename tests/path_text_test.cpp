// The file name behind the last folder separator of a path, and the same
// name with another extension.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/path_text.h"

using namespace ncreloc;

namespace {

// One table row: a path, the extension to put in, and the expected path, all as native-character
// literals, so one table serves the wide-string Windows rows and the narrow rows elsewhere.
struct ExtensionCase {
  const NativeChar* name;
  const NativeChar* extension;
  const NativeChar* result;
};

TEST(ReplaceExtension, ReplacesOrAppendsTheExtension) {
  // Only the last dot after the last separator counts. "/nc.old/part" gains ".tax" instead of
  // losing "old/part", "part.old.nc" keeps ".old", and an empty name or a lone dot becomes just
  // the extension.
  const ExtensionCase cases[] = {
#ifdef _WIN32
      {L"C:\\nc\\part.nc", L".tax", L"C:\\nc\\part.tax"},
      {L"C:\\nc\\part", L".tax", L"C:\\nc\\part.tax"},
      {L"C:\\nc\\part.old.nc", L".tax", L"C:\\nc\\part.old.tax"},
      {L"C:\\nc\\part.", L".tax", L"C:\\nc\\part.tax"},
      {L"C:\\nc.old\\part", L".tax", L"C:\\nc.old\\part.tax"},
      {L"C:\\nc\\.nc", L".tax", L"C:\\nc\\.tax"},
      {L"C:\\nc\\part.tax", L".tax", L"C:\\nc\\part.tax"},
      {L"part.nc", L".tax", L"part.tax"},
      {L"C:part", L".tax", L"C:part.tax"},
      {L"C:/nc.old/part", L".tax", L"C:/nc.old/part.tax"},
      {L"C:\\Program Files\\ncreloc.exe", L".ini", L"C:\\Program Files\\ncreloc.ini"},
#else
      {"/nc/part.nc", ".tax", "/nc/part.tax"},
      {"/nc/part", ".tax", "/nc/part.tax"},
      {"/nc/part.old.nc", ".tax", "/nc/part.old.tax"},
      {"/nc/part.", ".tax", "/nc/part.tax"},
      {"/nc.old/part", ".tax", "/nc.old/part.tax"},
      {"/nc/.nc", ".tax", "/nc/.tax"},
      {"/nc/part.tax", ".tax", "/nc/part.tax"},
      {"part.nc", ".tax", "part.tax"},
      {"C:part", ".tax", "C:part.tax"},
      {"C:/nc.old/part", ".tax", "C:/nc.old/part.tax"},
      // A backslash is an ordinary character of a Linux file name.
      {"nc.old\\part", ".tax", "nc.tax"},
      {"/opt/nc.tools/ncreloc", ".ini", "/opt/nc.tools/ncreloc.ini"},
      {"/opt/ncreloc.bin", ".ini", "/opt/ncreloc.ini"},
      {"dir/", ".tax", "dir/.tax"},
#endif
      {NCRELOC_NATIVE(""), NCRELOC_NATIVE(".tax"), NCRELOC_NATIVE(".tax")},
      {NCRELOC_NATIVE("."), NCRELOC_NATIVE(".tax"), NCRELOC_NATIVE(".tax")},
  };
  for (const auto& c : cases) {
    // Wrapping the expected literal in NativeString makes EXPECT_EQ compare text, not pointers,
    // and streaming the name tells which row failed.
    EXPECT_EQ(ReplaceExtension(c.name, c.extension), NativeString(c.result)) << c.name;
  }
}

TEST(PathText, FileNameIsWhatFollowsTheLastSeparator) {
  EXPECT_EQ(FileNamePart(std::u16string_view(u"/opt/nc.tools/ncreloc")), u"ncreloc");
  EXPECT_EQ(FileNamePart(std::u16string_view(u"ncreloc")), u"ncreloc");
  // A path that ends in a separator has an empty file name.
  EXPECT_EQ(FileNamePart(std::u16string_view(u"/opt/")), u"");
  EXPECT_EQ(FileNamePart(std::u16string_view(u"")), u"");
  EXPECT_EQ(FileNamePart(NativeStringView(NCRELOC_NATIVE("/nc.old/part.nc"))),
            NCRELOC_NATIVE("part.nc"));
  // The start is one past the last separator. In "/nc.old/part.nc" the last slash is at index 7,
  // so the start is 8; with no separator it is 0.
  EXPECT_EQ(FileNameStart(NCRELOC_NATIVE("/nc.old/part.nc")), 8u);
  EXPECT_EQ(FileNameStart(NCRELOC_NATIVE("part.nc")), 0u);
  EXPECT_EQ(FileNameStart(NCRELOC_NATIVE("/part.nc")), 1u);
#ifdef _WIN32
  EXPECT_EQ(FileNamePart(std::u16string_view(u"C:\\nc\\part.nc")), u"part.nc");
  // On Windows a drive colon also ends the folder part; elsewhere the colon is an ordinary
  // character.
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
