/*
 * Checks two path functions against tables of inputs and exact results. NormalizeRelativePath
 * folds "." and ".." segments in place, and MakeRelativePath writes the route from a base folder
 * to a target folder. Both report success as a bool and accept either separator, so the tables mix
 * Windows and Unix forms.
 */
#include <gtest/gtest.h>

#include <string>

#include "kernel/QeRelativePath.h"

namespace
{

std::string utf8(const QeString& s)
{
  return s.toUtf8();
}

struct NormalizeCase
{
  const char16_t* input;
  bool ok;
  const char* expected;
};

TEST(ServicesRelativePath, NormalizeFoldsDotsWithEitherSeparator)
{
  // Each ".." removes the folder before it. In "C:\a\..\..\b\" the first pair folds to "C:\..\b\",
  // then the second ".." finds just the drive and the call returns false with that text left in
  // place.
  const NormalizeCase cases[] = {
      {u"C:\\a\\b\\..\\c\\", true, "C:\\a\\c\\"},
      {u"/home/a/b/../c/", true, "/home/a/c/"},
      {u"/home/a/./b/", true, "/home/a/b/"},
      // A run of "." segments goes entirely, not one of every two.
      {u"/a/././b/", true, "/a/b/"},
      {u"C:\\a\\.\\.\\.\\b\\", true, "C:\\a\\b\\"},
      {u"/a/b/c/../../d/", true, "/a/d/"},
      {u"C:\\a/b\\..\\c/", true, "C:\\a\\c/"},
      {u"/plain/path/file.dwg", true, "/plain/path/file.dwg"},
      {u"", true, ""},
      // No folder before the "..": false, changes so far kept.
      {u"a\\..\\b", false, "a\\..\\b"},
      {u"C:\\a\\..\\..\\b\\", false, "C:\\..\\b\\"},
      {u"/x/./../y", true, "/y"},
  };
  for (const NormalizeCase& c : cases)
  {
    QeString path(c.input);
    EXPECT_EQ(NormalizeRelativePath(path), c.ok) << utf8(QeString(c.input));
    EXPECT_EQ(utf8(path), c.expected) << utf8(QeString(c.input));
  }
}

struct RelativeCase
{
  const char16_t* base;
  const char16_t* target;
  bool ok;
  const char* expected;
};

TEST(ServicesRelativePath, MakeRelativeBetweenFolders)
{
  const RelativeCase cases[] = {
      {u"C:\\a\\b\\", u"C:\\a\\c\\d\\", true, "..\\c\\d\\"},
      {u"C:\\a\\", u"C:\\a\\c\\", true, ".\\c\\"},
      {u"C:\\a\\", u"C:\\a\\", true, ".\\"},
      {u"C:\\a\\b\\", u"C:\\a\\", true, "..\\"},
      {u"C:\\a\\b\\c\\", u"C:\\a\\x\\", true, "..\\..\\x\\"},
      {u"/home/u/a/b/", u"/home/u/a/c/d/", true, "../c/d/"},
      {u"/home/u/", u"/home/u/", true, "./"},
      {u"/home/u/a/", u"/home/u/", true, "../"},
      // Segments must match whole: "ab" is not "a".
      {u"/p/ab/", u"/p/a/x/", true, "../a/x/"},
      // The base's separator is the one written.
      {u"C:\\a\\b\\", u"C:/a/c/", true, "..\\c/"},
  };
  for (const RelativeCase& c : cases)
  {
    // The preset text shows that success replaces the output.
    QeString out(u"unchanged");
    EXPECT_EQ(MakeRelativePath(QeString(c.base), QeString(c.target), out), c.ok) << utf8(QeString(c.base));
    EXPECT_EQ(utf8(out), c.expected) << utf8(QeString(c.base)) << " -> " << utf8(QeString(c.target));
  }
}

TEST(ServicesRelativePath, MakeRelativeFailsWithoutCommonRoot)
{
  // The null expected values are not read in the loop below; a failed call must leave the output
  // as it was.
  const RelativeCase cases[] = {
      {u"C:\\a\\", u"D:\\a\\", false, nullptr},
      // Case matters in segment comparison.
      {u"C:\\A\\", u"c:\\a\\", false, nullptr},
      {u"", u"C:\\a\\", false, nullptr},
      {u"C:\\a\\", u"", false, nullptr},
  };
  for (const RelativeCase& c : cases)
  {
    QeString out(u"unchanged");
    EXPECT_FALSE(MakeRelativePath(QeString(c.base), QeString(c.target), out));
    EXPECT_EQ(utf8(out), "unchanged");
  }
}

} // namespace
