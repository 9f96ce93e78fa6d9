// Class numbers of the classes section of a DWG file, as a damaged file may
// give them.

#include "DwgLoadSupport.h"
#include "tests/fileio/DwgClassPatch.h"

#include <cstdint>
#include <string>

#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/entities/QeDbEntity.h"
#include "kernel/QeRxDictionary.h"
#include "fileio/dwg/QeDwgErrors.h"

namespace {

class DwgClassNumber : public DwgLoadTest {};

// A number far beyond the classes the section holds is reported and never
// grows the class map to reach it; the drawing loads, the objects of the
// class left out (the first: the plot style names' dictionary with a
// default) as proxies of an unknown class, objects as that class was.
TEST_F(DwgClassNumber, ANumberBeyondTheSectionIsReportedNotReached) {
  const std::vector<uint8_t> original = dwgCorpusFile("drawings/sample_AC1015.dwg");
  if (original.empty()) GTEST_SKIP() << "no corpus";
  // The patch itself is checked: 500 written back gives the file unchanged.
  ASSERT_EQ(withFirstClassNumber(original, 500), original);
  // A negative number (the bit short read as signed) lists the class at
  // the end of the drawing's class dictionary (it is the first read: at its
  // start); its objects are lost all the same.
  for (std::uint16_t number : {std::uint16_t(0xFFF0), std::uint16_t(0x7FFF)}) {
    SCOPED_TRACE(number);
    host().texts.clear();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(withFirstClassNumber(original, number));
    ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
    bool reported = false;
    for (const std::string& text : host().texts)
      reported |= text.find("class number " + std::to_string(std::int16_t(number))) != std::string::npos;
    EXPECT_TRUE(reported);
    if (std::int16_t(number) < 0) {
      EXPECT_EQ(db->classDictionary()->idOfKey(QeString(u"AcDbDictionaryWithDefault")), 0);
    }
    QeDbObjectPtr named = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectId id = dynamic_cast<QeDbDictionary*>(named.get())->getIdAt(QeString(u"ACAD_PLOTSTYLENAME"));
    QeDbObjectPtr object;
    ASSERT_EQ(id.openObject(object, QeDb::kForRead), 0);
    EXPECT_TRUE(object->isProxy());
    EXPECT_EQ(dynamic_cast<QeDbEntity*>(object.get()), nullptr);
    ASSERT_NE(object->impl()->proxyOriginalClass(), nullptr);
    EXPECT_EQ(object->impl()->proxyOriginalClass()->className(), QeString(u"unknown class"));
  }
  // The file as saved still loads cleanly afterwards.
  EXPECT_TRUE(dwgLoadCorpusDrawing("sample_AC1015.dwg"));
}

// A number below 500 is one of the built-in types': the class goes where the
// class dictionary then ends (the first read: its start), the dictionary as
// the file saved gives it, and nothing is reported. A number already given to a class read
// before leaves the later class out, reported naming the first.
TEST_F(DwgClassNumber, ANumberOfABuiltInTypeOrOneAlreadyGiven) {
  const std::vector<uint8_t> original = dwgCorpusFile("drawings/sample_AC1015.dwg");
  if (original.empty()) GTEST_SKIP() << "no corpus";
  QeDbDatabasePtr saved = dwgNewDatabase();
  QeStreamBufPtr savedStream = dwgMemoryStream(original);
  ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(saved.get(), savedStream.get()); }), 0);
  const QeRxDictionary* savedClasses = saved->classDictionary();
  ASSERT_GT(savedClasses->entryCount(), 1);
  const QeString first = savedClasses->keyOfId(0);
  const QeString second = savedClasses->keyOfId(1);
  EXPECT_EQ(first, QeString(u"AcDbDictionaryWithDefault"));
  const auto reported = [&](const std::string& part) {
    for (const std::string& text : host().texts)
      if (text.find(part) != std::string::npos) return true;
    return false;
  };

  for (std::uint16_t number : {std::uint16_t(0), std::uint16_t(42), std::uint16_t(499)}) {
    SCOPED_TRACE(number);
    host().texts.clear();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(withFirstClassNumber(original, number));
    // Nothing gives the number the class left free to another class, so
    // the objects the file gives that number cannot be read.
    EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), eQeDwgFileNeedsRecovery);
    EXPECT_FALSE(reported("class number"));
    const QeRxDictionary* classes = db->classDictionary();
    ASSERT_EQ(classes->entryCount(), savedClasses->entryCount());
    for (int i = 0; i < classes->entryCount(); ++i) EXPECT_EQ(classes->keyOfId(i), savedClasses->keyOfId(i)) << i;
    EXPECT_EQ(classes->idOfKey(first), 0);
  }

  host().texts.clear();
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(withFirstClassNumber(original, 501));
  const int result = dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(reported("Class " + second.toUtf8() + " has the class number 501, already given to " + first.toUtf8() +
                       ": it is left out."));
}

// The classes section of sample_AC1015.dwg with a class name replaced by
// another of the same length, wherever its bytes start in the bit stream.
std::vector<uint8_t> withClassRenamed(std::vector<uint8_t> bytes, const std::string& from, const std::string& to) {
  const std::size_t classes = std::size_t(bytes[0x23]) | std::size_t(bytes[0x24]) << 8 |
                              std::size_t(bytes[0x25]) << 16 | std::size_t(bytes[0x26]) << 24;
  const auto bitAt = [&](std::size_t bit) { return (bytes[classes + bit / 8] >> (7 - bit % 8)) & 1; };
  const std::size_t span = std::min<std::size_t>(4000, bytes.size() - classes) * 8;
  for (std::size_t start = 0; start + from.size() * 8 <= span; ++start) {
    bool same = true;
    for (std::size_t i = 0; i < from.size() * 8 && same; ++i)
      same = bitAt(start + i) == ((std::uint8_t(from[i / 8]) >> (7 - i % 8)) & 1);
    if (!same) continue;
    for (std::size_t i = 0; i < to.size() * 8; ++i) {
      const std::size_t bit = start + i;
      const std::uint8_t mask = std::uint8_t(0x80 >> (bit % 8));
      if ((std::uint8_t(to[i / 8]) >> (7 - i % 8)) & 1)
        bytes[classes + bit / 8] |= mask;
      else
        bytes[classes + bit / 8] &= std::uint8_t(~mask);
    }
    return bytes;
  }
  return {};
}

// A class the file names by an abstract class of this program makes no
// object: the load fails as for an object of a wrong type, not with the
// class's own "Not applicable".
TEST_F(DwgClassNumber, AClassNamedByAnAbstractClassFailsItsObjectsAsOfAWrongType) {
  const std::vector<uint8_t> original = dwgCorpusFile("drawings/sample_AC1015.dwg");
  if (original.empty()) GTEST_SKIP() << "no corpus";
  const std::vector<uint8_t> patched = withClassRenamed(original, "AcDbLayout", "AcDbFilter");
  ASSERT_FALSE(patched.empty());
  ASSERT_NE(patched, original);
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(patched);
  EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), eQeWrongObjectType);
}

}  // namespace
