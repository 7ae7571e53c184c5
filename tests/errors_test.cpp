/*
 * Checks exception kinds and the German texts for a failed open and an out-of-range list index.
 */
#include <gtest/gtest.h>

#include "base/errors.h"

using namespace ncreloc;

TEST(Exceptions, KindsAndMessages) {
  EFOpenError e(FileOpenErrorText(u"/x/y.nc", u"No such file or directory"));
  EXPECT_STREQ(e.ClassName(), "EFOpenError");
  EXPECT_EQ(e.Message(), u"Datei /x/y.nc kann nicht geöffnet werden. No such file or directory");
  // Seen through its base, the error still reports the derived class name.
  const EStreamError& base = e;
  EXPECT_STREQ(base.ClassName(), "EFOpenError");
  EXPECT_EQ(ListIndexErrorText(-1, 4),
            u"Listenindex außerhalb des gültigen Bereichs (-1). TStringList Objektbereich ist 0..4");
}
