// Class numbers of the classes section of a DWG file, as a damaged file may
// give them.

#include "DwgLoadSupport.h"
#include "tests/fileio/DwgClassPatch.h"

#include <cstdint>
#include <string>

#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/entities/QeDbEntity.h"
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
  for (std::uint16_t number : {std::uint16_t(0xFFF0), std::uint16_t(0x7FFF)}) {
    SCOPED_TRACE(number);
    host().texts.clear();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(withFirstClassNumber(original, number));
    ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
    bool reported = false;
    for (const std::string& text : host().texts)
      reported |= text.find("class number " + std::to_string(number)) != std::string::npos;
    EXPECT_TRUE(reported);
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

}  // namespace
