// The header variables and table records of release 12 drawings: what the
// reader makes of the bytes of the file, and the writer as its mirror.

#include "DwgLoadSupport.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/tables/QeDbUcsRecords.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "fileio/dwg/QeDwgCrc.h"
#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "kernel/QeFormat.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeRxClass.h"

#include <cstring>

namespace
{
// Real message texts, and every warning kept.
class R12Host : public DwgTestHost
{
public:
  // Formats with the real message table, so a test can compare the finished sentence, such as the
  // CECOLOR report, and not just a code number.
  QeString formatMessageV(int code, va_list args) override
  {
    std::u16string out;
    QeFormatWideV(out, QeResultMessageText(code), args);
    return QeString(std::u16string_view(out));
  }
  void warningText(const QeString& text) override { texts.push_back(text); }
  // Object warnings keep their code alone; the object id and the first argument are dropped. Tests
  // compare the whole vector, so an extra warning shows up as well.
  void warningObject(int, int code, const QeDbObjectId&) override { codes.push_back(code); }
  std::vector<QeString> texts;
};

// Sets the loader's inherited state directly, so single steps such as resolveHeaderReferences can
// run without a file having been opened first.
class TestLoader : public QeDwgR12FileLoader
{
public:
  void bind(QeDbDatabase* db, QeStreamBuf* stream, int version)
  {
    setStream(stream);
    m_database = db;
    m_fileVersion = version;
  }
  void setVisRetain(bool on) { m_visRetain = on; }
};

class TestWriter : public QeDwgR12FileWriter
{
public:
  void bind(QeDbDatabase* db) { m_database = db; }
};

// Reads from the start whatever the position was, and leaves the stream at its end. An empty
// stream skips the read, because data() of an empty vector may be null.
std::vector<uint8_t> allBytes(QeStreamBuf* stream)
{
  std::vector<uint8_t> bytes(size_t(stream->length()));
  stream->seek(0, 0);
  if (!bytes.empty())
    stream->readBytes(bytes.data(), bytes.size());
  return bytes;
}

// The type of T decides how many bytes are overwritten, so callers spell it out: put<int16_t> at
// 0x11 changes 0x11 and 0x12. memcpy is needed because many offsets are odd and a cast pointer
// would be misaligned. Nothing checks the range; the bytes must already exist.
template <class T>
void put(std::vector<uint8_t>& bytes, size_t at, T value)
{
  std::memcpy(bytes.data() + at, &value, sizeof value);
}
template <class T>
T get(const std::vector<uint8_t>& bytes, size_t at)
{
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Works over the bytes present at the time of the call, so it has to come after the last patch to
// them. The value goes out low byte first. With right false, one bit is flipped in each of its two
// bytes, so the result is certain to differ from the correct one.
void appendCheckValue(std::vector<uint8_t>& bytes, bool right = true)
{
  uint16_t value = qeDwgCrc16(0, bytes.data(), bytes.size()) ^ 0x6718;
  if (!right)
    value ^= 0x0101;
  bytes.push_back(uint8_t(value));
  bytes.push_back(uint8_t(value >> 8));
}

// Length of the full header without its check value: 1725 bytes. The int16 at 0x6BB is the last
// field, and the two check bytes follow at 0x6BD.
constexpr size_t kHeaderEnd = 0x6BD;

// A failed open throws, but an object of another class gives a null pointer, since the
// dynamic_cast yields null. Call sites that may meet either case have to test the result.
template <class T>
QeSmartPtr<T> open(const QeDbObjectId& id, int mode = QeDb::kForRead)
{
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  return QeSmartPtr<T>(dynamic_cast<T*>(object.get()));
}

class DwgR12Tables : public DwgLoadTest
{
protected:
  void SetUp() override
  {
    // The new database already carries one reference, which the smart pointer adopts instead of
    // adding a second.
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(0);
  }
  QeDbDatabaseImpl* impl() { return QeDbDatabaseImpl::getImpl(db.get()); }

  // The header of the database as the writer writes it, with its check value.
  std::vector<uint8_t> writtenHeader(const std::function<void(TestWriter&)>& prepare = nullptr)
  {
    QeStreamBufPtr stream = dwgMemoryStream({});
    QeStaticRxObject<TestWriter> writer;
    writer.bind(db.get());
    // Runs after bind and before writing, so a test can fill the record lists that the writer
    // turns ids into indexes with.
    if (prepare)
      prepare(writer);
    writer.setStream(stream.get());
    QeStaticRxObject<QeR12DwgFiler> filer(stream.get(), &writer);
    writer.writeR12Header(&filer);
    std::vector<uint8_t> bytes = allBytes(stream.get());
    // The writer's output ends before the check value, so it is added here. Tests that patch the
    // header cut it off again at kHeaderEnd and append a new one.
    appendCheckValue(bytes);
    return bytes;
  }

  // Reads a header into a fresh database; the result code (0: loaded).
  int readHeader(const std::vector<uint8_t>& bytes, int version, QeDbDatabasePtr& out, int16_t* revision = nullptr)
  {
    // Replaces whatever the caller passed. Unlike db, this database does not get initializeNew
    // here; what it holds afterwards comes from its constructor and the loader.
    out = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    QeStreamBufPtr stream = newQeStreamWithCrc16(dwgMemoryStream(bytes).get());
    QeStaticRxObject<TestLoader> loader;
    loader.bind(out.get(), stream.get(), version);
    // The whole load runs, although the bytes stop after the header's check value. dwgResultOf
    // turns a thrown error into its code, so callers compare numbers instead of catching.
    const int rc = dwgResultOf([&] { loader.loadR12File(); });
    // Asked for after the load, because the loader may raise the number it found in the file, as
    // it does from 150 to 160.
    if (revision)
      *revision = loader.headerRevision();
    return rc;
  }

  // Declared before db because members are destroyed in reverse order: the database holds a
  // pointer to the host and must go first.
  QeStaticRxObject<R12Host> host;
  QeDbDatabasePtr db;
};

// Checks the bytes at fixed offsets before reading them back. A round trip alone would still pass
// if writer and reader shared the same wrong offset.
TEST_F(DwgR12Tables, HeaderWrittenAndReadBack)
{
  QeDbHeaderVariables& h = impl()->m_header;
  h.m_LTSCALE = 2.5;
  h.m_MENUNAME = QeString(u"menus/a-rather-long-menu-name");
  h.m_CECOLOR.setColorIndex(5);
  h.m_USERI3 = 7;
  h.m_USERR5 = 0.25;
  h.m_VISRETAIN = false;
  h.m_TILEMODE = false;
  h.m_PEXTMAX = QeGePoint3d(10, 20, 30);
  h.m_TDINDWG.setRaw(3, 4000);
  impl()->m_DIMSCALE = 3.0;
  impl()->m_DIMCLRD.setColorIndex(3);
  impl()->m_DIMPOST = QeString(u"mm");

  // The current layer and text style are written as indexes into the
  // record lists of the file; the current linetype ByLayer as 32767.
  const QeDbObjectId layerZero = h.m_CLAYER;
  const QeDbObjectId standard = h.m_TEXTSTYLE;
  // An id's position in a list is the index written for it. The null entry pushes layer "0" to
  // slot 1 while the text style sits in slot 0, so the two indexes differ and a mix-up would be
  // noticed.
  const std::vector<uint8_t> bytes = writtenHeader([&](TestWriter& w) {
    w.tables[kR12Layer].ids = {QeDbObjectId(), layerZero};
    w.tables[kR12Style].ids = {standard};
    w.viewportNumber = 2;
  });
  // Proves that the writer produced exactly kHeaderEnd bytes, which the other tests rely on when
  // they cut the header there. It is an ASSERT because the fixed offsets below would otherwise
  // read past the end.
  ASSERT_EQ(bytes.size(), kHeaderEnd + 2);
  EXPECT_EQ(get<int16_t>(bytes, 0x14A), 1);
  EXPECT_EQ(get<int16_t>(bytes, 0x18E), 0);
  EXPECT_EQ(get<int16_t>(bytes, 0x52C), -1);
  EXPECT_EQ(get<int16_t>(bytes, 0x635), 2);
  EXPECT_EQ(std::memcmp(bytes.data(), "AC1009", 6), 0);
  // The revision number sits at an odd offset. 205 is the one revision in these tests for which
  // the check value counts.
  EXPECT_EQ(get<int16_t>(bytes, 0x11), 205);
  // A few fields at their places in the layout.
  EXPECT_EQ(get<double>(bytes, 0x132), 2.5);
  EXPECT_EQ(get<int16_t>(bytes, 0x31B), 5);
  EXPECT_EQ(get<double>(bytes, 0x1A3), 3.0);
  EXPECT_EQ(get<int16_t>(bytes, 0x531), 3);
  // The last field of the header; its two bytes end exactly at kHeaderEnd.
  EXPECT_EQ(get<int16_t>(bytes, 0x6BB), 0);
  EXPECT_EQ(get<int16_t>(bytes, 0x31D), 32767);  // CELTYPE ByLayer

  QeDbDatabasePtr back;
  // Versions are passed as numbers beside the file's own tag: 16 goes with "AC1009" here, while
  // the older headers further down use 9 and 13.
  ASSERT_EQ(readHeader(bytes, 16, back), 0);
  const QeDbHeaderVariables& r = QeDbDatabaseImpl::getImpl(back.get())->m_header;
  EXPECT_EQ(r.m_LTSCALE, 2.5);
  EXPECT_EQ(r.m_MENUNAME, h.m_MENUNAME);
  EXPECT_EQ(r.m_CECOLOR.colorIndex(), 5);
  EXPECT_EQ(r.m_USERI3, 7);
  EXPECT_EQ(r.m_USERR5, 0.25);
  EXPECT_FALSE(r.m_VISRETAIN);
  EXPECT_FALSE(r.m_TILEMODE);
  EXPECT_EQ(r.m_PEXTMAX, QeGePoint3d(10, 20, 30));
  // The date is kept as a pair, day 3 and 4000 milliseconds into that day, and both halves must
  // come back unchanged.
  EXPECT_EQ(r.m_TDINDWG.julianDay(), 3u);
  EXPECT_EQ(r.m_TDINDWG.msecsPastMidnight(), 4000u);
  const QeDbDatabaseImpl* b = QeDbDatabaseImpl::getImpl(back.get());
  EXPECT_EQ(b->m_DIMSCALE, 3.0);
  EXPECT_EQ(b->m_DIMCLRD.colorIndex(), 3);
  EXPECT_EQ(b->m_DIMPOST, QeString(u"mm"));
}

// The same wrong value fails with 81 under revision 205 and loads under 204 and 160, so the reader
// must look at the revision before it compares.
TEST_F(DwgR12Tables, HeaderCheckValueOnlyForRevision205)
{
  struct Case
  {
    int16_t revision;
    bool rightValue;
    int result;
  } cases[] = {{205, true, 0}, {205, false, 81}, {204, false, 0}, {160, false, 0}};
  const std::vector<uint8_t> written = writtenHeader();
  for (const Case& c : cases)
  {
    // Cuts off the old check value before patching. Otherwise the new one would be worked out over
    // it and stand two bytes too late.
    std::vector<uint8_t> bytes(written.begin(), written.begin() + kHeaderEnd);
    put<int16_t>(bytes, 0x11, c.revision);
    appendCheckValue(bytes, c.rightValue);
    QeDbDatabasePtr back;
    EXPECT_EQ(readHeader(bytes, 16, back), c.result) << c.revision << " " << c.rightValue;
  }
}

// Older files hold fewer fields: the header ends earlier, and what it lacks
// keeps its default.
TEST_F(DwgR12Tables, OlderHeadersEndEarlier)
{
  // These values differ from what the short headers are expected to give. If the reader took a
  // field that the older version lacks, the test would see 9, true or 31 instead of the default.
  impl()->m_header.m_USERI1 = 9;
  impl()->m_header.m_USERR1 = 9.0;
  impl()->m_header.m_PLINEGEN = true;
  impl()->m_header.m_DWGCODEPAGE = 31;
  impl()->m_DIMALT = true;
  const std::vector<uint8_t> written = writtenHeader();

  {
    // "AC1002" rev 100: no USER values, no alternate units, nothing from
    // 0x3D5 on.
    std::vector<uint8_t> bytes(written.begin(), written.begin() + 0x3D5);
    // The revision is patched to match the shorter length, and the check value is then worked out
    // over the shortened bytes.
    put<int16_t>(bytes, 0x11, 100);
    appendCheckValue(bytes);
    QeDbDatabasePtr back;
    ASSERT_EQ(readHeader(bytes, 9, back), 0);
    const QeDbDatabaseImpl* b = QeDbDatabaseImpl::getImpl(back.get());
    EXPECT_EQ(b->m_header.m_USERI1, 0);
    EXPECT_EQ(b->m_header.m_USERR1, 0.0);
    EXPECT_FALSE(b->m_DIMALT);
    EXPECT_EQ(b->m_header.m_TREEDEPTH, 3020);
    EXPECT_FALSE(b->m_header.m_PSLTSCALE);
  }
  {
    // "AC1006" rev 150 reads as 160; PLINEGEN and the code page need 14.
    std::vector<uint8_t> bytes(written.begin(), written.begin() + 0x512);
    put<int16_t>(bytes, 0x11, 150);
    appendCheckValue(bytes);
    QeDbDatabasePtr back;
    int16_t revision = 0;
    ASSERT_EQ(readHeader(bytes, 13, back, &revision), 0);
    // The loader reports the raised revision, not the 150 that stands in the file.
    EXPECT_EQ(revision, 160);
    const QeDbDatabaseImpl* b = QeDbDatabaseImpl::getImpl(back.get());
    // The counterpart of the first case: this version does have the USER values, so the 9 written
    // above must come through.
    EXPECT_EQ(b->m_header.m_USERI1, 9);
    EXPECT_TRUE(b->m_DIMALT);
    EXPECT_FALSE(b->m_header.m_PLINEGEN);
    // The cut at 0x512 lies behind the code page field at 0x3F9, so the 31 is present in the
    // bytes. It is still ignored, because the version number 13 decides and not the length.
    EXPECT_EQ(b->m_header.m_DWGCODEPAGE, 30);
  }
}

// Puts one bad value at a time into an otherwise good header. The load must succeed each time with
// a replacement value, and for the two colours with exactly one report.
TEST_F(DwgR12Tables, HeaderValuesTheReaderCorrects)
{
  const std::vector<uint8_t> written = writtenHeader();
  struct Case
  {
    size_t at;
    int16_t value;
    const char* what;
  } cases[] = {
      {0x158, 0, "TREEDEPTH 0"},     {0x3F9, 0, "DWGCODEPAGE 0"},   {0x3F9, 45, "DWGCODEPAGE 45"},
      {0x3F9, 31, "DWGCODEPAGE 31"}, {0x31B, 300, "CECOLOR 300"},   {0x531, -2, "DIMCLRD -2"},
  };
  for (const Case& c : cases)
  {
    std::vector<uint8_t> bytes(written.begin(), written.begin() + kHeaderEnd);
    put<int16_t>(bytes, c.at, c.value);
    // The written header has revision 205, so a patch without a new check value would end in
    // result 81 before the corrections could be seen.
    appendCheckValue(bytes);
    // The host is shared by the whole test; without this, reports from earlier cases would add to
    // the count.
    host.texts.clear();
    QeDbDatabasePtr back;
    ASSERT_EQ(readHeader(bytes, 16, back), 0) << c.what;
    const QeDbDatabaseImpl* b = QeDbDatabaseImpl::getImpl(back.get());
    switch (c.at)
    {
    case 0x158:
      EXPECT_EQ(b->m_header.m_TREEDEPTH, 3020);
      break;
    case 0x3F9:
      // 0 and 45 fall back to 30, while 31 is accepted. The good value is among the cases to show
      // that the reader does not simply reset the field.
      EXPECT_EQ(b->m_header.m_DWGCODEPAGE, c.value == 31 ? 31 : 30) << c.what;
      break;
    case 0x31B:
      // 300 becomes 256, the ByLayer colour. The full report text is compared, so a change to the
      // message or its number format shows up here.
      EXPECT_EQ(b->m_header.m_CECOLOR.colorIndex(), 256);
      ASSERT_EQ(host.texts.size(), 1u);
      EXPECT_EQ(host.texts[0],
                QeString(u"Database header: System Variable \"CECOLOR\" = 300 - Not 0..257"));
      break;
    // Takes the DIMCLRD case at 0x531: -2 becomes 0, with a single report.
    default:
      EXPECT_EQ(b->m_DIMCLRD.colorIndex(), 0);
      EXPECT_EQ(host.texts.size(), 1u);
      break;
    }
  }
}

// ---- table records

class DwgR12Records : public DwgR12Tables
{
protected:
  void SetUp() override
  {
    // The base creates db, which the writer is bound to below, so it has to run first.
    DwgR12Tables::SetUp();
    readDb = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    // The loading flag and the version are set before initializeNew, so that it sets up the
    // database as one that is being loaded. The flag is cleared again before the tests add
    // records.
    readDb->setBeingLoaded(true);
    readDb->setLoadedFileVersion(16, 0);
    readDb->initializeNew(0);
    readDb->setBeingLoaded(false);
    writer.bind(db.get());
    // Writer and loader share this one stream. That works because write returns a copy of the
    // bytes and read puts its own bytes in place before the loader starts.
    stream = dwgMemoryStream({});
    writer.setStream(stream.get());
    loader.bind(readDb.get(), stream.get(), 16);
  }

  QeDbObjectId tableOf(QeDbDatabase* d, int table)
  {
    switch (table)
    {
    case kR12Block:
      return d->blockTableId();
    case kR12Ltype:
      return d->linetypeTableId();
    case kR12Layer:
      return d->layerTableId();
    case kR12Style:
      return d->textStyleTableId();
    case kR12View:
      return d->viewTableId();
    case kR12Ucs:
      return d->ucsTableId();
    case kR12Vport:
      return d->viewportTableId();
    case kR12AppId:
      return d->regAppTableId();
    case kR12DimStyle:
      return d->dimStyleTableId();
    // Stands for the VX table, but a table number not listed above ends up here too.
    default:
      return d->vxTableId();
    }
  }

  // Adds a record of the table's class to the written database.
  template <class Record>
  QeSmartPtr<Record> addRecord(int table, const QeString& name, QeSmartPtr<Record> record)
  {
    // The name is set before the record is added to the table. Callers fill in the remaining
    // fields afterwards through the returned pointer, which still refers to the record now in the
    // database.
    record->setName(name);
    auto symbols = open<QeDbSymbolTable>(tableOf(db.get(), table), QeDb::kForWrite);
    symbols->add(record.get());
    return record;
  }

  // Writes one record; the bytes written, empty when it is not written.
  std::vector<uint8_t> write(int table, QeDbSymbolTableRecord* record)
  {
    // Empties the stream first, so that allBytes returns this one record and no tail of a longer
    // one written before.
    stream->seek(0, 0);
    stream->truncate();
    QeStaticRxObject<QeR12DwgFiler> filer(stream.get(), &writer);
    // A false result means that the writer leaves this record out, which is not an error. The
    // empty vector lets a test tell the two outcomes apart.
    if (!writer.writeTableRecord(table, &filer, record))
      return {};
    return allBytes(stream.get());
  }

  // Reads one record of the table as the loader does; its id.
  QeDbObjectId read(int table, std::vector<uint8_t> bytes, int index, const char16_t* cls)
  {
    stream->seek(0, 0);
    stream->truncate();
    // Test records often stop after the fields that matter. The rest is filled with zeros up to
    // the record size, so the loader does not run off the end; longer input is kept as it is.
    bytes.resize(std::max<size_t>(bytes.size(), QeDwgR12FileWriter::recordSize(table)), 0);
    stream->writeBytes(bytes.data(), bytes.size());
    stream->seek(0, 0);
    QeStaticRxObject<QeR12DwgFiler> filer(stream.get(), &loader);
    // The class is found by name and built through its registered constructor, so a name that is
    // not registered gives a null record and the expectation below reports it.
    QeRxClass* recordClass = qedbClassByName(QeString(cls));
    QeRxObjectPtr made = recordClass ? recordClass->constructorFunction()() : QeRxObjectPtr();
    auto* record = dynamic_cast<QeDbSymbolTableRecord*>(made.get());
    EXPECT_NE(record, nullptr);
    auto symbols = open<QeDbSymbolTable>(tableOf(readDb.get(), table), QeDb::kForWrite);
    // The order matters. The common part supplies the name, fixRecordName needs it to find a clash
    // and must settle it before add, and the table's own fields are read once the record has an
    // id.
    loader.readRecordCommon(&filer, record);
    loader.fixRecordName(symbols.get(), record, table, index);
    const QeDbObjectId id = symbols->add(record);
    loader.readTableRecordPart(table, &filer, record);
    // Enters the id in the loader's list for this table. Later records and the header refer to
    // records by their place in that list, so tests must read them in file order.
    loader.noteTableRecord(table, id, record->getName());
    // Reading less than the record size is accepted; reading beyond it would mean taking bytes
    // from the next record.
    EXPECT_LE(filer.tell(), QeDwgR12FileWriter::recordSize(table));
    return id;
  }

  // Declared ahead of the writer and loader that point to them, so the database and stream are
  // destroyed after both.
  QeDbDatabasePtr readDb;
  QeStreamBufPtr stream;
  QeStaticRxObject<TestWriter> writer;
  QeStaticRxObject<TestLoader> loader;
};

// Builds the 35 bytes that begin a record: flags at 0, a zero-filled name at 1 to 32, and the
// external-reference index at 33. A name of 32 characters leaves no terminating zero. Fields of
// the particular table therefore start at offset 35.
std::vector<uint8_t> commonPart(uint8_t flags, const char* name, int16_t xref = -1)
{
  std::vector<uint8_t> bytes(35, 0);
  bytes[0] = flags;
  std::memcpy(bytes.data() + 1, name, std::min<size_t>(std::strlen(name), 32));
  put<int16_t>(bytes, 33, xref);
  return bytes;
}

// Grows the record by the size of T, so the type must match the field: append<int16_t>(bytes, 7)
// adds two bytes, whereas a plain 7 would add four and shift what follows.
template <class T>
void append(std::vector<uint8_t>& bytes, T value)
{
  const size_t at = bytes.size();
  bytes.resize(at + sizeof value);
  put(bytes, at, value);
}

TEST_F(DwgR12Records, LinetypeLayerAndStyleComeBack)
{
  auto linetype = addRecord(kR12Ltype, QeString(u"DASHED"), QeDbLinetypeTableRecord::createObject());
  auto* lt = dynamic_cast<QeDbLinetypeRecord*>(linetype.get())->linetypeImpl();
  lt->description = QeString(u"__ __ __");
  // The count comes first, as it makes room for the two dashes set next. The pattern length is the
  // sum of their absolute values: 0.5 + 0.25 = 0.75.
  lt->setNumDashes(2);
  lt->dashAt(0).length = 0.5;
  lt->dashAt(1).length = -0.25;
  lt->setPatternLength(0.75);
  // Gives the writer DASHED at index 1. The reader must see the two linetypes in the same order,
  // or the layer's index would lead to another record.
  writer.tables[kR12Ltype].ids = {db->continuousLinetypeId(), linetype->objectId()};

  auto layer = addRecord(kR12Layer, QeString(u"WALLS"), QeDbLayerTableRecord::createObject());
  auto* ly = dynamic_cast<QeDbLayerRecord*>(layer.get())->layerImpl();
  ly->color.setColorIndex(3);
  ly->off = true;
  ly->linetypeIdField = linetype->objectId();

  auto style = addRecord(kR12Style, QeString(u"NOTES"), QeDbTextStyleTableRecord::createObject());
  auto* st = dynamic_cast<QeDbTextStyleRecord*>(style.get())->textStyleImpl();
  st->textSize = 2.0;
  st->setXScale(0.8);
  st->setStyleFlag(QeGiTextStyle::kBackward, true);
  st->setStyleFlag(QeGiTextStyle::kVertical, true);
  st->setFileName(QeString(u"romans"));
  st->setBigFontFileName(QeString(u"big"));

  // The reader's linetype list: the same two records.
  read(kR12Ltype, write(kR12Ltype, open<QeDbSymbolTableRecord>(db->continuousLinetypeId()).get()), 0,
       u"AcDbLinetypeTableRecord");
  // Read second, so it takes slot 1 in the loader's list. The layer read further down finds its
  // linetype through that slot.
  const QeDbObjectId ltBack = read(kR12Ltype, write(kR12Ltype, linetype.get()), 1, u"AcDbLinetypeTableRecord");
  auto lt2 = open<QeDbLinetypeRecord>(ltBack);
  EXPECT_EQ(lt2->getName(), QeString(u"DASHED"));
  EXPECT_EQ(lt2->description(), QeString(u"__ __ __"));
  ASSERT_EQ(lt2->numDashes(), 2);
  EXPECT_EQ(lt2->dashLengthAt(1), -0.25);
  EXPECT_EQ(lt2->patternLength(), 0.75);

  const std::vector<uint8_t> layerBytes = write(kR12Layer, layer.get());
  // One number carries two facts: colour 3 with the layer switched off is stored as -3. The
  // linetype index follows at 37.
  EXPECT_EQ(get<int16_t>(layerBytes, 35), -3);
  EXPECT_EQ(get<int16_t>(layerBytes, 37), 1);
  auto ly2 = open<QeDbLayerRecord>(read(kR12Layer, layerBytes, 0, u"AcDbLayerTableRecord"));
  EXPECT_EQ(ly2->colorIndex(), 3);
  EXPECT_TRUE(ly2->isOff());
  EXPECT_EQ(ly2->linetypeId(), ltBack);

  auto st2 = open<QeDbTextStyleRecord>(read(kR12Style, write(kR12Style, style.get()), 0, u"AcDbTextStyleTableRecord"));
  EXPECT_EQ(st2->textSize(), 2.0);
  EXPECT_EQ(st2->xScale(), 0.8);
  EXPECT_TRUE(st2->isBackward());
  // Upside-down was not set. Checked between the two flags that were, it shows that they do not
  // spill into a neighbouring one.
  EXPECT_FALSE(st2->isUpsideDown());
  EXPECT_TRUE(st2->isVertical());
  EXPECT_EQ(st2->fileName(), QeString(u"romans"));
  EXPECT_EQ(st2->bigFontFileName(), QeString(u"big"));
}

TEST_F(DwgR12Records, ViewUcsViewportAndDimStyleComeBack)
{
  auto view = addRecord(kR12View, QeString(u"FRONT"), QeDbViewTableRecord::createObject());
  QeDbViewTableRecordImpl* vw = view->viewImpl();
  vw->viewHeight = 12.0;
  vw->viewWidth = 20.0;
  vw->viewCenter = QeGePoint2d(1, 2);
  vw->viewTarget = QeGePoint3d(3, 4, 5);
  vw->viewMode = 0x01;
  vw->renderMode = 2;
  auto vw2 = open<QeDbViewTableRecord>(read(kR12View, write(kR12View, view.get()), 0, u"AcDbViewTableRecord"));
  EXPECT_EQ(vw2->viewImpl()->viewHeight, 12.0);
  EXPECT_EQ(vw2->viewImpl()->viewWidth, 20.0);
  EXPECT_EQ(vw2->viewImpl()->viewCenter, QeGePoint2d(1, 2));
  EXPECT_EQ(vw2->viewImpl()->viewTarget, QeGePoint3d(3, 4, 5));
  // The view mode survives the writer (it is not written as 0).
  EXPECT_EQ(vw2->viewImpl()->viewMode, 0x01);
  EXPECT_EQ(vw2->viewImpl()->renderMode, 2);

  auto ucs = addRecord(kR12Ucs, QeString(u"TILTED"), QeDbUCSTableRecord::createObject());
  ucs->ucsImpl()->m_origin = QeGePoint3d(1, 1, 1);
  ucs->ucsImpl()->m_xAxis = QeGeVector3d(0, 1, 0);
  auto ucs2 = open<QeDbUCSTableRecord>(read(kR12Ucs, write(kR12Ucs, ucs.get()), 0, u"AcDbUCSTableRecord"));
  EXPECT_EQ(ucs2->origin(), QeGePoint3d(1, 1, 1));
  EXPECT_EQ(ucs2->xAxis(), QeGeVector3d(0, 1, 0));

  auto vport = addRecord(kR12Vport, QeString(u"*ACTIVE"), QeDbViewportTableRecord::createObject());
  QeDbViewportRecordImpl* vp = qedbViewportRecord(vport.get())->viewportImpl();
  vp->view.viewHeight = 8.0;
  vp->viewWidth = 16.0;
  vp->snapOn = true;
  vp->gridSpacing = QeGePoint2d(2, 3);
  vp->circleSides = 500;
  // Off but placed at the origin: the two settings must travel separately. If they were stored as
  // one value, this pair could not come back.
  vp->ucsIconOn = false;
  vp->ucsIconAtOrigin = true;
  auto vp2 = open<QeDbViewportTableRecord>(
      read(kR12Vport, write(kR12Vport, vport.get()), 0, u"AcDbViewportTableRecord"));
  QeDbViewportRecordImpl* back = qedbViewportRecord(vp2.get())->viewportImpl();
  EXPECT_EQ(back->view.viewHeight, 8.0);
  EXPECT_EQ(back->viewWidth, 16.0);
  EXPECT_TRUE(back->snapOn);
  EXPECT_EQ(back->gridSpacing, QeGePoint2d(2, 3));
  EXPECT_EQ(back->circleSides, 500);
  EXPECT_FALSE(back->ucsIconOn);
  EXPECT_TRUE(back->ucsIconAtOrigin);

  auto dimStyle = addRecord(kR12DimStyle, QeString(u"ARCH"), QeDbDimStyleTableRecord::createObject());
  QeDbDimStyleTableRecordImpl* ds = qedbDimStyle(dimStyle.get())->dimStyleImpl();
  ds->m_DIMSCALE = 48.0;
  ds->m_DIMTVP = 0.5;
  ds->m_DIMTAD = 1;
  ds->m_DIMSOXD = true;
  ds->m_DIMAPOST = QeString(u"in");
  ds->m_DIMCLRT.setColorIndex(2);
  ds->m_DIMGAP = 0.125;
  const std::vector<uint8_t> dimBytes = write(kR12DimStyle, dimStyle.get());
  // The record must fill its size exactly, since records are found by index times size and a short
  // one would shift the rest.
  EXPECT_EQ(dimBytes.size(), QeDwgR12FileWriter::recordSize(kR12DimStyle));
  auto ds2 = qedbDimStyle(open<QeDbObject>(read(kR12DimStyle, dimBytes, 0, u"AcDbDimStyleTableRecord")).get());
  ASSERT_NE(ds2, nullptr);
  EXPECT_EQ(ds2->dimStyleImpl()->m_DIMSCALE, 48.0);
  EXPECT_EQ(ds2->dimStyleImpl()->m_DIMTVP, 0.5);
  EXPECT_EQ(ds2->dimStyleImpl()->m_DIMTAD, 1);
  EXPECT_TRUE(ds2->dimStyleImpl()->m_DIMSOXD);
  EXPECT_EQ(ds2->dimStyleImpl()->m_DIMAPOST, QeString(u"in"));
  EXPECT_EQ(ds2->dimStyleImpl()->m_DIMCLRT.colorIndex(), 2);
  EXPECT_EQ(ds2->dimStyleImpl()->m_DIMGAP, 0.125);
  // No text style was given to the dimension style. The expected id is looked up in readDb because
  // ids belong to one database, so one from db could not match.
  EXPECT_EQ(ds2->dimStyleImpl()->m_DIMTXSTY, readDb->textStyleTableId().isNull()
                                                  ? QeDbObjectId()
                                                  : open<QeDbSymbolTable>(readDb->textStyleTableId())
                                                        ->getIdAt(QeString(u"Standard")));
}

// The record claims 20 dashes but has room for 12. A reader that believed the count would take
// eight doubles, 64 bytes, from beyond the fields built here.
TEST_F(DwgR12Records, LinetypeDashCountIsCappedAtTwelve)
{
  std::vector<uint8_t> bytes = commonPart(0, "MANY");
  bytes.resize(bytes.size() + 48, 0);
  bytes.push_back('A');
  bytes.push_back(20);
  // Twelve dashes of 0.5 add up to this pattern length, so it agrees with the capped count and not
  // with the 20 in the record.
  append(bytes, 6.0);
  for (int i = 0; i < 12; ++i)
    append(bytes, 0.5);
  auto lt = open<QeDbLinetypeRecord>(read(kR12Ltype, bytes, 0, u"AcDbLinetypeTableRecord"));
  EXPECT_EQ(lt->numDashes(), 12);
  EXPECT_EQ(lt->patternLength(), 6.0);
  EXPECT_EQ(lt->alignment(), 'A');
}

// A negative colour means off, so -5 gives colour 5 and off. 300 and 0 are outside 1..255 and
// become 7 with a report. Flag 0x80 gives 7 as well, but silently, although 42 would be a good
// colour. 12 passes through untouched.
TEST_F(DwgR12Records, LayerColours)
{
  struct Case
  {
    uint8_t flags;
    int16_t color;
    int expected;
    bool off;
    bool reported;
  } cases[] = {{0, -5, 5, true, false}, {0, 300, 7, false, true}, {0, 0, 7, false, true},
               {0x80, 42, 7, false, false}, {0, 12, 12, false, false}};
  int index = 0;
  for (const Case& c : cases)
  {
    // The running index makes the names L0 to L4 distinct, so no report about a duplicate name can
    // disturb the count of colour reports.
    std::vector<uint8_t> bytes = commonPart(c.flags, ("L" + std::to_string(index)).c_str());
    append<int16_t>(bytes, c.color);
    append<int16_t>(bytes, -1);
    host.texts.clear();
    auto layer = open<QeDbLayerRecord>(read(kR12Layer, bytes, index++, u"AcDbLayerTableRecord"));
    EXPECT_EQ(layer->colorIndex(), c.expected) << c.color;
    EXPECT_EQ(layer->isOff(), c.off) << c.color;
    EXPECT_EQ(host.texts.size(), c.reported ? 1u : 0u) << c.color;
  }
}

TEST_F(DwgR12Records, LayerReportNamesTheColour)
{
  std::vector<uint8_t> bytes = commonPart(0, "BAD");
  append<int16_t>(bytes, 300);
  append<int16_t>(bytes, -1);
  read(kR12Layer, bytes, 0, u"AcDbLayerTableRecord");
  ASSERT_EQ(host.texts.size(), 1u);
  // find gives -1 when the text is absent. The converted string after it is there just for the
  // failure output.
  EXPECT_NE(host.texts[0].find(u"Color index 300"), -1) << QeAnsiString(host.texts[0], 30).c_str();
}

TEST_F(DwgR12Records, ClashingNamesAreMadeUnique)
{
  auto layerNamed = [&](const char* name, int index, uint8_t flags = 0) {
    std::vector<uint8_t> bytes = commonPart(flags, name);
    append<int16_t>(bytes, 7);
    append<int16_t>(bytes, -1);
    return read(kR12Layer, bytes, index, u"AcDbLayerTableRecord");
  };
  layerNamed("WALL", 0);
  // The suffix is the record's index in the file, not a counter: the second WALL, at index 7,
  // becomes WALL_7.
  EXPECT_EQ(qedbSymbolTableRecordName(layerNamed("WALL", 7)), QeString(u"WALL_7"));
  ASSERT_EQ(host.texts.size(), 1u);
  EXPECT_NE(host.texts[0].find(u"Duplicate record name \"WALL\" - Repaired"), -1);
  // Index 7 is used again on purpose. WALL_7 is taken by now, so the suffix is added once more to
  // the name that failed.
  EXPECT_EQ(qedbSymbolTableRecordName(layerNamed("WALL", 7)), QeString(u"WALL_7_7"));

  // A record the file marks unused gives its name away, unreported.
  host.texts.clear();
  // Here the earlier record changes its name, not the newcomer. It gets the newcomer's index, 2,
  // as its suffix, although it was itself read at index 1.
  const QeDbObjectId unused = layerNamed("DOOR", 1, 0x80);
  const QeDbObjectId used = layerNamed("DOOR", 2);
  EXPECT_EQ(qedbSymbolTableRecordName(used), QeString(u"DOOR"));
  EXPECT_EQ(qedbSymbolTableRecordName(unused), QeString(u"DOOR_2"));
  // The lookup shows that the table knows the record under its new name, so renaming one already
  // added reached the table as well.
  EXPECT_EQ(open<QeDbSymbolTable>(readDb->layerTableId())->getIdAt(QeString(u"DOOR_2")), unused);
  EXPECT_TRUE(host.texts.empty());

  // Empty names.
  EXPECT_EQ(qedbSymbolTableRecordName(layerNamed("", 3)), QeString(u"$TEMP_REC3"));
  // Blocks without a name become anonymous ones starting with "*U" instead of getting the
  // "$TEMP_REC" name used for layers. Three in a row show that the second and third do not fail on
  // the first.
  for (int i = 0; i < 3; ++i)
  {
    std::vector<uint8_t> bytes = commonPart(0, "");
    append<int32_t>(bytes, 0x10);
    auto block = open<QeDbBlockTableRecord>(read(kR12Block, bytes, i, u"AcDbBlockTableRecord"));
    EXPECT_EQ(block->getName().left(2), QeString(u"*U"));
    EXPECT_TRUE(qedbblock::isAnonymous(block.get()));
  }

  // Viewport records may share a name.
  for (int i = 0; i < 2; ++i)
  {
    std::vector<uint8_t> bytes = commonPart(0, "*ACTIVE");
    auto id = read(kR12Vport, bytes, i, u"AcDbViewportTableRecord");
    EXPECT_EQ(qedbSymbolTableRecordName(id), QeString(u"*ACTIVE"));
  }
}

TEST_F(DwgR12Records, WriterLeavesOutFixedRecordsAndCutsLongNames)
{
  // ByLayer and ByBlock are written as special index values, and the two spaces are not records of
  // the block list, so write returns no bytes for the four.
  EXPECT_TRUE(write(kR12Ltype, open<QeDbSymbolTableRecord>(db->byLayerLinetypeId()).get()).empty());
  EXPECT_TRUE(write(kR12Ltype, open<QeDbSymbolTableRecord>(db->byBlockLinetypeId()).get()).empty());
  EXPECT_TRUE(write(kR12Block, open<QeDbSymbolTableRecord>(db->modelSpaceId()).get()).empty());
  EXPECT_TRUE(write(kR12Block, open<QeDbSymbolTableRecord>(db->paperSpaceId()).get()).empty());

  const QeString longName(u"A-VERY-LONG-LAYER-NAME-OF-FORTY-CHARS-XY");
  ASSERT_EQ(longName.length(), 40);
  auto layer = addRecord(kR12Layer, longName, QeDbLayerTableRecord::createObject());
  writer.tables[kR12Ltype].ids = {db->continuousLinetypeId()};
  const std::vector<uint8_t> bytes = write(kR12Layer, layer.get());
  EXPECT_EQ(bytes.size(), QeDwgR12FileWriter::recordSize(kR12Layer));
  // The length is given explicitly because the cut name fills its 32 bytes and has no terminating
  // zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 1, 32), "A-VERY-LONG-LAYER-NAME-OF-FORTY-");
  // Cutting the name gives one object warning; comparing the whole list also shows that nothing
  // else was reported.
  EXPECT_EQ(host.codes, std::vector<int>{154});
  // The layer had no linetype of its own: ByLayer is written.
  EXPECT_EQ(get<int16_t>(bytes, 37), 32767);
}

// After the tables: the standard records, the active viewport and the
// current linetype from the kept header values.
TEST_F(DwgR12Records, HeaderReferencesAfterTheTables)
{
  // A missing or tiny view size gives the active viewport a default height
  // instead of failing the drawing.
  struct Case
  {
    double viewSize;
    bool kept;
  } cases[] = {{0.0, false}, {1e-12, false}, {-4.0, false}, {5.0, true}};
  // Each case gets a database of its own, because the call under test changes the active viewport
  // and the current records.
  for (const Case& c : cases)
  {
    QeDbDatabasePtr target(new QeDbDatabase(&host), kQeAdoptRef);
    target->setBeingLoaded(true);
    target->setLoadedFileVersion(16, 0);
    target->initializeNew(0);
    target->setBeingLoaded(false);
    QeStaticRxObject<TestLoader> reader;
    reader.bind(target.get(), stream.get(), 16);
    // Sets the values the loader otherwise keeps from the header, so that this step can be tested
    // without reading one.
    reader.viewSize = c.viewSize;
    reader.viewCenter = QeGePoint2d(4, 5);
    reader.snapUnit = QeGePoint2d(0.0, 1.0);  // not both above zero: not taken
    // Bit value 1 turns the icon on and 2 puts it at the origin, so 2 alone means off but at the
    // origin, as checked below.
    reader.ucsIcon = 2;
    ASSERT_EQ(dwgResultOf([&] { reader.resolveHeaderReferences(); }), 0) << c.viewSize;
    auto viewports = open<QeDbSymbolTable>(target->viewportTableId());
    auto active = open<QeDbViewportTableRecord>(qedbViewportTableFindActiveRecordId(viewports.get()));
    ASSERT_TRUE(active);
    const QeDbViewportRecordImpl* v = qedbViewportRecord(active.get())->viewportImpl();
    if (c.kept)
      EXPECT_EQ(v->view.viewHeight, 5.0);
    else
      EXPECT_GT(v->view.viewHeight, 1e-10) << c.viewSize;
    EXPECT_EQ(v->view.viewCenter, QeGePoint2d(4, 5));
    // The x value of 0.0 makes the loader refuse the pair as a whole: the valid 1.0 is not taken
    // either, and the default of 0.5 by 0.5 stays.
    EXPECT_EQ(v->snapSpacing, QeGePoint2d(0.5, 0.5));
    EXPECT_FALSE(v->ucsIconOn);
    EXPECT_TRUE(v->ucsIconAtOrigin);
    // The standard records are there and current.
    const QeDbHeaderVariables& h = QeDbDatabaseImpl::getImpl(target.get())->m_header;
    EXPECT_EQ(h.m_CLAYER, open<QeDbSymbolTable>(target->layerTableId())->getIdAt(QeString(u"0")));
    EXPECT_EQ(h.m_TEXTSTYLE, open<QeDbSymbolTable>(target->textStyleTableId())->getIdAt(QeString(u"Standard")));
    EXPECT_EQ(h.m_DIMSTYLE, open<QeDbSymbolTable>(target->dimStyleTableId())->getIdAt(QeString(u"Standard")));
    EXPECT_EQ(target->continuousLinetypeId(),
              open<QeDbSymbolTable>(target->linetypeTableId())->getIdAt(QeString(u"Continuous")));
  }
}

// Kept table indexes become ids only when the record is there, and mark it
// referenced.
TEST_F(DwgR12Records, KeptIndexesNameRecords)
{
  std::vector<uint8_t> bytes = commonPart(0, "WALLS");
  append<int16_t>(bytes, 7);
  append<int16_t>(bytes, -1);
  const QeDbObjectId walls = read(kR12Layer, bytes, 0, u"AcDbLayerTableRecord");
  QeDbHeaderVariables& h = QeDbDatabaseImpl::getImpl(readDb.get())->m_header;

  // A usable view size, so that the default for a missing one plays no part in this test.
  loader.viewSize = 1.0;
  loader.layerIndex = 5;  // no such record: "0" stays current
  loader.resolveHeaderReferences();
  EXPECT_EQ(qedbSymbolTableRecordName(h.m_CLAYER), QeString(u"0"));
  // The index that led nowhere must not mark another record as referenced; slot 0 holds WALLS, the
  // one layer read.
  EXPECT_EQ(loader.tables[kR12Layer].referenced[0], 0);

  loader.layerIndex = 0;
  // The same loader runs the step again, now with an index that exists. The difference to the
  // first run comes from layerIndex alone.
  loader.resolveHeaderReferences();
  EXPECT_EQ(h.m_CLAYER, walls);
  EXPECT_EQ(loader.tables[kR12Layer].referenced[0], 1);
}

// The version decides which numbers are special. At 13, 255 is ByBlock and 256 ByLayer; at 16
// these are 32766 and 32767, and 255 is an ordinary index. 300 lies beyond the 257 slots, so the
// current linetype stays as it was.
TEST_F(DwgR12Records, CurrentLinetypeByIndex)
{
  const QeDbObjectId continuous = qedbAddLinetype(readDb.get(), QeString(u"Continuous"), QeString());
  ASSERT_FALSE(continuous.isNull());
  struct Case
  {
    int version;
    int32_t index;
    const char* expected;  // "byblock", "record", "unchanged"
  } cases[] = {{16, 32766, "byblock"}, {13, 255, "byblock"},     {16, 255, "record"},
               {13, 256, "unchanged"}, {16, 32767, "unchanged"}, {16, 300, "unchanged"}};
  for (const Case& c : cases)
  {
    QeStaticRxObject<TestLoader> reader;
    reader.bind(readDb.get(), stream.get(), c.version);
    reader.viewSize = 5.0;
    reader.tables[kR12Ltype].ids.assign(257, QeDbObjectId());
    // Runs parallel to ids and must have the same length, since resolving an index also marks its
    // slot as referenced.
    reader.tables[kR12Ltype].referenced.assign(257, 0);
    reader.tables[kR12Ltype].ids[255] = continuous;
    // Slot 256 is filled on purpose. If version 13 treated 256 as an ordinary index, the result
    // would be Continuous and the "unchanged" case would fail.
    reader.tables[kR12Ltype].ids[256] = continuous;
    QeDbHeaderVariables& h = QeDbDatabaseImpl::getImpl(readDb.get())->m_header;
    // The cases share readDb, so the value left by the previous one is reset. "unchanged"
    // therefore means ByLayer.
    h.m_CELTYPE = readDb->byLayerLinetypeId();
    reader.linetypeIndex = c.index;
    reader.resolveHeaderReferences();
    // Wrapped in std::string because comparing two const char* would compare addresses and not the
    // text.
    const QeDbObjectId expected = std::string(c.expected) == "byblock"  ? readDb->byBlockLinetypeId()
                                  : std::string(c.expected) == "record" ? continuous
                                                                         : readDb->byLayerLinetypeId();
    EXPECT_EQ(h.m_CELTYPE, expected) << c.version << " " << c.index;
  }
}
// A record whose name holds a "|" names its external-reference block.
TEST_F(DwgR12Records, DependentRecordsNameTheirBlock)
{
  std::vector<uint8_t> block = commonPart(0, "PLAN");
  // The 0x40000000 bit is a mark and not part of the offset: the loader keeps 0x10.
  append<int32_t>(block, int32_t(0x40000010));
  const QeDbObjectId plan = read(kR12Block, block, 0, u"AcDbBlockTableRecord");
  EXPECT_EQ(loader.blockOffsets, std::vector<int32_t>{0x10});

  struct Case
  {
    const char* name;
    int16_t xref;
    bool dependent;
  } cases[] = {{"PLAN|WALL", 0, true}, {"PLAN|DOOR", int16_t(0x8000), false}, {"|LEAD", 0, false},
               {"PLAIN", 0, false}};
  int index = 0;
  // Layer records with the 0x20 flag, of which just the first is dependent: it has a block name
  // before the bar and index 0, where PLAN was read. 0x8000 is negative as an int16, "|LEAD" has
  // nothing before the bar, and "PLAIN" has no bar.
  for (const Case& c : cases)
  {
    std::vector<uint8_t> bytes = commonPart(0x20, c.name, c.xref);
    append<int16_t>(bytes, 7);
    append<int16_t>(bytes, -1);
    auto layer = open<QeDbLayerRecord>(read(kR12Layer, bytes, index++, u"AcDbLayerTableRecord"));
    EXPECT_EQ(qedbRecordIsDependent(layer.get()), c.dependent) << c.name;
    EXPECT_EQ(qedbRecordXrefBlockId(layer.get()), c.dependent ? plan : QeDbObjectId()) << c.name;
    // None of the four counts as resolved, whether or not a block was found for it.
    EXPECT_EQ(qedbRecordIsResolved(layer.get()), false) << c.name;
  }
}

TEST_F(DwgR12Records, BlockAndVxRecords)
{
  auto block = addRecord(kR12Block, QeString(u"DOOR"), QeDbBlockTableRecord::createObject());
  const std::vector<uint8_t> bytes = write(kR12Block, block.get());
  ASSERT_EQ(bytes.size(), QeDwgR12FileWriter::recordSize(kR12Block));
  // The writer keeps the position of the offset field, directly behind the 35 common bytes.
  EXPECT_EQ(writer.blockRecordPositions, std::vector<int64_t>{35});
  // No block offset has been set here, so the field holds the mark bit alone; the reader removes
  // it and is left with 0.
  EXPECT_EQ(get<int32_t>(bytes, 35), 0x40000000);
  EXPECT_EQ(qedbSymbolTableRecordName(read(kR12Block, bytes, 0, u"AcDbBlockTableRecord")), QeString(u"DOOR"));
  EXPECT_EQ(loader.blockOffsets, std::vector<int32_t>{0});

  // VX records: the viewport's file offset, and the number as the name.
  loader.extraStart = 0x1000;
  struct Case
  {
    int32_t offset;
    int16_t number;
    int32_t expected;
    const char* name;
  } cases[] = {{-1, 0, -1, "VX0"}, {0x200, 3, 0x200, "3"}, {int32_t(0x80000020u), 0, 0x1020, "VX2"}};
  int index = 0;
  for (const Case& c : cases)
  {
    std::vector<uint8_t> record = commonPart(0, ("VX" + std::to_string(index)).c_str());
    append<int32_t>(record, c.offset);
    append<int16_t>(record, c.number);
    const QeDbObjectId id = read(kR12Vx, record, index++, u"AcDbVXTableRecord");
    // A number other than 0 replaces the name in the record, so "VX1" with number 3 becomes "3".
    // With number 0 the name from the file stays.
    EXPECT_EQ(qedbSymbolTableRecordName(id), QeString(std::u16string(c.name, c.name + std::strlen(c.name))));
    EXPECT_EQ(loader.vxEntries.back().id, id);
    EXPECT_EQ(loader.vxEntries.back().viewportOffset, c.expected);
  }

  // A VX record without a viewport; another kind of record is refused.
  auto vx = QeDbVXTableRecord::createObject();
  vx->setName(QeString(u"1"));
  open<QeDbSymbolTable>(db->vxTableId(), QeDb::kForWrite)->add(vx.get());
  const std::vector<uint8_t> vxBytes = write(kR12Vx, vx.get());
  ASSERT_EQ(vxBytes.size(), QeDwgR12FileWriter::recordSize(kR12Vx));
  EXPECT_EQ(get<int32_t>(vxBytes, 35), -1);
  // The number follows the four-byte offset at 35, which puts it at 39. It is 0 although the
  // record is named "1".
  EXPECT_EQ(get<int16_t>(vxBytes, 39), 0);
  // A block record handed to the VX table ends in a thrown error, unlike the fixed records above,
  // for which write just returns no bytes.
  EXPECT_EQ(dwgResultOf([&] { write(kR12Vx, block.get()); }), 63);
}

class CollectingAudit : public QeAuditInfo
{
public:
  void printError(const QeString& name, const QeString& value, const QeString& validation,
                  const QeString& fixed) override
  {
    // Joins the three parts into one string so that a test can compare a report in one go. The
    // name argument is left out.
    reports.push_back(value + u" | " + validation + u" | " + fixed);
  }
  std::vector<QeString> reports;
};

// In a recover the repairs go to the audit report instead of the host.
TEST_F(DwgR12Records, RecoverReportsRepairs)
{
  CollectingAudit audit;
  // The loader belongs to the fixture and outlives this local audit, so the pointer is taken back
  // after the two reads.
  loader.setAuditInfo(&audit);
  auto layer = [&](const char* name, int16_t color, int index) {
    std::vector<uint8_t> bytes = commonPart(0, name);
    append<int16_t>(bytes, color);
    append<int16_t>(bytes, -1);
    return read(kR12Layer, bytes, index, u"AcDbLayerTableRecord");
  };
  layer("WALL", 7, 0);
  // One record with two faults: its name clashes and its colour is out of range. The name is
  // settled before the colour is read, which fixes the order of the two reports.
  layer("WALL", 300, 4);
  loader.setAuditInfo(nullptr);
  EXPECT_TRUE(host.texts.empty());
  ASSERT_EQ(audit.reports.size(), 2u);
  EXPECT_EQ(audit.reports[0], QeString(u"Duplicate record name \"WALL\" | Invalid | Repaired"));
  // The same repair as in LayerColours, but here the value, the rule and the remedy arrive as
  // separate arguments instead of one sentence.
  EXPECT_EQ(audit.reports[1], QeString(u"Color index 300 | Not 1..255 | Set to 7"));
  EXPECT_EQ(audit.numErrors(), 2);
}
} // namespace
