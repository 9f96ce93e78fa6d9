// The header-variables record: which items each file version carries, the
// flags word, the filer kinds the writer treats specially, and a record cut
// short.

#include "DwgLoadSupport.h"
#include "DwgR18TestSupport.h"
#include "dwg_test_util.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileRecords.h"
#include "fileio/dwg/QeDwgFileStream.h"
#include "fileio/dwg/QeDwgHeaderVars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

using namespace dwg18test;

namespace
{
// A stream read and written as a file's records are.
class FileKindStream : public QeDwgStream
{
public:
  // The type is all that differs from a plain QeDwgStream. It matters when a database reads its
  // own fields: with type 0 the paper space named in the record is kept, with the plain stream it
  // is not.
  int filerType() const override { return 0; }
};

// Holds two databases without a host: a is the one written, b the one read into. Both are new for
// each test, and tests that loop over versions replace b themselves.
class DwgHeaderVars : public PagedTest
{
protected:
  void SetUp() override
  {
    a = QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef);
    b = QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef);
  }
  QeDbHeaderVariables& ha() { return a->dbImpl()->m_header; }
  QeDbHeaderVariables& hb() { return b->dbImpl()->m_header; }
  // No object has to exist behind the handle. The tests use such ids purely as references to file
  // and find again, for instance 0x44 as a paper space.
  QeDbObjectId idIn(QeDbDatabase* db, uint64_t handle) { return db->objectIdOfHandle(QeDbHandle(handle), true); }

  // Writes a's record at version n and reads it into b; answers the bits
  // left unread (the record must be read to its last bit).
  uint64_t roundTrip(int n, QeDwgHeaderExtras& out, QeDwgHeaderExtras& in)
  {
    std::vector<uint8_t> buffer;
    QeStaticRxObject<QeDwgStream> writer;
    writer.attachForWriting(buffer);
    // The version decides which items the record holds, so both streams need the same one before
    // the first item. A difference would shift whatever is read after the first item that only one
    // side has.
    writer.bits().setDwgVersion(n, 0);
    // Declared outside the try block so that the handler can still tell at which bit the read
    // stopped.
    QeStaticRxObject<QeDwgStream> reader;
    try
    {
      writeHeaderVariables(&writer, &out, a.get());
      // The length is in bits, not bytes. The reader is limited to exactly this many, which makes
      // its remaining bits a measure of what was left unread.
      const uint64_t bits = uint64_t(writer.tell());
      writer.detachBuffer();
      reader.attachBits(buffer.data(), bits);
      reader.bits().setDwgVersion(n, 0);
      readHeaderVariables(&reader, &in, b.get());
    }
    catch (const QeError& error)
    {
      ADD_FAILURE() << "error " << error.resultCode() << " at bit " << reader.tell();
      // The largest 64-bit value fails the callers' "less than 8" check too, so an error cannot
      // pass for a record read to its end.
      return ~uint64_t(0);
    }
    return reader.bits().remainingBits();
  }

  QeDbDatabasePtr a, b;
};
} // namespace

// The database filed as an object reads its header variables: the file
// readers give it their header reader when they start.
TEST_F(DwgHeaderVars, TheDatabaseAsAnObjectReadsItsHeader)
{
  a->setLTSCALE(2.5);
  a->setTEXTSIZE(0.75);
  std::vector<uint8_t> buffer;
  QeStaticRxObject<QeDwgStream> writer;
  writer.attachForWriting(buffer);
  writer.bits().setDwgVersion(QeDbVersion::kAC1015, 0);
  writeHeaderVariables(&writer, nullptr, a.get());
  const uint64_t bits = uint64_t(writer.tell());
  writer.detachBuffer();
  QeStaticRxObject<QeDwgStream> reader;
  reader.attachBits(buffer.data(), bits);
  reader.bits().setDwgVersion(QeDbVersion::kAC1015, 0);
  // Called through the base class, which takes no extras: the values can only arrive in the
  // database itself.
  QeDbObject* asObject = b.get();
  asObject->readDwgFields(&reader);
  EXPECT_EQ(b->getLTSCALE(), 2.5);
  EXPECT_EQ(b->getTEXTSIZE(), 0.75);
  EXPECT_EQ(reader.bits().remainingBits(), 0u);
}

TEST_F(DwgHeaderVars, EachVersionCarriesItsOwnItems)
{
  // These values have to differ from the defaults of a new database. The rows below also expect
  // some items to be absent, and a default equal to the written value would look like an item that
  // was carried.
  ha().m_LTSCALE = 2.5;
  ha().m_TEXTSIZE = 0.125;
  ha().m_PDMODE = 34;
  ha().m_MENUNAME = u"acad";
  ha().m_EXTMIN = QeGePoint3d(1, -2, 3);
  ha().m_LIMMAX = QeGePoint2d(42, 24);
  ha().m_UCSXDIR = QeGeVector3d(0, 1, 0);
  ha().m_TDUCREATE.setRaw(2459632, 40983000);
  ha().m_CECOLOR = QeCmColor(QeCm::kByBlock);
  ha().m_CLAYER = idIn(a.get(), 0x10);
  ha().m_CMATERIAL = idIn(a.get(), 0x11);
  ha().m_PSVPSCALE = 3.0;
  ha().m_INSUNITS = 4;
  ha().m_FINGERPRINTGUID = u"{GUID}";
  ha().m_SORTENTS = 99;
  ha().m_PROJECTNAME = u"proj";
  ha().m_LATITUDE = 10.5;
  ha().m_CSHADOW = 2;
  ha().m_REQUIREDVERSIONS = 77;
  ha().m_XCLIPFRAME = -1;
  a->setFixedId(QeDbDatabase::kLayerTable, idIn(a.get(), 0x2));
  a->setFixedId(QeDbDatabase::kNamedObjectsDictionary, idIn(a.get(), 0xC));

  struct Row
  {
    // Each flag stands for a group of items that come and go together. For instance, sortents also
    // covers PROJECTNAME and XCLIPFRAME, and material covers LATITUDE and CSHADOW.
    int n;
    bool psvpscale, sortents, material, dimText, required, arrows;
  };
  // Most groups start at one version and stay: psvpscale at 22, sortents at 25, material at 27,
  // dimText at 29, required at 31. The arrow names go the other way and are found in 21 alone.
  const Row rows[] = {
    {21, false, false, false, false, false, true}, {22, true, false, false, false, false, false},
    {23, true, false, false, false, false, false}, {25, true, true, false, false, false, false},
    {27, true, true, true, false, false, false},   {29, true, true, true, true, false, false},
    {31, true, true, true, true, true, false},
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.n);
    // A new target for each row, or an item left by the row before could pass for one just read.
    b = QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef);
    QeDwgHeaderExtras out, in;
    // Text A is the database's DIMMZS: the writer takes it from there.
    a->dbImpl()->m_DIMMZS = u"A text";
    out.arrowNames[1] = u"_DOT";
    out.reservedTexts[1] = u"kept";
    // Emptied first, so that the text "kept" expected below can only have come from the record.
    in.reservedTexts[1] = u"";
    // Up to seven bits may stay unread, less than a byte. An item that was written but not read
    // back would normally leave more, or shift the values checked below.
    EXPECT_LT(roundTrip(row.n, out, in), 8u);

    EXPECT_EQ(hb().m_LTSCALE, 2.5);
    EXPECT_EQ(hb().m_TEXTSIZE, 0.125);
    EXPECT_EQ(hb().m_PDMODE, 34);
    EXPECT_EQ(hb().m_MENUNAME, QeString(u"acad"));
    EXPECT_TRUE(hb().m_EXTMIN.isEqualTo(QeGePoint3d(1, -2, 3)));
    EXPECT_TRUE(hb().m_LIMMAX.isEqualTo(QeGePoint2d(42, 24)));
    EXPECT_EQ(hb().m_UCSXDIR.y, 1.0);
    EXPECT_EQ(hb().m_TDUCREATE.julianDay(), 2459632u);
    EXPECT_EQ(hb().m_TDUCREATE.msecsPastMidnight(), 40983000u);
    EXPECT_TRUE(hb().m_CECOLOR.isByBlock());
    EXPECT_EQ(hb().m_CLAYER, ha().m_CLAYER);
    EXPECT_EQ(b->fixedId(QeDbDatabase::kLayerTable), a->fixedId(QeDbDatabase::kLayerTable));
    EXPECT_EQ(b->fixedId(QeDbDatabase::kNamedObjectsDictionary), a->fixedId(QeDbDatabase::kNamedObjectsDictionary));
    EXPECT_EQ(in.reservedTexts[1], QeString(u"kept"));

    // Compares two truths, so it checks both ways: at 21 the value 3.0 must not arrive, at 22 it
    // must. The checks down to the arrow names work alike.
    EXPECT_EQ(hb().m_PSVPSCALE == 3.0, row.psvpscale);
    EXPECT_EQ(hb().m_INSUNITS == 4, row.psvpscale);
    EXPECT_EQ(hb().m_FINGERPRINTGUID == QeString(u"{GUID}"), row.psvpscale);
    EXPECT_EQ(hb().m_SORTENTS == 99, row.sortents);
    EXPECT_EQ(hb().m_PROJECTNAME == QeString(u"proj"), row.sortents);
    EXPECT_EQ(hb().m_XCLIPFRAME == -1, row.sortents);
    EXPECT_EQ(hb().m_CMATERIAL == ha().m_CMATERIAL, row.material);
    EXPECT_EQ(hb().m_LATITUDE == 10.5, row.material);
    EXPECT_EQ(hb().m_CSHADOW == 2, row.material);
    // The reader hands this text to two places, the extras and the database's DIMMZS, and both
    // must follow the version.
    EXPECT_EQ(in.dimTextA == QeString(u"A text"), row.dimText);
    EXPECT_EQ(b->dbImpl()->m_DIMMZS == QeString(u"A text"), row.dimText);
    EXPECT_EQ(hb().m_REQUIREDVERSIONS == 77, row.required);
    EXPECT_EQ(in.arrowNames[1] == QeString(u"_DOT"), row.arrows);
  }
}

TEST_F(DwgHeaderVars, DimensionVariablesTravelByVersion)
{
  QeDwgHeaderExtras out, in;
  // The database's dimension block holds them and the writer takes them
  // from there.
  QeDimensionInfo& dims = *a->dbImpl();
  dims.m_DIMSCALE = 2.0;
  dims.m_DIMATFIT = 1;
  dims.m_DIMTMOVE = 2;
  dims.m_DIMLUNIT = 4;
  dims.m_DIMFRAC = 2;
  dims.m_DIMCLRD = QeCmColor(QeCm::kByLayer);
  for (int n : {21, 23, 31})
  {
    SCOPED_TRACE(n);
    b = QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef);
    QeDwgHeaderExtras read;
    EXPECT_LT(roundTrip(n, out, read), 8u);
    // Where the database's dimension block does not take them they stay
    // with the loader.
    std::vector<QeResBufPtr> held;
    // Looks for a dimension variable by its code, first among those the reader left in the extras,
    // then in the database. The second lookup throws for a code it does not answer, which becomes
    // a null pointer for the ASSERTs to catch.
    auto value = [&](int code) -> const QeResBuf* {
      if (const QeResBuf* rb = read.dimVar(code))
        return rb;
      try
      {
        // The vector keeps a reference to the buffer, so the plain pointer handed out stays valid
        // after the lambda returns. Growth of the vector moves the references, not the buffers.
        held.push_back(b->dbImpl()->dimVarByCode(code));
        return held.back().get();
      }
      catch (const QeError&)
      {
        return nullptr;
      }
    };
    const QeResBuf* scale = value(40);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->getDouble(), 2.0);
    // R14 keeps DIMFIT and DIMUNIT: a text move of 2 is DIMFIT 5, which
    // reads back as DIMATFIT 3 and DIMTMOVE 2; architectural units not
    // stacked are DIMUNIT 6.
    const QeResBuf* tmove = value(279);
    const QeResBuf* atfit = value(289);
    const QeResBuf* lunit = value(277);
    const QeResBuf* frac = value(276);
    ASSERT_TRUE(tmove && atfit && lunit && frac);
    EXPECT_EQ(tmove->getInt16(), 2);
    // The DIMATFIT of 1 set above is lost in version 21: the single DIMFIT of 5 stands for the
    // text move and reads back as 3. Versions 23 and 31 carry the 1 itself.
    EXPECT_EQ(atfit->getInt8(), n == 21 ? 3 : 1);
    // 4 and 2 must come back in all three versions, although version 21 has only the one DIMUNIT
    // value 6 to rebuild both from.
    EXPECT_EQ(lunit->getInt16(), 4);
    EXPECT_EQ(frac->getInt16(), 2);
    // Colours travel whole, not as an index.
    EXPECT_EQ(b->dbImpl()->m_DIMCLRD.colorMethod(), QeCm::kByLayer);
  }
}

TEST_F(DwgHeaderVars, FlagsWordAndPlotStyleReference)
{
  // Everything that makes the flags word 0.
  ha().m_CELWEIGHT = 0;
  ha().m_ENDCAPS = 0;
  ha().m_JOINSTYLE = 0;
  // LWDISPLAY and XEDIT are true where the other switches are false, yet the word is 0: these two
  // are stored inverted, a set bit meaning off.
  ha().m_LWDISPLAY = true;
  ha().m_XEDIT = true;
  ha().m_EXTNAMES = false;
  ha().m_PSTYLEMODE = false;
  ha().m_OLESTARTUP = false;
  ha().m_CEPSNTYPE = 1;
  // A real id is set although the type is 1, so that the null id expected in b shows it was not
  // carried.
  ha().m_CEPSNID = idIn(a.get(), 0x33);
  // b starts with a different lineweight and the opposite of each switch, so a value the reader
  // failed to set would show.
  hb().m_CELWEIGHT = 25;
  hb().m_LWDISPLAY = false;
  hb().m_XEDIT = false;
  hb().m_EXTNAMES = true;
  hb().m_PSTYLEMODE = true;
  hb().m_OLESTARTUP = true;
  QeDwgHeaderExtras out, in;
  EXPECT_LT(roundTrip(23, out, in), 8u);
  EXPECT_EQ(hb().m_CELWEIGHT, 0);
  EXPECT_TRUE(hb().m_LWDISPLAY);
  EXPECT_TRUE(hb().m_XEDIT);
  EXPECT_FALSE(hb().m_EXTNAMES);
  EXPECT_FALSE(hb().m_PSTYLEMODE);
  EXPECT_FALSE(hb().m_OLESTARTUP);
  // No CEPSNID follows a CEPSNTYPE other than 3.
  EXPECT_TRUE(hb().m_CEPSNID.isNull());

  // Every bit set.
  ha().m_CELWEIGHT = -3;
  ha().m_ENDCAPS = 3;
  ha().m_JOINSTYLE = 2;
  ha().m_LWDISPLAY = false;
  ha().m_XEDIT = false;
  ha().m_EXTNAMES = true;
  ha().m_PSTYLEMODE = true;
  ha().m_OLESTARTUP = true;
  ha().m_CEPSNTYPE = 3;
  // b is not replaced here. It still holds what the first pass read, so each switch has to flip
  // again. The version also changes, to 27, which must give the same word.
  EXPECT_LT(roundTrip(27, out, in), 8u);
  // A negative lineweight must come back with its sign.
  EXPECT_EQ(hb().m_CELWEIGHT, -3);
  EXPECT_EQ(hb().m_ENDCAPS, 3);
  EXPECT_EQ(hb().m_JOINSTYLE, 2);
  EXPECT_FALSE(hb().m_LWDISPLAY);
  EXPECT_FALSE(hb().m_XEDIT);
  EXPECT_TRUE(hb().m_EXTNAMES);
  EXPECT_TRUE(hb().m_PSTYLEMODE);
  EXPECT_TRUE(hb().m_OLESTARTUP);
  EXPECT_EQ(hb().m_CEPSNID, ha().m_CEPSNID);
}

namespace
{
// An id-collecting filer: records the references, counts the values.
class CollectingFiler : public QeDwgStream
{
public:
  explicit CollectingFiler(int type) : m_type(type) {}
  int filerType() const override { return m_type; }
  // References go to their own list with their kind and do not raise the value count, which lets a
  // test ask for ids without values.
  void wrReference(const QeDbObjectId& id, int kind) override { refs.emplace_back(id, kind); }
  void wrBool(bool) override { ++values; }
  void wrInt8(int8_t) override { ++values; }
  void wrUInt8(uint8_t) override { ++values; }
  void wrInt16(int16_t) override { ++values; }
  void wrInt32(int32_t) override { ++values; }
  void wrInt64(int64_t) override { ++values; }
  void wrDouble(double) override { ++values; }
  void wrString(const QeString&) override { ++values; }
  void wrDbHandle(const QeDbHandle&) override { ++values; }
  void wrPoint2d(const QeGePoint2d&) override { ++values; }
  void wrPoint3d(const QeGePoint3d&) override { ++values; }
  void wrVector3d(const QeGeVector3d&) override { ++values; }
  // Kept apart from refs, so that an id the writer merely reports can be told from one it files as
  // part of the record.
  void addReference(const QeDbObjectId& id, int kind) override { added.emplace_back(id, kind); }
  std::vector<std::pair<QeDbObjectId, int>> refs;
  std::vector<std::pair<QeDbObjectId, int>> added;
  int values = 0;

private:
  int m_type;
};
} // namespace

TEST_F(DwgHeaderVars, ReferenceCollectorsSeeReferencesOnly)
{
  // Each table gets a handle of its own, so a recorded reference can be traced to one table and
  // the order of the tables can be checked.
  a->setFixedId(QeDbDatabase::kBlockTable, idIn(a.get(), 1));
  a->setFixedId(QeDbDatabase::kLayerTable, idIn(a.get(), 2));
  a->setFixedId(QeDbDatabase::kTextStyleTable, idIn(a.get(), 3));
  a->setFixedId(QeDbDatabase::kLinetypeTable, idIn(a.get(), 5));
  a->dbImpl()->m_fontTableId = idIn(a.get(), 4);
  for (int type : {7, 8})
  {
    SCOPED_TRACE(type);
    QeStaticRxObject<CollectingFiler> filer(type);
    std::vector<uint8_t> buffer;
    // Write calls that the collector does not override still reach QeDwgStream, so it gets a
    // buffer even though the test never looks at it.
    filer.attachForWriting(buffer);
    writeHeaderVariables(&filer, nullptr, a.get());
    EXPECT_EQ(filer.values, 0);
    // The font table right after the text-style table.
    size_t textStyle = filer.refs.size();
    for (size_t i = 0; i < filer.refs.size(); ++i)
      if (filer.refs[i].first == a->fixedId(QeDbDatabase::kTextStyleTable))
        textStyle = i;
    ASSERT_LT(textStyle + 2, filer.refs.size());
    EXPECT_EQ(filer.refs[textStyle + 1].first, a->dbImpl()->m_fontTableId);
    EXPECT_EQ(filer.refs[textStyle + 1].second, 3);
    EXPECT_EQ(filer.refs[textStyle + 2].first, a->fixedId(QeDbDatabase::kLinetypeTable));
  }
  // A copy filer gets the values too, and no font table.
  QeStaticRxObject<CollectingFiler> copy(1);
  std::vector<uint8_t> buffer;
  copy.attachForWriting(buffer);
  writeHeaderVariables(&copy, nullptr, a.get());
  // A lower bound, not an exact count: the point is that this filer is given the values at all,
  // where types 7 and 8 were given none.
  EXPECT_GT(copy.values, 100);
  for (const auto& ref : copy.refs)
    EXPECT_NE(ref.first, a->dbImpl()->m_fontTableId);
  EXPECT_TRUE(copy.added.empty());

  // A wblock clone records the engine's registered application.
  a->dbImpl()->m_regAppAcadId = idIn(a.get(), 0x12);
  QeStaticRxObject<CollectingFiler> wblock(9);
  std::vector<uint8_t> wblockBuffer;
  wblock.attachForWriting(wblockBuffer);
  writeHeaderVariables(&wblock, nullptr, a.get());
  // Exactly one id is reported on the side. The copy filer above, given the same database, reports
  // none.
  ASSERT_EQ(wblock.added.size(), 1u);
  EXPECT_EQ(wblock.added[0].first, a->dbImpl()->m_regAppAcadId);
  EXPECT_EQ(wblock.added[0].second, 1);
}

// Files up to release 2000 name the current viewport-entity record; the
// writer takes it from the database, not from the extras it is handed.
TEST_F(DwgHeaderVars, OldFilesCarryTheCurrentViewportEntityRecord)
{
  struct FileStream : QeDwgStream
  {
    int filerType() const override { return 0; }
  };
  const QeDbObjectId current = idIn(a.get(), 0x1C);
  a->dbImpl()->m_currentVxRecordId = current;
  // 25 is there as a version past the limit: the record must arrive at 21 and 23 and be missing at
  // 25.
  for (int n : {21, 23, 25})
  {
    SCOPED_TRACE(n);
    b = QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef);
    std::vector<uint8_t> buffer;
    QeStaticRxObject<FileStream> writer;
    writer.attachForWriting(buffer);
    writer.bits().setDwgVersion(n, 0);
    // out is left as it is created. The record's id is set in the database alone, so finding it
    // after the read shows where the writer took it from.
    QeDwgHeaderExtras out, in;
    writeHeaderVariables(&writer, &out, a.get());
    const uint64_t bits = uint64_t(writer.tell());
    writer.detachBuffer();
    QeStaticRxObject<FileStream> reader;
    reader.attachBits(buffer.data(), bits);
    reader.bits().setDwgVersion(n, 0);
    readHeaderVariables(&reader, &in, b.get());
    EXPECT_EQ(b->dbImpl()->m_currentVxRecordId, n <= 23 ? current : QeDbObjectId());
    EXPECT_EQ(in.reservedId, n <= 23 ? current : QeDbObjectId());
  }
}

// The database filed as an object writes its header as its DWG fields, id
// filers getting the references only; the reserved values of a record it
// read are kept in the database, whichever reader read them, and written
// back unchanged.
TEST_F(DwgHeaderVars, TheDatabaseAsAnObjectWritesItsHeaderWithTheReservedValuesItRead)
{
  // A const with a constant initialiser, so the readBack lambda can use it without capturing it.
  const int n = QeDbVersion::kAC1027;
  a->setLTSCALE(2.5);
  QeDwgHeaderExtras out;
  out.reservedReals[0] = 7.0;
  out.reservedTexts[1] = QeString(u"kept");
  out.reservedLongs[1] = 9;
  out.reservedDictionaryId = idIn(a.get(), 0x33);
  // No block table here: the paper space written is the one named.
  out.paperSpaceId = idIn(a.get(), 0x44);
  // With extras, the reserved values become visible to the test. Without them the record is read
  // through the database's own fields, and the database has to keep those values itself. Either
  // way no bit may be left over.
  auto readBack = [](std::vector<uint8_t>& buffer, uint64_t bits, QeDbDatabase* into, QeDwgHeaderExtras* extras) {
    QeStaticRxObject<FileKindStream> reader;
    reader.attachBits(buffer.data(), bits);
    reader.bits().setDwgVersion(n, 0);
    if (extras)
      readHeaderVariables(&reader, extras, into);
    else
      static_cast<QeDbObject*>(into)->readDwgFields(&reader);
    EXPECT_EQ(reader.bits().remainingBits(), 0u);
  };
  // The data makes two trips: a and out are written to first and read into b, then b alone is
  // written to second and read into c. What c and in hold at the end has therefore passed through
  // b.
  std::vector<uint8_t> first;
  QeStaticRxObject<FileKindStream> writer;
  writer.attachForWriting(first);
  writer.bits().setDwgVersion(n, 0);
  writeHeaderVariables(&writer, &out, a.get());
  const uint64_t firstBits = uint64_t(writer.tell());
  writer.detachBuffer();
  // Read with no record of the reader's own, as the R13-R15 loader does:
  // the database keeps the paper space the file named.
  readBack(first, firstBits, b.get(), nullptr);
  EXPECT_EQ(qedbFileRecords(b.get()).paperSpaceId.handle(), QeDbHandle(0x44));
  // A copy's header is not the file's: its paper space is not kept.
  {
    QeDbDatabasePtr copy(new QeDbDatabase(), kQeAdoptRef);
    std::vector<uint8_t> copied;
    QeStaticRxObject<QeDwgStream> copyWriter;
    copyWriter.attachForWriting(copied);
    copyWriter.bits().setDwgVersion(n, 0);
    writeHeaderVariables(&copyWriter, &out, a.get());
    QeStaticRxObject<QeDwgStream> copyReader;
    copyReader.attachBits(copied.data(), uint64_t(copyWriter.tell()));
    copyReader.bits().setDwgVersion(n, 0);
    static_cast<QeDbObject*>(copy.get())->readDwgFields(&copyReader);
    EXPECT_TRUE(qedbFileRecords(copy.get()).paperSpaceId.isNull());
  }

  std::vector<uint8_t> second;
  QeStaticRxObject<FileKindStream> again;
  again.attachForWriting(second);
  again.bits().setDwgVersion(n, 0);
  // No extras are given here, so the reserved values can only come from what b kept when it read
  // the first record.
  static_cast<const QeDbObject*>(b.get())->writeDwgFields(&again);
  const uint64_t secondBits = uint64_t(again.tell());
  again.detachBuffer();
  QeDbDatabasePtr c(new QeDbDatabase(), kQeAdoptRef);
  QeDwgHeaderExtras in;
  readBack(second, secondBits, c.get(), &in);
  EXPECT_EQ(c->getLTSCALE(), 2.5);
  EXPECT_EQ(in.reservedReals[0], 7.0);
  // The test sets neither this real nor the first text. 1.0 and "m" are defaults, and must still
  // be there after both trips.
  EXPECT_EQ(in.reservedReals[1], 1.0);
  EXPECT_EQ(in.reservedTexts[0], QeString(u"m"));
  EXPECT_EQ(in.reservedTexts[1], QeString(u"kept"));
  EXPECT_EQ(in.reservedLongs[1], 9);
  // Compared by handle, as the id was made in a, went through b and was read into c.
  EXPECT_EQ(in.reservedDictionaryId.handle(), QeDbHandle(0x33));
  EXPECT_EQ(in.paperSpaceId.handle(), QeDbHandle(0x44));

  // An id filer filing the database sees its references and no value.
  b->setFixedId(QeDbDatabase::kBlockTable, idIn(b.get(), 1));
  QeStaticRxObject<CollectingFiler> ids(7);
  std::vector<uint8_t> idBuffer;
  ids.attachForWriting(idBuffer);
  static_cast<const QeDbObject*>(b.get())->writeDwgFields(&ids);
  EXPECT_EQ(ids.values, 0);
  bool blockTable = false;
  for (const auto& ref : ids.refs)
    blockTable |= ref.first == b->fixedId(QeDbDatabase::kBlockTable);
  EXPECT_TRUE(blockTable);
}

TEST_F(DwgHeaderVars, RecordCutShortFailsCleanly)
{
  std::vector<uint8_t> buffer;
  QeStaticRxObject<QeDwgStream> writer;
  writer.attachForWriting(buffer);
  writer.bits().setDwgVersion(31, 0);
  writeHeaderVariables(&writer, nullptr, a.get());
  const uint64_t bits = uint64_t(writer.tell());
  writer.detachBuffer();
  // The cuts run from an empty record, through one of less than a byte, to one lacking its last 9
  // bits. Nine is more than the padding of a last byte could be, so the last cut reaches real
  // data.
  for (uint64_t cut : {uint64_t(0), uint64_t(7), bits / 3, bits / 2, bits - 9})
  {
    SCOPED_TRACE(cut);
    QeStaticRxObject<QeDwgStream> reader;
    reader.attachBits(buffer.data(), cut);
    reader.bits().setDwgVersion(31, 0);
    QeDwgHeaderExtras extras;
    // The read must end with the same code, 83, wherever the record stops. b is reused for all
    // cuts and may be partly filled, which is harmless as its values are not looked at.
    EXPECT_EQ(dwgErrorCode([&] { readHeaderVariables(&reader, &extras, b.get()); }), 83);
  }
}

TEST_F(DwgHeaderVars, UnitsConversionFactors)
{
  // The factor turns a length in the first unit into the second: one inch (1) is 25.4 millimetres
  // (4), one foot (2) is 12 inches (1). Equal units give 1.
  EXPECT_DOUBLE_EQ(unitsConversionFactor(1, 4), 25.4);
  EXPECT_DOUBLE_EQ(unitsConversionFactor(2, 1), 12.0);
  EXPECT_DOUBLE_EQ(unitsConversionFactor(6, 7), 0.001);
  EXPECT_DOUBLE_EQ(unitsConversionFactor(9, 9), 1.0);
  EXPECT_DOUBLE_EQ(unitsConversionFactor(20, 6), 3.08568025e16);
  // Code 0 on either side, and codes such as 21 or -1 outside the table, have no conversion. The
  // answer is then exactly 1.0, which leaves a length unchanged.
  for (auto pair : {std::pair{0, 4}, std::pair{4, 0}, std::pair{21, 1}, std::pair{-1, 6}})
    EXPECT_EQ(unitsConversionFactor(pair.first, pair.second), 1.0);
}

namespace
{
// Collects the name of each reported value. The counts of errors found and fixed are kept by the
// base class.
class CountingAudit : public QeAuditInfo
{
public:
  void printError(const QeString& name, const QeString&, const QeString&, const QeString&) override
  {
    names.push_back(name);
  }
  std::vector<QeString> names;
};
} // namespace

TEST_F(DwgHeaderVars, BadHeaderValueIsReportedAndFixedOnlyWhenFixing)
{
  CountingAudit audit;
  double value = -1.0;
  // Fixing is still off: the error is counted and printed, but the value stays -1.0 and the
  // replacement 1.0 is not used.
  reportBadHeaderValue(&audit, u"LTSCALE", u"-1", u"> 0", u"1", value, 1.0);
  EXPECT_EQ(value, -1.0);
  EXPECT_EQ(audit.errorsFound(), 1);
  EXPECT_EQ(audit.errorsFixed(), 0);
  audit.setFixing(true);
  int32_t units = 99;
  reportBadHeaderValue(&audit, u"INSUNITS", u"99", u"0-20", u"1", units, int32_t(1));
  EXPECT_EQ(units, 1);
  // The counts add up over both calls: two found, but only the second one fixed. Both were
  // printed, so both names are in the list.
  EXPECT_EQ(audit.errorsFound(), 2);
  EXPECT_EQ(audit.errorsFixed(), 1);
  ASSERT_EQ(audit.names.size(), 2u);
  EXPECT_EQ(audit.names[1], QeString(u"INSUNITS"));
}

namespace
{
// Records the flags and 16-bit values a writer gives, in order.
class ValueRecorder : public QeDwgStream
{
public:
  int filerType() const override { return 0; }
  // The overrides record and do not pass the value on. A place in the list is thus the order of
  // the call, which lets two runs be compared entry by entry.
  void wrBool(bool v) override { values.push_back(v ? 1 : 0); }
  void wrInt16(int16_t v) override { values.push_back(v); }
  std::vector<int> values;
};
} // namespace

// Files up to release 2000 hold eight of the host's settings: a save writes
// what the host holds, each in its own place; later files hold none.
TEST_F(DwgHeaderVars, OldReleasesWriteTheHostsSettings)
{
  QeStaticRxObject<DwgTestHost> host;
  a->setAppServices(&host);
  auto written = [&](int n) {
    std::vector<uint8_t> buffer;
    QeStaticRxObject<ValueRecorder> writer;
    writer.attachForWriting(buffer);
    writer.bits().setDwgVersion(n, 0);
    QeDwgHeaderExtras out;
    writeHeaderVariables(&writer, &out, a.get());
    writer.detachBuffer();
    return writer.values;
  };
  struct Row
  {
    const char* name;
    // before is the value the host is expected to start with, after the one it is changed to.
    // OSMODE goes from 37 to 4133, which is 37 + 4096: both have the same low byte, so a write
    // that kept only that byte would show no change.
    int before, after;
    std::function<void(int)> set;
  };
  const Row rows[] = {
    {"ATTREQ", 1, 0, [&](int v) { host.setATTREQ(uint8_t(v)); }},
    {"ATTDIA", 0, 1, [&](int v) { host.setATTDIA(uint8_t(v)); }},
    {"BLIPMODE", 0, 1, [&](int v) { host.setBLIPMODE(uint8_t(v)); }},
    {"DELOBJ", 1, 0, [&](int v) { host.setDELOBJ(uint8_t(v)); }},
    {"DRAGMODE", 2, 0, [&](int v) { host.setDRAGMODE(int16_t(v)); }},
    {"OSMODE", 37, 4133, [&](int v) { host.setOSMODE(int16_t(v)); }},
    {"COORDS", 1, 2, [&](int v) { host.setCOORDS(int16_t(v)); }},
    {"PICKSTYLE", 1, 3, [&](int v) { host.setPICKSTYLE(int16_t(v)); }},
  };
  // Both are taken before any setting is changed, as the baselines for all rows.
  const std::vector<int> old = written(21), later = written(23);
  std::set<size_t> places;
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.name);
    row.set(row.after);
    const std::vector<int> now = written(21);
    // The loop below indexes both lists with one counter, so they must be equally long.
    ASSERT_EQ(now.size(), old.size());
    std::vector<size_t> changed;
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i] != old[i]) changed.push_back(i);
    // One changed entry means the setting is written once and disturbs no other.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(old[changed[0]], row.before);
    EXPECT_EQ(now[changed[0]], row.after);
    places.insert(changed[0]);
    EXPECT_EQ(written(23), later);
    // Puts the setting back, or the next row would differ from the baseline in two places.
    row.set(row.before);
  }
  // As many distinct places as rows: no two settings were written to the same one.
  EXPECT_EQ(places.size(), std::size(rows));
  // a belongs to the fixture and outlives the local host, so it must let go of the host before the
  // test returns.
  a->setAppServices(nullptr);
}
