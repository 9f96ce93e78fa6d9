// Hatches prepared for older versions: the block reference that stands for a
// hatch in release 12 files and the gradient record of the 14 and 2000
// files, each taken back by the load side.

#include "DwgLoadSupport.h"

#include <sstream>
#include <string>
#include <vector>

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeLineSeg2d.h"
#include "tests/database/core/HostVariablesScope.h"

namespace {

// Takes hatches down to older versions and back, and compares the result with text or values noted
// before the trip. Some tests call the conversion directly (replacementForVersion,
// qedbHatchToR12Block, saveRoundTripData) and then the matching restore on a detached hatch or on
// the same hatch with its fields wiped. Others write a whole drawing to release 12 in memory and
// read it into a new database. The helpers turn hatches and extended data into plain strings, so
// that a mismatch shows which part was lost. Tests that need the sample drawings are skipped when
// those are missing.
class HatchRoundTrip : public DwgLoadTest {};

// Gives the ids in the order of the block's entity list, which lets callers address hatches by
// position. Only model space is searched, and each object is closed again before the next one is
// opened, so the ids can be reopened for write.
std::vector<QeDbObjectId> modelSpaceHatches(QeDbDatabase* db) {
  std::vector<QeDbObjectId> ids;
  QeDbObjectPtr record = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  for (const QeDbObjectId& id : qedbBlockImpl(record.get())->entities) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    if (dynamic_cast<QeDbHatch*>(object.get())) ids.push_back(id);
  }
  return ids;
}

// The drawings whose hatches the round trips take.
const char* const kSampleDrawings[] = {"sample_AC1015.dwg", "sample_AC1018.dwg", "sample_AC1021.dwg",
                                       "sample_AC1024.dwg", "sample_AC1027.dwg"};

// What release 12 data keeps of a hatch: the rebuild takes an island-style
// suffix off the pattern name.
std::string heldText(const QeDbHatch* hatch) {
  const QeDbHatchImpl* h = hatch->hatchImpl();
  std::ostringstream out;
  // Fifteen digits let a difference in the last bits of a rebuilt double pass, while gradientText
  // below prints seventeen because its values must return exactly.
  out.precision(15);
  const std::string name = h->m_patternName.toUtf8();
  // With no comma in the name, find gives npos and substr keeps the whole name; a name such as
  // "ANSI31,_I" is cut to "ANSI31". The style itself is still compared, through m_hatchStyle.
  out << "plane " << h->m_normal.x << "," << h->m_normal.y << "," << h->m_normal.z << " at " << h->m_elevation
      << "\npattern " << name.substr(0, name.find(',')) << " type " << h->m_patternType << " solid " << h->m_solidFill
      << " angle " << h->m_patternAngle << " scale " << h->m_patternScale << " double " << h->m_patternDouble
      << " style " << h->m_hatchStyle << "\n";
  // Pattern lines, their dashes and the seed points are printed in stored order, so a rebuild that
  // only reorders them also counts as a difference.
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
  for (const char* file : kSampleDrawings) {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = dwgLoadCorpusDrawing(file);
    if (!db) GTEST_SKIP() << "corpus missing";
    const std::vector<QeDbObjectId> ids = modelSpaceHatches(db.get());
    EXPECT_FALSE(ids.empty());
    for (const QeDbObjectId& id : ids) {
      QeDbObjectPtr opened = id.openObjectOrThrow(QeDb::kForWrite);
      auto* hatch = static_cast<QeDbHatch*>(opened.get());
      SCOPED_TRACE(hatch->patternName().toUtf8());
      // Starts as true so that the check after the call proves the conversion itself set it to
      // false.
      bool exchange = true;
      QeDbObjectId standIn;
      QeDbObjectPtr replacement = hatch->replacementForVersion(16, standIn, exchange);
      EXPECT_FALSE(exchange);
      auto* reference = dynamic_cast<QeDbBlockReference*>(replacement.get());
      ASSERT_NE(reference, nullptr);
      EXPECT_EQ(reference->layerId(), hatch->layerId());
      // The block holds the pieces of the explode.
      QeDbObjectPtr block = reference->blockTableRecord().openObjectOrThrow(QeDb::kForRead);
      std::vector<QeDbEntityPtr> pieces;
      // Exploding again gives an independent count to hold the block's contents against. It runs
      // after the replacement was made, so it also shows that the hatch can still be exploded.
      ASSERT_EQ(hatch->explode(pieces), 0);
      EXPECT_EQ(qedbBlockImpl(block.get())->entities.size(), pieces.size());

      const QeResBufPtr acad = reference->xdataFor(QeString(u"ACAD"));
      ASSERT_TRUE(acad);
      // The key a load keeps is made from the hatch, the one a write
      // compares it with from the list written: they must agree.
      EXPECT_EQ(qedbHatchR12Key(hatch), qedbHatchR12Key(acad.get()));
      // The rebuilt hatch is never added to a database; the reference and its extended data are
      // all that the rebuild gets.
      QeDbHatchPtr back = QeDbHatch::createObject();
      ASSERT_TRUE(qedbHatchFromR12Block(back.get(), acad.get(), reference));
      EXPECT_EQ(heldText(back.get()), heldText(hatch));
      // An assertion rather than an expectation, because the loop below indexes both loop lists
      // with the same counter.
      ASSERT_EQ(back->numLoops(), hatch->numLoops());
      for (int i = 0; i < hatch->numLoops(); ++i) {
        const QeDbHatchImpl::Loop& mine = hatch->hatchImpl()->m_loops[static_cast<std::size_t>(i)];
        // A copy, not a reference: its source ids are overwritten before the comparison, and the
        // rebuilt hatch must not change with it.
        QeDbHatchImpl::Loop theirs = back->hatchImpl()->m_loops[static_cast<std::size_t>(i)];
        // The sources are not found outside the drawing.
        theirs.sourceIds = mine.sourceIds;
        EXPECT_TRUE(theirs.isEqualTo(mine)) << "loop " << i;
      }
      ++rebuilt;
    }
  }
  // Guards against a run that passes because hardly any hatch was met; the count covers all the
  // drawings together.
  EXPECT_GE(rebuilt, 8);
}

// The gradients of the 2000 to 2013 files, prepared for versions 21 and 23,
// come back whole from their record.
TEST_F(HatchRoundTrip, CorpusGradientsComeBackFromTheirRecord) {
  const auto gradientText = [](const QeDbHatchImpl* h) {
    std::ostringstream out;
    out.precision(17);
    out << h->m_gradientFill << " " << h->m_gradientName.toUtf8() << " angle " << h->m_patternAngle << " shift "
        << h->m_gradientShift << " tint " << h->m_gradientTint << " one " << h->m_gradientOneColor;
    // The at() call throws when there are fewer values than colours, so lists of unequal length
    // cannot pass as a shorter text.
    for (std::size_t i = 0; i < h->m_gradientColors.size(); ++i)
      out << " " << h->m_gradientColors[i].color() << "@" << h->m_gradientValues.at(i);
    return out.str();
  };
  int restored = 0;
  for (const char* file : kSampleDrawings) {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = dwgLoadCorpusDrawing(file);
    if (!db) GTEST_SKIP() << "corpus missing";
    for (const QeDbObjectId& id : modelSpaceHatches(db.get())) {
      QeDbObjectPtr opened = id.openObjectOrThrow(QeDb::kForWrite);
      auto* hatch = static_cast<QeDbHatch*>(opened.get());
      QeDbHatchImpl* h = hatch->hatchImpl();
      if (!h->m_gradientFill) continue;
      // Taken before the first conversion and used for both versions, so anything lost on the way
      // through 21 would show up again at 23.
      const std::string expected = gradientText(h);
      SCOPED_TRACE(expected);
      // Both versions run on the same hatch, one after the other: the second pass starts from what
      // the first restore put back.
      for (int version : {21, 23}) {
        bool exchange = true;
        QeDbObjectId standIn;
        // No replacement object comes back here, unlike for version 16: the hatch itself stays and
        // carries the gradient in a record of its own.
        EXPECT_FALSE(hatch->replacementForVersion(version, standIn, exchange));
        EXPECT_FALSE(exchange);
        // The gradient is wiped so that the values compared below can only come from the record.
        // The pattern angle is wiped too, since the record keeps it with the gradient.
        h->m_gradientFill = false;
        h->m_gradientName = QeString();
        h->m_gradientColors.clear();
        h->m_gradientValues.clear();
        h->m_gradientShift = h->m_gradientTint = h->m_patternAngle = 0;
        h->restoreRoundTripData(hatch, 0, version);
        EXPECT_EQ(gradientText(h), expected) << version;
        // The restore uses the record up. One left behind would still be there when the next
        // version is prepared.
        EXPECT_FALSE(openXrecordAtKey(hatch, QeString(u"ACAD_XREC_ROUNDTRIP"), false, 1));
        ++restored;
      }
    }
  }
  // Each gradient hatch counts twice, once for each version, so a single one in the samples is
  // enough to reach this.
  EXPECT_GE(restored, 2);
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
  // The sizes follow the length of the name: 6 letters give 123 bytes and 10 give 127, so the rest
  // takes 117. The 16 letters of the last name would make 133, past the limit, and the record is
  // split into 112 and 29 bytes.
  const Case cases[] = {
      {u"LINEAR", {123}},
      {u"CYLINDER10", {127}},
      {u"INVHEMISPHERICAL", {112, 29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8());
    QeDbHatchPtr hatch = QeDbHatch::createObject();
    QeGePoint2dArray square;
    // Three points are enough for a closed loop; the shape plays no part in the gradient record.
    for (QeGePoint2d p : {QeGePoint2d(0, 0), QeGePoint2d(1, 0), QeGePoint2d(1, 1)}) square.append(p);
    hatch->appendPolylineLoop(QeHatchLoopType::kPolyline, square, QeGeDoubleArray());
    QeCmColor a, b;
    a.setColorIndex(5);
    b.setRgb(255, 128, 0);
    hatch->setGradient(QeString(c.name), {a, b}, {0.0, 1.0});
    QeDbHatchImpl* h = hatch->hatchImpl();
    // Values unlike the ones set before the restore further down, so a field that the record fails
    // to carry is noticed.
    h->m_gradientShift = 0.25;
    h->m_gradientTint = 0.5;
    h->m_gradientOneColor = false;
    h->m_patternAngle = 0.75;
    {
      // The inner block closes model space again before the hatch is prepared; the hatch itself
      // stays open throughout.
      QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
      qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), hatch.get());
    }
    // Read back from the hatch rather than taken from the case, so the comparison holds whatever
    // form setGradient stores.
    const QeString name = h->m_gradientName;
    const std::vector<double> values = h->m_gradientValues;
    bool exchange = true;
    QeDbObjectId standIn;
    EXPECT_FALSE(hatch->replacementForVersion(23, standIn, exchange));

    QeDbXrecordPtr record = openXrecordAtKey(hatch.get(), QeString(u"ACAD_XREC_ROUNDTRIP"), false, 1);
    ASSERT_TRUE(record);
    const QeResBufPtr chain = record->rbChain();
    std::vector<std::size_t> sizes;
    int index = 0;
    // Labels and chunks alternate: even positions hold a 102 label and odd ones the 1004 bytes
    // that belong to it. A split record is therefore four items long, Gradient1 with its chunk and
    // then Gradient4 with the name's.
    for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr(), ++index) {
      if (index % 2 == 0) {
        EXPECT_EQ(rb->restype(), 102);
        EXPECT_EQ(rb->getString(), QeString(index == 0 ? u"Gradient1" : u"Gradient4"));
        continue;
      }
      ASSERT_EQ(rb->restype(), 1004);
      const QeBinaryData& bytes = rb->getBinaryChunk();
      sizes.push_back(bytes.size());
      // The chunk opens with a length, low byte first. It equals the chunk's size, except in the
      // first chunk of a split record, where it is 88 although the chunk holds 112 bytes.
      const std::int32_t first = bytes.data()[0] | bytes.data()[1] << 8;
      EXPECT_EQ(first, c.chunks.size() == 2 && index == 1 ? 88 : static_cast<std::int32_t>(bytes.size()));
    }
    EXPECT_EQ(sizes, c.chunks);
    // Closed before the restore, which takes this same record out of the hatch.
    record.release();

    h->m_gradientName = QeString();
    h->m_gradientColors.clear();
    h->m_gradientValues.clear();
    h->m_gradientShift = h->m_gradientTint = h->m_patternAngle = 0;
    // Set to the opposite of what was saved, so that only a restore that writes the flag can turn
    // it false again.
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
  // One colour and one value, set directly on the implementation, give a gradient flag with a list
  // that is too short.
  h->m_gradientColors.resize(1);
  h->m_gradientValues.resize(1);
  bool exchange = true;
  QeDbObjectId standIn;
  EXPECT_EQ(dwgResultOf([&] { hatch->replacementForVersion(23, standIn, exchange); }), eQeInvalidIndex);
  // The refusal comes before an extension dictionary is made for the record, so the failed call
  // leaves nothing attached to the hatch.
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
  // Only the prefixes are given; adding the record completes the name with a number. The two kinds
  // alternate, so numbering is tested with blocks of the other kind added in between.
  for (const char16_t* name : {u"*X", u"*U", u"*X", u"*U", u"*X", u"*U"}) {
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(name));
    ASSERT_EQ(dwgResultOf([&] { table->add(record.get()); }), 0) << names.size();
    const std::string full = record->getName().toUtf8();
    // Looking the name up must lead back to the record just added. If an older block already held
    // that name, the lookup could find that block instead.
    EXPECT_EQ(table->getIdAt(record->getName()), record->objectId()) << full;
    for (const std::string& earlier : names) EXPECT_NE(full, earlier);
    names.push_back(full);
  }
}

namespace {

// Writes the drawing to a memory stream and reads the bytes into a new database, so nothing is
// shared between the two but the file's contents. Ids from the first drawing mean nothing in the
// second; callers carry handles across instead.
QeDbDatabasePtr throughRelease12(QeDbDatabase* db) {
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  qeWriteR12Dwg(db, stream.get());
  std::vector<std::uint8_t> bytes(stream->length());
  // Writing leaves the position at the end, so the stream has to be rewound before its bytes are
  // copied out.
  stream->seek(0, 0);
  stream->readBytes(bytes.data(), bytes.size());
  QeDbDatabasePtr back = dwgNewDatabase();
  QeStreamBufPtr in = dwgMemoryStream(bytes);
  qedbReadDrawing(back.get(), in.get());
  return back;
}

// Counts the records of the block table, the layouts' own blocks included. Callers therefore
// compare it with an earlier count and never with a fixed number.
int blockCount(QeDbDatabase* db) {
  QeDbObjectPtr object = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
  int count = 0;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(object.get()), true, true);
       !it->done(); it->step())
    ++count;
  return count;
}

// Model space is open for write only during the call, so callers can go on to list or convert its
// entities. The entity itself stays open in the caller's hands.
QeDbObjectId appendToModelSpace(QeDbDatabase* db, QeDbEntity* entity) {
  QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  return qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), entity);
}

// Builds a linked chain from pairs of group code and text. The text is read as decimal for 1070
// and as hexadecimal for 1005, so "19" under 1070 is nineteen but "1F" under 1005 is handle 31;
// other codes keep it as a string. An empty list gives a null chain.
QeResBufPtr chainOf(const std::vector<std::pair<int, std::u16string>>& items) {
  QeResBufPtr head;
  QeResBufPtr tail;
  for (const auto& [code, text] : items) {
    QeResBufPtr item;
    if (code == 1070) {
      item = QeResBuf::newInt16(code, static_cast<std::int16_t>(std::stoi(QeString(text.c_str()).toUtf8())));
    } else if (code == 1005) {
      item = QeResBuf::newWithRestype(code);
      item->setHandle(QeDbHandle(std::stoull(QeString(text.c_str()).toUtf8(), nullptr, 16)));
    } else {
      item = QeResBuf::newString(code, QeString(text.c_str()));
    }
    if (tail)
      tail->setNext(item.get());
    else
      head = item;
    tail = item;
  }
  return head;
}

// The reverse of chainOf, one "code value; " for each item, for example "1001 OTHER; 1070 7; ". A
// null chain gives an empty text, which is how an object without such data reads. Codes other than
// 1070 and 1005 are taken to hold strings.
std::string chainText(const QeResBuf* rb) {
  std::string out;
  for (; rb; rb = rb->nextPtr()) {
    out += std::to_string(rb->restype()) + " ";
    if (rb->restype() == 1070)
      out += std::to_string(rb->getInt16());
    else if (rb->restype() == 1005)
      out += rb->getHandle().toString().toUtf8();
    else
      out += rb->getString().toUtf8();
    out += "; ";
  }
  return out;
}

// Keeps the database together with the id, since the id is of use only while its drawing lives.
struct Release12Drawing {
  QeDbDatabasePtr db;
  QeDbObjectId circle;
};

// A circle bounding an associative user-defined pattern that carries data of
// another application, and a solid square beside it.
Release12Drawing release12Drawing() {
  // The pattern hatch goes into model space before the solid one, and the tests rely on that order
  // when they take the first or the second hatch.
  Release12Drawing out{dwgNewDatabase(), QeDbObjectId()};
  QeDbDatabase* db = out.db.get();
  db->initializeNew(1);
  // The application name has to be registered in the drawing before extended data can be filed
  // under it.
  db->addRegAppName(QeString(u"OTHER"));
  QeSmartPtr<QeDbCircle> circle = QeDbCircle::createObject();
  circle->setCenter(QeGePoint3d(5, 5, 0));
  circle->setRadius(2);
  out.circle = appendToModelSpace(db, circle.get());

  QeDbHatchPtr pattern = QeDbHatch::createObject();
  pattern->setDatabaseDefaults(db);
  pattern->setPattern(0, QeString(u"_USER"));
  pattern->setPatternAngle(0.3);
  pattern->setPatternSpace(0.5);
  QeHatchEdges edges;
  // The edge has the circle entity's centre and radius, so the loop matches the source it is tied
  // to below.
  edges.push_back(std::make_unique<QeGeCircArc2d>(QeGePoint2d(5, 5), 2.0));
  pattern->appendLoop(QeHatchLoopType::kExternal, std::move(edges));
  pattern->appendSeedPoint(QeGePoint2d(5, 5));
  // The hatch is added first because the steps after it need its object id, or link it to another
  // object of the drawing.
  appendToModelSpace(db, pattern.get());
  pattern->setSourceIdsAt(0, {out.circle});
  pattern->setAssociative(true);
  // The link is made in both directions: the hatch names the circle as its source, and the circle
  // lists the hatch as a reactor.
  circle->addPersistentReactor(pattern->objectId());
  pattern->setExtendedData(chainOf({{1001, u"OTHER"}, {1070, u"7"}}).get());

  QeDbHatchPtr solid = QeDbHatch::createObject();
  solid->setDatabaseDefaults(db);
  solid->setPattern(1, QeString(u"SOLID"));
  QeGePoint2dArray square;
  for (QeGePoint2d p : {QeGePoint2d(10, 0), QeGePoint2d(12, 0), QeGePoint2d(12, 2), QeGePoint2d(10, 2)})
    square.append(p);
  solid->appendPolylineLoop(QeHatchLoopType::kExternal | QeHatchLoopType::kPolyline, square, QeGeDoubleArray());
  solid->setAssociative(false);
  appendToModelSpace(db, solid.get());
  return out;
}

// One text for each hatch, in block order, so comparing two of these lists also checks that no
// hatch was lost, added or moved to another place.
std::vector<std::string> hatchTexts(QeDbDatabase* db) {
  std::vector<std::string> texts;
  for (const QeDbObjectId& id : modelSpaceHatches(db)) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    texts.push_back(heldText(static_cast<QeDbHatch*>(object.get())));
  }
  return texts;
}

// Only the data filed under ACAD is read, where the back reference to the hatch is kept; a
// boundary without any gives an empty text.
std::string boundaryText(const QeDbObjectId& boundary) {
  QeDbObjectPtr object = boundary.openObjectOrThrow(QeDb::kForRead);
  return chainText(object->xdataFor(QeString(u"ACAD")).get());
}

}  // namespace

// Hatches written to a release 12 file come back with their boundaries and
// their other data; written again as read, each goes back to its own block,
// so a round trip leaves no block behind, while a hatch changed since gets
// a block of its own.
TEST_F(HatchRoundTrip, Release12FilesKeepHatchesAndAddNoBlocksWhenWrittenAgain) {
  Release12Drawing drawing = release12Drawing();
  const std::vector<std::string> texts = hatchTexts(drawing.db.get());
  ASSERT_EQ(texts.size(), 2u);
  const int blocks = blockCount(drawing.db.get());
  // The handle is what survives the file, and it finds the circle again in each drawing read back.
  const QeDbHandle circleHandle = drawing.circle.handle();

  QeDbDatabasePtr back = throughRelease12(drawing.db.get());
  // Writing leaves the drawing written as it was.
  EXPECT_EQ(hatchTexts(drawing.db.get()), texts);
  EXPECT_EQ(blockCount(drawing.db.get()), blocks);
  std::vector<QeDbObjectId> hatches = modelSpaceHatches(back.get());
  ASSERT_EQ(hatches.size(), 2u);
  const QeDbHandle patternHandle = hatches[0].handle();
  const QeDbObjectId circle = back->objectIdOfHandle(circleHandle, false);
  {
    QeDbObjectPtr object = hatches[0].openObjectOrThrow(QeDb::kForRead);
    auto* pattern = static_cast<QeDbHatch*>(object.get());
    EXPECT_TRUE(pattern->associative());
    // Compared with an id of the drawing read back, so the source must have been resolved there
    // and not merely carried along as a handle.
    EXPECT_EQ(pattern->sourceIdsAt(0), std::vector<QeDbObjectId>{circle});
    EXPECT_EQ(chainText(pattern->xdataFor(QeString(u"OTHER")).get()), "1001 OTHER; 1070 7; ");
  }
  // The boundary's back reference makes the hatch its reactor again.
  const auto reactorHandles = [](const QeDbObjectId& boundary) {
    QeDbObjectPtr object = boundary.openObjectOrThrow(QeDb::kForRead);
    std::vector<QeDbHandle> handles;
    for (const QeDbObjectId& id : object->getPersistentReactors()) handles.push_back(id.handle());
    return handles;
  };
  // Exactly one handle is expected, so a reactor added twice would fail as well as a missing one.
  EXPECT_EQ(reactorHandles(circle), std::vector<QeDbHandle>{patternHandle});

  QeDbDatabasePtr again = throughRelease12(back.get());
  EXPECT_EQ(hatchTexts(again.get()), texts);
  // One block for each of the two hatches, even after two trips. Had the second write made new
  // blocks, there would be four more than at the start.
  EXPECT_EQ(blockCount(again.get()), blocks + 2);
  EXPECT_EQ(reactorHandles(again->objectIdOfHandle(circleHandle, false)), std::vector<QeDbHandle>{patternHandle});

  hatches = modelSpaceHatches(again.get());
  ASSERT_EQ(hatches.size(), 2u);
  {
    QeDbObjectPtr object = hatches[1].openObjectOrThrow(QeDb::kForWrite);
    // Moving the solid hatch makes it differ from the data its block was made from, so that block
    // no longer stands for it.
    ASSERT_EQ(static_cast<QeDbEntity*>(object.get())->transformBy(QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0))),
              0);
  }
  const std::vector<std::string> moved = hatchTexts(again.get());
  QeDbDatabasePtr third = throughRelease12(again.get());
  // The two blocks from before are still counted, and the moved hatch adds one; the untouched
  // pattern hatch adds none.
  EXPECT_EQ(blockCount(third.get()), blocks + 3);
  const std::vector<QeDbObjectId> last = modelSpaceHatches(third.get());
  ASSERT_EQ(last.size(), 2u);
  QeDbObjectPtr object = last[1].openObjectOrThrow(QeDb::kForRead);
  QeGePoint2dArray vertices;
  QeGeDoubleArray bulges;
  static_cast<QeDbHatch*>(object.get())->getPolylineLoopAt(0, vertices, bulges);
  ASSERT_GE(vertices.length(), 1u);
  // The square's first corner was (10, 0), and the move by 10 along x puts it at (20, 0): the new
  // place is read back, not the one in the old block.
  EXPECT_EQ(vertices[0], QeGePoint2d(20, 0));
}

// Writing puts references in the hatches' places only for the time it
// takes: the drawing keeps its hatches and blocks whether it records undo
// or not, and an undo it records is not spent on the write.
TEST_F(HatchRoundTrip, Release12WritesLeaveTheDrawingAsItWasWhateverItsUndoRecording) {
  for (const bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "recording" : "not recording");
    Release12Drawing drawing = release12Drawing();
    QeDbDatabase* db = drawing.db.get();
    db->setUndoRecording(recording);
    const std::vector<std::string> texts = hatchTexts(db);
    const int blocks = blockCount(db);
    // Noted as a pointer, to show that the very same undo filer is in place after the write and
    // not one put in its stead.
    const QeDbUndoFiler* filer = db->dbImpl()->m_pUndoFiler;
    QeDbDatabasePtr back = throughRelease12(db);
    EXPECT_EQ(modelSpaceHatches(back.get()).size(), 2u);
    EXPECT_EQ(hatchTexts(db), texts);
    EXPECT_EQ(blockCount(db), blocks);
    EXPECT_EQ(db->isUndoRecording(), recording);
    EXPECT_EQ(db->dbImpl()->m_pUndoFiler, filer);
    EXPECT_EQ(db->numActiveTransactions(), 0);
  }
}

namespace {
// An associative pattern hatch in model space whose one source is a line
// (left open for write).
QeDbHatchPtr hatchBoundedByALine(QeDbDatabase* db, QeSmartPtr<QeDbLine>& line) {
  // The line runs along the first edge of a 4 by 3 triangle; the other two edges have no source
  // object. The line is not given the hatch as a reactor here, so a test that needs that link adds
  // it.
  line = QeDbLine::createObject();
  line->setEndPoint(QeGePoint3d(4, 0, 0));
  const QeDbObjectId lineId = appendToModelSpace(db, line.get());
  QeDbHatchPtr hatch = QeDbHatch::createObject();
  hatch->setDatabaseDefaults(db);
  hatch->setPattern(0, QeString(u"_USER"));
  QeHatchEdges edges;
  edges.push_back(std::make_unique<QeGeLineSeg2d>(QeGePoint2d(0, 0), QeGePoint2d(4, 0)));
  edges.push_back(std::make_unique<QeGeLineSeg2d>(QeGePoint2d(4, 0), QeGePoint2d(0, 3)));
  edges.push_back(std::make_unique<QeGeLineSeg2d>(QeGePoint2d(0, 3), QeGePoint2d(0, 0)));
  hatch->appendLoop(QeHatchLoopType::kExternal, std::move(edges));
  appendToModelSpace(db, hatch.get());
  // The sources are set once the line and the hatch are both in the drawing, before the hatch is
  // marked associative.
  hatch->setSourceIdsAt(0, {lineId});
  hatch->setAssociative(true);
  return hatch;
}
}  // namespace

// The back reference of a boundary names each hatch once: added to the
// group it has, or in a group of its own when it has none or one without
// its closing brace.
TEST_F(HatchRoundTrip, BoundariesNameTheirHatchOnceInTheirBackReference) {
  using Items = std::vector<std::pair<int, std::u16string>>;
  struct Case {
    const char* what;
    Items before;  // "SELF" stands for the hatch's handle
    const char* after;
  };
  // The group is matched whatever the case of its name, and its spelling is kept, as the second
  // row shows. In the last row the unclosed group is left as it stands and a complete one follows
  // it.
  const Case cases[] = {
      {"no data", {}, "1001 ACAD; 1000 ASC_BOUNDS; 1002 {; 1070 19; 1005 SELF; 1002 }; "},
      {"another hatch named",
       {{1001, u"ACAD"}, {1000, u"asc_bounds"}, {1002, u"{"}, {1070, u"19"}, {1005, u"1F"}, {1002, u"}"}},
       "1001 ACAD; 1000 asc_bounds; 1002 {; 1070 19; 1005 1F; 1005 SELF; 1002 }; "},
      {"this hatch named already",
       {{1001, u"ACAD"}, {1000, u"ASC_BOUNDS"}, {1002, u"{"}, {1070, u"19"}, {1005, u"SELF"}, {1002, u"}"}},
       "1001 ACAD; 1000 ASC_BOUNDS; 1002 {; 1070 19; 1005 SELF; 1002 }; "},
      {"group without its brace",
       {{1001, u"ACAD"}, {1000, u"ASC_BOUNDS"}, {1002, u"{"}, {1070, u"19"}, {1005, u"1F"}},
       "1001 ACAD; 1000 ASC_BOUNDS; 1002 {; 1070 19; 1005 1F; 1000 ASC_BOUNDS; 1002 {; 1070 19; 1005 SELF; 1002 }; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeDbDatabasePtr db = dwgNewDatabase();
    db->initializeNew(1);
    QeSmartPtr<QeDbLine> line;
    QeDbHatchPtr hatch = hatchBoundedByALine(db.get(), line);
    const QeDbObjectId lineId = line->objectId();
    const std::u16string self = QeString(hatch->objectId().handle().toString()).c_str();
    // A copy, because the handle that takes the place of "SELF" is known only once this case's
    // hatch exists.
    Items before = c.before;
    for (auto& item : before)
      if (item.second == u"SELF") item.second = self;
    if (!before.empty()) line->setExtendedData(chainOf(before).get());
    // The line must be closed before the conversion, which has to open the boundary to write the
    // back reference.
    line.release();

    ASSERT_TRUE(qedbHatchToR12Block(hatch.get()));
    std::string expected = c.after;
    // The loop ends because a handle's text is made of hexadecimal digits and can never contain
    // "SELF" again.
    for (std::size_t at; (at = expected.find("SELF")) != std::string::npos;)
      expected.replace(at, 4, hatch->objectId().handle().toString().toUtf8());
    EXPECT_EQ(boundaryText(lineId), expected);
  }
}

// Without round-trip data the boundaries are left as they are: no back
// reference, and the hatch stays among their reactors.
TEST_F(HatchRoundTrip, WithoutRoundTripDataTheBoundariesAreNotTouched) {
  QeDbDatabasePtr db = dwgNewDatabase();
  db->initializeNew(1);
  QeSmartPtr<QeDbLine> line;
  QeDbHatchPtr hatch = hatchBoundedByALine(db.get(), line);
  const QeDbObjectId lineId = line->objectId();
  const QeDbObjectId hatchId = hatch->objectId();
  // The helper does not make this link, so it is added here; without it the last check would have
  // nothing to find.
  line->addPersistentReactor(hatchId);
  line.release();
  bool replaced = false;
  {
    HostVariablesScope hostVars(db.get());
    hostVars.setSaveRoundTrip(false);
    // Only whether a replacement was made is kept; the object itself is let go at once, before the
    // boundary is looked at.
    replaced = static_cast<bool>(qedbHatchToR12Block(hatch.get()));
  }
  ASSERT_TRUE(replaced);
  EXPECT_EQ(boundaryText(lineId), "");
  EXPECT_TRUE(lineId.openObjectOrThrow(QeDb::kForRead)->hasPersistentReactor(hatchId));
}

// What versions up to 2000 show of a hatch's colour: a gradient its first
// colour, and their DWG files from version 17 on, while round-trip data is
// kept, a true colour its nearest index.
TEST_F(HatchRoundTrip, OlderVersionsShowAGradientByItsFirstColourAndTrueColoursByIndex) {
  QeDbDatabasePtr db = dwgNewDatabase();
  db->initializeNew(1);
  QeCmColor orange;
  orange.setRgb(255, 128, 0);
  QeCmColor blue;
  blue.setColorIndex(5);
  // The expected colours are worked out with the library's own conversion, so the orange's nearest
  // index is not written down as a number.
  const QeEntityColor orangeColor(orange.color());
  QeEntityColor orangeIndex;
  orangeIndex.setPaletteIndex(orangeColor.paletteIndex());
  const QeEntityColor blueColor(blue.color());
  enum Fill { kPattern, kGradient, kGradientWithoutColours };
  struct Case {
    const char* what;
    Fill fill;
    QeCmColor first;  // the gradient's first colour or the entity's
    int format;
    int version;
    bool roundTrip;
    int code;
    QeEntityColor expected;
  };
  // Format 0 is DWG and 1 is DXF. The same orange becomes an index for DWG at 19, but stays a true
  // colour at 16, below the range, in DXF at 19, and at 19 without round-trip data. The blue
  // gradient on an orange hatch turns blue at 23 and stays orange at 25.
  const Case cases[] = {
      {"gradient for 2000", kGradient, blue, 0, 23, true, 0, blueColor},
      {"gradient for 2004 keeps its colour", kGradient, blue, 0, 25, true, 0, orangeColor},
      {"gradient without round-trip data", kGradient, orange, 0, 23, false, 0, orangeColor},
      {"true-colour gradient in DWG", kGradient, orange, 0, 23, true, 0, orangeIndex},
      {"true colour for R13 DWG", kPattern, orange, 0, 19, true, 0, orangeIndex},
      {"true colour for R12 DWG", kPattern, orange, 0, 16, true, 0, orangeColor},
      {"true colour for R13 DXF", kPattern, orange, 1, 19, true, 0, orangeColor},
      {"true colour without round-trip data", kPattern, orange, 0, 19, false, 0, orangeColor},
      {"gradient without colours", kGradientWithoutColours, orange, 0, 23, true, eQeInvalidIndex, orangeColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeDbHatchPtr hatch = QeDbHatch::createObject();
    hatch->setDatabaseDefaults(db.get());
    QeGePoint2dArray square;
    for (QeGePoint2d p : {QeGePoint2d(0, 0), QeGePoint2d(1, 0), QeGePoint2d(1, 1)}) square.append(p);
    hatch->appendPolylineLoop(QeHatchLoopType::kPolyline, square, QeGeDoubleArray());
    if (c.fill == kPattern) {
      hatch->setPattern(0, QeString(u"_USER"));
      hatch->setColor(c.first);
    } else {
      // The second colour and the hatch's own colour are both orange, so only a blue first colour
      // can give the blue expected in the first row.
      hatch->setGradient(QeString(u"LINEAR"), {c.first, orange}, {0.0, 1.0});
      hatch->setColor(orange);
      if (c.fill == kGradientWithoutColours) {
        // Emptied after setGradient, so the hatch still counts as a gradient but has no first
        // colour to show.
        hatch->hatchImpl()->m_gradientColors.clear();
        hatch->hatchImpl()->m_gradientValues.clear();
      }
    }
    appendToModelSpace(db.get(), hatch.get());
    HostVariablesScope hostVars(hatch->database());
    hostVars.setSaveRoundTrip(c.roundTrip);
    // The conversion's error code is caught rather than left to end the test, so the colour can be
    // checked after a refusal too: in the last row it must still be the orange set before.
    const int code = dwgResultOf([&] { hatch->hatchImpl()->saveRoundTripData(hatch.get(), c.format, c.version); });
    EXPECT_EQ(code, c.code);
    // Raw values are compared, because a true colour and its nearest index must count as different
    // even where they look alike.
    EXPECT_EQ(hatch->hatchImpl()->color.rawColor(), c.expected.rawColor());
  }
}
