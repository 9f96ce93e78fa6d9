// Hatches prepared for older versions: the block reference that stands for a
// hatch in release 12 files and the gradient record of the 14 and 2000
// files, each taken back by the load side.

#include "DwgLoadSupport.h"

#include <sstream>
#include <string>
#include <vector>

#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/tables/QeDbBlockTableRecord.h"

namespace {

class HatchRoundTrip : public DwgLoadTest {};

std::vector<QeDbObjectId> modelSpaceHatches(QeDbDatabase* db) {
  std::vector<QeDbObjectId> ids;
  QeDbObjectPtr record = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  for (const QeDbObjectId& id : qedbBlockImpl(record.get())->entities) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    if (dynamic_cast<QeDbHatch*>(object.get())) ids.push_back(id);
  }
  return ids;
}

// What release 12 data keeps of a hatch: the rebuild takes an island-style
// suffix off the pattern name.
std::string heldText(const QeDbHatch* hatch) {
  const QeDbHatchImpl* h = hatch->hatchImpl();
  std::ostringstream out;
  out.precision(15);
  const std::string name = h->m_patternName.toUtf8();
  out << "plane " << h->m_normal.x << "," << h->m_normal.y << "," << h->m_normal.z << " at " << h->m_elevation
      << "\npattern " << name.substr(0, name.find(',')) << " type " << h->m_patternType << " solid " << h->m_solidFill
      << " angle " << h->m_patternAngle << " scale " << h->m_patternScale << " double " << h->m_patternDouble
      << " style " << h->m_hatchStyle << "\n";
  for (const QeHatchPatternLine& line : h->m_patternLines) {
    out << "line " << line.lineAngle << " " << line.basePoint.x << "," << line.basePoint.y << " "
        << line.patternOffset.x << "," << line.patternOffset.y;
    for (double dash : line.dashes) out << " " << dash;
    out << "\n";
  }
  for (const QeGePoint2d& seed : h->m_seedPoints) out << "seed " << seed.x << "," << seed.y << "\n";
  return out.str();
}

}  // namespace

// Every hatch of the 2000 to 2013 files, prepared for release 12, becomes a
// reference to a block of its pieces whose data rebuilds the hatch.
TEST_F(HatchRoundTrip, CorpusHatchesComeBackFromTheirRelease12Blocks) {
  int rebuilt = 0;
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg",
                           "sample_AC1027.dwg"}) {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = dwgLoadCorpusDrawing(file);
    if (!db) GTEST_SKIP() << "corpus missing";
    const std::vector<QeDbObjectId> ids = modelSpaceHatches(db.get());
    EXPECT_FALSE(ids.empty());
    for (const QeDbObjectId& id : ids) {
      QeDbObjectPtr opened = id.openObjectOrThrow(QeDb::kForWrite);
      auto* hatch = static_cast<QeDbHatch*>(opened.get());
      SCOPED_TRACE(hatch->patternName().toUtf8());
      int exchange = 1;
      QeDbObjectPtr replacement = hatch->replacementForVersion(16, &exchange);
      EXPECT_EQ(exchange, 0);
      auto* reference = dynamic_cast<QeDbBlockReference*>(replacement.get());
      ASSERT_NE(reference, nullptr);
      EXPECT_EQ(reference->layerId(), hatch->layerId());
      // The block holds the pieces of the explode.
      QeDbObjectPtr block = reference->blockTableRecord().openObjectOrThrow(QeDb::kForRead);
      std::vector<QeDbEntityPtr> pieces;
      ASSERT_EQ(hatch->explode(pieces), 0);
      EXPECT_EQ(qedbBlockImpl(block.get())->entities.size(), pieces.size());

      const QeResBufPtr acad = reference->xdataFor(QeString(u"ACAD"));
      ASSERT_TRUE(acad);
      QeDbHatchPtr back = QeDbHatch::createObject();
      ASSERT_TRUE(qedbHatchFromR12Block(back.get(), acad.get(), reference));
      EXPECT_EQ(heldText(back.get()), heldText(hatch));
      ASSERT_EQ(back->numLoops(), hatch->numLoops());
      for (int i = 0; i < hatch->numLoops(); ++i) {
        const QeDbHatchImpl::Loop& mine = hatch->hatchImpl()->m_loops[static_cast<std::size_t>(i)];
        QeDbHatchImpl::Loop theirs = back->hatchImpl()->m_loops[static_cast<std::size_t>(i)];
        // The sources are not found outside the drawing.
        theirs.sourceIds = mine.sourceIds;
        EXPECT_TRUE(theirs.isEqualTo(mine)) << "loop " << i;
      }
      ++rebuilt;
    }
  }
  EXPECT_GE(rebuilt, 8);
}

// The gradient record of version 21 to 24 files: one chunk, or the name in
// a second one when the record would reach 128 bytes; read back whole.
TEST_F(HatchRoundTrip, GradientRecordIsWrittenWholeOrSplitAndReadBack) {
  QeDbDatabasePtr db = dwgNewDatabase();
  db->initializeNew(1);
  struct Case {
    const char16_t* name;
    std::vector<std::size_t> chunks;
  };
  const Case cases[] = {
      {u"LINEAR", {123}},
      {u"CYLINDER10", {127}},
      {u"INVHEMISPHERICAL", {112, 29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8());
    QeDbHatchPtr hatch = QeDbHatch::createObject();
    QeGePoint2dArray square;
    for (QeGePoint2d p : {QeGePoint2d(0, 0), QeGePoint2d(1, 0), QeGePoint2d(1, 1)}) square.append(p);
    hatch->appendPolylineLoop(QeHatchLoopType::kPolyline, square, QeGeDoubleArray());
    QeCmColor a, b;
    a.setColorIndex(5);
    b.setRgb(255, 128, 0);
    hatch->setGradient(QeString(c.name), {a, b}, {0.0, 1.0});
    QeDbHatchImpl* h = hatch->hatchImpl();
    h->m_gradientShift = 0.25;
    h->m_gradientTint = 0.5;
    h->m_gradientOneColor = false;
    h->m_patternAngle = 0.75;
    {
      QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
      qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), hatch.get());
    }
    const QeString name = h->m_gradientName;
    const std::vector<double> values = h->m_gradientValues;
    int exchange = 1;
    EXPECT_FALSE(hatch->replacementForVersion(23, &exchange));

    QeDbXrecordPtr record = openXrecordAtKey(hatch.get(), QeString(u"ACAD_XREC_ROUNDTRIP"), false, 1);
    ASSERT_TRUE(record);
    const QeResBufPtr chain = record->rbChain();
    std::vector<std::size_t> sizes;
    int index = 0;
    for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr(), ++index) {
      if (index % 2 == 0) {
        EXPECT_EQ(rb->restype(), 102);
        EXPECT_EQ(rb->getString(), QeString(index == 0 ? u"Gradient1" : u"Gradient4"));
        continue;
      }
      ASSERT_EQ(rb->restype(), 1004);
      const QeBinaryData& bytes = rb->getBinaryChunk();
      sizes.push_back(bytes.size());
      const std::int32_t first = bytes.data()[0] | bytes.data()[1] << 8;
      EXPECT_EQ(first, c.chunks.size() == 2 && index == 1 ? 88 : static_cast<std::int32_t>(bytes.size()));
    }
    EXPECT_EQ(sizes, c.chunks);
    record.release();

    h->m_gradientName = QeString();
    h->m_gradientColors.clear();
    h->m_gradientValues.clear();
    h->m_gradientShift = h->m_gradientTint = h->m_patternAngle = 0;
    h->m_gradientOneColor = true;
    h->m_gradientFill = false;
    h->restoreRoundTripData(hatch.get(), 0, 23);
    EXPECT_TRUE(h->m_gradientFill);
    EXPECT_EQ(h->m_gradientName, name);
    EXPECT_EQ(h->m_gradientValues, values);
    ASSERT_EQ(h->m_gradientColors.size(), 2u);
    EXPECT_EQ(h->m_gradientColors[0].color(), a.color());
    EXPECT_EQ(h->m_gradientColors[1].color(), b.color());
    EXPECT_EQ(h->m_gradientShift, 0.25);
    EXPECT_EQ(h->m_gradientTint, 0.5);
    EXPECT_FALSE(h->m_gradientOneColor);
    EXPECT_EQ(h->m_patternAngle, 0.75);
    EXPECT_FALSE(openXrecordAtKey(hatch.get(), QeString(u"ACAD_XREC_ROUNDTRIP"), false, 1));
  }
}

// A gradient without its two colours is refused before anything is kept.
TEST_F(HatchRoundTrip, GradientWithoutTwoColoursIsRefused) {
  QeDbDatabasePtr db = dwgNewDatabase();
  db->initializeNew(1);
  QeDbHatchPtr hatch = QeDbHatch::createObject();
  {
    QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), hatch.get());
  }
  QeDbHatchImpl* h = hatch->hatchImpl();
  h->m_solidFill = true;
  h->m_gradientFill = true;
  h->m_gradientColors.resize(1);
  h->m_gradientValues.resize(1);
  int exchange = 0;
  EXPECT_EQ(dwgResultOf([&] { hatch->replacementForVersion(23, &exchange); }), eQeInvalidIndex);
  EXPECT_TRUE(hatch->extensionDictionaryId().isNull());
}

// Blocks added to a drawing whose anonymous blocks kept the numbers of its
// file take numbers no block holds (the count of records names one there).
TEST_F(HatchRoundTrip, AnonymousBlocksTakeNumbersNoBlockHolds) {
  QeDbDatabasePtr db = dwgLoadCorpusDrawing("sample_R12_ascii.dxf");
  if (!db) GTEST_SKIP() << "corpus missing";
  QeDbObjectPtr object = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
  auto* table = static_cast<QeDbSymbolTable*>(object.get());
  std::vector<std::string> names;
  for (const char16_t* name : {u"*X", u"*U", u"*X", u"*U", u"*X", u"*U"}) {
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(name));
    ASSERT_EQ(dwgResultOf([&] { table->add(record.get()); }), 0) << names.size();
    const std::string full = record->getName().toUtf8();
    EXPECT_EQ(table->getIdAt(record->getName()), record->objectId()) << full;
    for (const std::string& earlier : names) EXPECT_NE(full, earlier);
    names.push_back(full);
  }
}
