// The $DIM* variables of a DXF header land in the database's dimension
// block: numbers, flags, colours, texts, and the names of the text style,
// linetypes and arrowhead blocks as ids.

#include <string>

#include "DwgLoadSupport.h"
#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDimensionInfo.h"

namespace {

class CoreDxfDimVars : public DwgLoadTest {
protected:
  QeDbDatabasePtr load(const std::string& file) {
    const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/" + file);
    if (bytes.empty()) return QeDbDatabasePtr();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    const int rc = dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); });
    EXPECT_EQ(rc, 0) << file;
    return rc == 0 ? db : QeDbDatabasePtr();
  }
  static std::string nameOf(const QeDbObjectId& id) {
    QeDbObjectPtr object;
    if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0) return std::string();
    auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get());
    return record ? record->getName().toUtf8() : std::string();
  }
};

// The values the sample drawing's header gives (its ASCII, binary and
// release-12 forms agree on them).
TEST_F(CoreDxfDimVars, HeaderValuesReachTheDimensionBlock) {
  for (const char* file : {"sample_AC1015_ascii.dxf", "sample_AC1015_binary.dxf", "sample_AC1018_ascii.dxf"}) {
    QeDbDatabasePtr db = load(file);
    if (!db) continue;
    const QeDimensionInfo& d = db->dimInfo();
    EXPECT_EQ(d.m_DIMSCALE, 1.0) << file;
    EXPECT_EQ(d.m_DIMASZ, 0.18) << file;
    EXPECT_EQ(d.m_DIMGAP, 0.09) << file;
    EXPECT_TRUE(d.m_DIMTIH) << file;
    EXPECT_TRUE(d.m_DIMTOH) << file;
    EXPECT_EQ(d.m_DIMDEC, 4) << file;
    EXPECT_EQ(d.m_DIMDSEP, 46) << file;
    EXPECT_EQ(d.m_DIMLWD, 15) << file;
    EXPECT_EQ(d.m_DIMLWE, -2) << file;
    EXPECT_EQ(d.m_DIMTOLJ, 1) << file;
    EXPECT_EQ(d.m_DIMALTF, 25.4) << file;
    EXPECT_EQ(d.m_DIMCLRD.colorIndex(), 4) << file;
    EXPECT_EQ(d.m_DIMCLRE.colorIndex(), 6) << file;
    EXPECT_TRUE(d.m_DIMCLRT.isByBlock()) << file;
    EXPECT_EQ(nameOf(d.m_DIMTXSTY), "Standard") << file;
    // "BoxBlank" names the block "_BoxBlank"; an empty name is the default.
    EXPECT_EQ(nameOf(d.m_DIMBLK), "_BoxBlank") << file;
    EXPECT_EQ(arrowheadBlockName(d.m_DIMBLK).toUtf8(), "BoxBlank") << file;
    EXPECT_TRUE(d.m_DIMLDRBLK.isNull()) << file;
  }
}

TEST_F(CoreDxfDimVars, ReleaseTwelveHeaderAndLegacyNames) {
  QeDbDatabasePtr db = load("sample_AC1009_ascii.dxf");
  if (!db) GTEST_SKIP() << "corpus drawing missing";
  const QeDimensionInfo& d = db->dimInfo();
  EXPECT_EQ(d.m_DIMTXT, 0.18);
  EXPECT_EQ(d.m_DIMCLRD.colorIndex(), 4);
  // Upper-case "BOXBLANK" finds the block whatever its spelling.
  EXPECT_EQ(arrowheadBlockName(d.m_DIMBLK).toUtf8().size(), 8u);
}

}  // namespace
