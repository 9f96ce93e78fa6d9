// The steps the load driver runs around the object reads: dimension
// variables of the header against the DXF twin, header flags by release,
// round-trip header values, arrowhead names of R13-R14 headers, the
// decomposition data dropped after loading and the load notifications.

#include "DwgLoadSupport.h"
#include "RecordingMeter.h"
#include "RecoverReport.h"

#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFileRecords.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "fileio/dwg/QeDwgHeaderRoundTrip.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dwg/QeDwgLoadEvents.h"
#include "fileio/dwg/QeDwgStartupValues.h"
#include "fileio/QeFileIoModule.h"
#include "database/entities/solids/QeModelerGeometry.h"
#include "geometry/QeGeImplPoolsLock.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/render/QeDbRenderSettings.h"
#include "fileio/dwg/datastorage/QeDsObjects.h"

#include <algorithm>
#include <set>
#include <span>
#include <string>

namespace
{
// Shared helpers for the tests below: load() brings a corpus drawing into a new database, while
// recordName() and namedObject() turn ids and dictionary keys into something a test can compare.
// Each helper reports trouble through an empty result rather than by throwing on its own account,
// so callers check for null or for an empty name.
class DwgLoadSteps : public DwgLoadTest
{
protected:
  // A null result has two causes: the corpus lacks the file, or the load failed. The second has
  // already been recorded as a test failure by the expectation on the code, so a caller may skip
  // or continue on null without hiding it.
  static QeDbDatabasePtr load(const std::string& file)
  {
    const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/" + file);
    if (bytes.empty())
      return QeDbDatabasePtr();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    // Codes left by an earlier load are dropped here, so what the host holds afterwards belongs to
    // the latest load alone. A test that wants the codes of one load must look before it starts
    // the next.
    host().codes.clear();
    const int code = dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); });
    EXPECT_EQ(code, 0) << file;
    // A database whose load stopped part way is not handed out, so tests never inspect half-read
    // contents.
    return code == 0 ? db : QeDbDatabasePtr();
  }

  // Gives an empty string for a null id, for an object that does not open and for one that is not
  // a symbol table record. Comparing with a fixed name such as "Standard" therefore also proves
  // that the id leads to a real record.
  static QeString recordName(const QeDbObjectId& id)
  {
    QeDbObjectPtr object;
    if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0)
      return QeString();
    auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get());
    return record ? record->getName() : QeString();
  }

  // Looks up a key in the named-objects dictionary. A null id can mean a missing key or a
  // dictionary that could not be opened, so a test for absence needs a second key that is known to
  // be there.
  static QeDbObjectId namedObject(QeDbDatabase* db, const char16_t* name)
  {
    QeDbObjectPtr object;
    if (db->namedObjectsDictionaryId().openObject(object, QeDb::kForRead) != 0)
      return QeDbObjectId();
    auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
    return dictionary ? dictionary->getIdAt(QeString(name)) : QeDbObjectId();
  }
};

std::string text(const QeString& value) { return value.toUtf8(); }

// One variable of two blocks, as text to compare: ids by the name of the
// record they designate (handles of records the writing program added at
// save time differ between the twins), colours by their packed value.
std::string describe(double v) { return std::to_string(v); }
std::string describe(int16_t v) { return std::to_string(v); }
std::string describe(uint8_t v) { return std::to_string(int(v)); }
std::string describe(int32_t v) { return std::to_string(v); }
std::string describe(const QeString& v) { return text(v); }
std::string describe(const QeCmColor& v) { return std::to_string(v.color()); }
// Each way an id can fail has a text of its own, so a null id on one side and a dangling one on
// the other compare as different. Objects that are not symbol table records all read "object" and
// are not told apart.
std::string describe(const QeDbObjectId& v)
{
  if (v.isNull())
    return "null";
  QeDbObjectPtr object;
  if (v.openObject(object, QeDb::kForRead) != 0)
    return "unopenable";
  auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get());
  return record ? "record " + text(record->getName()) : "object";
}

// Loads each drawing from both formats and compares the variables as text, so a failure prints
// both values under the variable's name.
TEST_F(DwgLoadSteps, DimensionVariablesOfTheHeaderEqualTheDxfTwin)
{
  const struct
  {
    const char* dwg;
    const char* dxf;
    // The skip rule below compares this number with 27, which goes with AC1021, so a new row needs
    // the number of its own release.
    int version;
  } kTwins[] = {
    {"sample_AC1015.dwg", "sample_AC1015_ascii.dxf", 23}, {"sample_AC1018.dwg", "sample_AC1018_ascii.dxf", 25},
    {"sample_AC1021.dwg", "sample_AC1021_ascii.dxf", 27}, {"sample_AC1024.dwg", "sample_AC1024_ascii.dxf", 29},
    {"sample_AC1027.dwg", "sample_AC1027_ascii.dxf", 31}, {"sample_2000.dwg", "sample_2000_ascii.dxf", 23},
    {"sample_2004.dwg", "sample_2004_ascii.dxf", 25},     {"sample_2007.dwg", "sample_2007_ascii.dxf", 27},
    {"sample_2010.dwg", "sample_2010_ascii.dxf", 29},     {"sample_2013.dwg", "sample_2013_ascii.dxf", 31},
  };
  // Counts the pairs that were really compared. Missing files are passed over one by one, and the
  // test is reported as skipped, not passed, when no pair was left.
  int compared = 0;
  for (const auto& twin : kTwins)
  {
    SCOPED_TRACE(twin.dwg);
    QeDbDatabasePtr fromDwg = load(twin.dwg);
    QeDbDatabasePtr fromDxf = load(twin.dxf);
    if (!fromDwg || !fromDxf)
      continue;
    ++compared;
    EXPECT_TRUE(host().codes.empty());
    // The header's dimension variables are members the database implementation inherits from
    // QeDimensionInfo, so a reference to that base reaches them all in both databases.
    const QeDimensionInfo& a = *fromDwg->dbImpl();
    const QeDimensionInfo& b = *fromDxf->dbImpl();
    // DXF headers carry no sub-unit variables; releases before AC1021 keep
    // the dimension linetypes in round-trip records, which only DWG loads
    // read back.
    auto skipped = [&](const std::string& name) {
      if (name == "DIMMZF" || name == "DIMMZS" || name == "DIMALTMZF" || name == "DIMALTMZS")
        return true;
      // With 25, the number of the AC1018 pair, the three linetype variables are left out; with 27
      // they are compared like the rest.
      return twin.version < 27 && (name == "DIMLTYPE" || name == "DIMLTEX1" || name == "DIMLTEX2");
    };
// Expanded once for each entry of the variable list. For DIMTXT it compares describe(a.m_DIMTXT)
// with describe(b.m_DIMTXT) and labels a failure "DIMTXT". The member's type picks the describe()
// overload, so a variable of a new kind may need an overload of its own; the other four arguments
// are not used here.
#define CHECK_DIM(NAME, CODE, KIND, IMP, MET)                                      \
  if (!skipped(#NAME))                                                              \
  {                                                                                 \
    EXPECT_EQ(describe(a.m_##NAME), describe(b.m_##NAME)) << #NAME;                 \
  }
    QEDIM_VARIABLES(CHECK_DIM)
#undef CHECK_DIM
    EXPECT_EQ(a.m_DIMSCALE, 1.0);
    // Two loaders could agree on the same wrong value, so a few variables are also held to fixed
    // numbers.
    EXPECT_EQ(a.m_DIMTXT, 0.18);
    EXPECT_EQ(a.m_DIMASZ, 0.18);
    EXPECT_EQ(a.m_DIMDEC, 4);
    EXPECT_EQ(text(recordName(a.m_DIMTXSTY)), "Standard");
  }
  if (compared == 0)
    GTEST_SKIP() << "corpus drawings missing";
}

TEST_F(DwgLoadSteps, OlderReleasesGetTheirDimensionLinetypesFromRoundTripRecords)
{
  // This release is below the limit of 27 in the twin test, which leaves these three variables
  // out, so they are checked here against fixed names.
  QeDbDatabasePtr db = load("sample_AC1015.dwg");
  if (!db)
    GTEST_SKIP() << "corpus drawing missing";
  // The AC1027 twin of the document names these in its header.
  EXPECT_EQ(text(recordName(db->dbImpl()->m_DIMLTYPE)), "BATTING");
  EXPECT_EQ(text(recordName(db->dbImpl()->m_DIMLTEX1)), "TRACKS");
  EXPECT_EQ(text(recordName(db->dbImpl()->m_DIMLTEX2)), "ZIGZAG");
}

TEST_F(DwgLoadSteps, ArrowheadNamesOfAnR14HeaderDesignateTheirBlocks)
{
  QeDbDatabasePtr r14 = load("sample_AC1014.dwg");
  QeDbDatabasePtr r2000 = load("sample_AC1015.dwg");
  if (!r14 || !r2000)
    GTEST_SKIP() << "corpus drawings missing";
  // Pointers to members let one loop body read the same variable from both databases.
  for (QeDbObjectId QeDimensionInfo::*field :
       {&QeDimensionInfo::m_DIMBLK, &QeDimensionInfo::m_DIMBLK1, &QeDimensionInfo::m_DIMBLK2})
  {
    // The ids belong to different databases and cannot be compared, so the block names are. Both
    // are put in upper case first, as the two files may spell a name with different capitals.
    QeString fromR14 = arrowheadBlockName(r14->dbImpl()->*field);
    QeString fromR2000 = arrowheadBlockName(r2000->dbImpl()->*field);
    EXPECT_EQ(text(fromR14.toUpperInPlace()), text(fromR2000.toUpperInPlace()));
  }
  // Makes sure the loop above had a real block to compare for at least this variable.
  EXPECT_FALSE(r2000->dbImpl()->m_DIMBLK.isNull());  // "BoxBlank"
}

TEST_F(DwgLoadSteps, ArrowheadNamesEmptyOrDotLeaveTheVariables)
{
  QeDbDatabasePtr db = load("sample_AC1015.dwg");
  if (!db)
    GTEST_SKIP() << "corpus drawing missing";
  QeDbDatabaseImpl* impl = db->dbImpl();
  // The three slots stand for DIMBLK, DIMBLK1 and DIMBLK2 in that order, and the name arrays
  // passed below follow it.
  const QeDbObjectId before[3] = {impl->m_DIMBLK, impl->m_DIMBLK1, impl->m_DIMBLK2};
  const QeString unchanged[3] = {QeString(), QeString(u"."), QeString()};
  resolveDimensionArrowNames(unchanged, db.get());
  EXPECT_EQ(impl->m_DIMBLK, before[0]);
  EXPECT_EQ(impl->m_DIMBLK1, before[1]);
  EXPECT_EQ(impl->m_DIMBLK2, before[2]);
  // A standard arrowhead the drawing lacks is made; one it has is found.
  const QeString names[3] = {QeString(u"_None"), QeString(), QeString(u"BoxBlank")};
  // One call covers three cases: "_None" in the first slot ends up as a block named "None",
  // without the underscore; the empty second slot keeps its old id; the third slot names a block
  // the drawing already has.
  resolveDimensionArrowNames(names, db.get());
  EXPECT_EQ(text(arrowheadBlockName(impl->m_DIMBLK)), "None");
  EXPECT_EQ(impl->m_DIMBLK1, before[1]);
  EXPECT_EQ(impl->m_DIMBLK2, findArrowheadBlock(db.get(), QeString(u"BoxBlank")));
  // Needed beside the comparison above, because two null ids would also be equal.
  EXPECT_FALSE(impl->m_DIMBLK2.isNull());
}

// Checks the two flags first on real files, where the drawing's own dictionary has its say, and
// then on a bare database, where the result depends just on release, maintenance number, phase and
// the value before.
TEST_F(DwgLoadSteps, HeaderFlagsFollowTheRelease)
{
  // MSLTSCALE came with AC1021 maintenance 15: older files have it off
  // unless their variable dictionary keeps it, as these do ("1"), whether
  // read from DWG or DXF.
  const struct
  {
    const char* file;
    bool msltscale;
  } kFiles[] = {
    {"sample_AC1015.dwg", true}, {"sample_AC1015_ascii.dxf", true}, {"sample_AC1018.dwg", true},
    {"sample_AC1018_ascii.dxf", true}, {"sample_AC1027.dwg", true}, {"sample_AC1027_ascii.dxf", true},
  };
  for (const auto& file : kFiles)
  {
    SCOPED_TRACE(file.file);
    QeDbDatabasePtr db = load(file.file);
    if (!db)
      continue;
    EXPECT_EQ(db->dbImpl()->m_header.m_MSLTSCALE, file.msltscale);
    // The wipeout variables of these drawings show the frame.
    EXPECT_EQ(db->dbImpl()->m_header.m_WIPEOUTFRAME, 1);
  }

  // A bare database: no named-objects dictionary, so no wipeout variables.
  QeDbDatabasePtr db = dwgNewDatabase();
  // The reference stays valid for all the cases, which share this one database; each case writes
  // its own starting values through it.
  QeDbHeaderVariables& h = db->dbImpl()->m_header;
  const struct
  {
    // Two phases are tried, before and after the objects are read. In the first phase MSLTSCALE
    // goes off for 27/14 but stays on for 27/15, and the frame rises from 0 to 1 for 23, 27 and 29
    // while 21 and 31 leave it at 0. In the second phase MSLTSCALE is left as it was.
    int version, maintenance;
    bool before;
    int16_t frameBefore;
    bool msltscale;
    int16_t frame;
  } kCases[] = {
    // Drawings without wipeout variables show the frame.
    {23, 0, true, 0, false, 1},  {29, 0, true, 0, true, 1},
    {27, 14, true, 0, false, 1}, {27, 15, true, 0, true, 1},
    {31, 0, true, 0, true, 0},   {21, 0, true, 0, false, 0},
    // After the objects only files older than AC1015 are looked at, and
    // only while the setting is below 2.
    {21, 0, false, 0, true, 1},  {21, 0, false, 2, true, 2},
    {23, 0, false, 0, true, 0},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.maintenance) + (c.before ? " before" : " after"));
    // Both flags are set again for each case, as the call before may have changed them. MSLTSCALE
    // starts as true, so a false afterwards can come only from the call.
    h.m_MSLTSCALE = true;
    h.m_WIPEOUTFRAME = c.frameBefore;
    adjustLoadedHeaderFlags(db.get(), c.version, c.maintenance, c.before);
    EXPECT_EQ(h.m_MSLTSCALE, c.msltscale);
    EXPECT_EQ(h.m_WIPEOUTFRAME, c.frame);
  }
  // There is nothing to compare here: the test passes this step if the call returns without
  // throwing.
  adjustLoadedHeaderFlags(nullptr, 23, 0, true);  // nothing to adjust
}

// The preview a file stores, and from 2004 on the two values of its
// auxiliary header, stay with the database once its reader is gone.
TEST_F(DwgLoadSteps, TheDrawingKeepsThePreviewAndAuxiliaryValuesOfItsFile)
{
  const struct
  {
    const char* file;
    bool auxiliary;
  } cases[] = {
    // The 2007 format has no auxiliary header.
    {"sample_AC1015.dwg", false}, {"sample_AC1018.dwg", true}, {"sample_AC1021.dwg", false},
    {"sample_AC1024.dwg", true},  {"sample_AC1027.dwg", true},
  };
  // Counts the drawings that loaded, so that an absent corpus ends in a skip and not in an empty
  // success.
  int checked = 0;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = dwgCorpusFile(std::string("drawings/") + c.file);
    QeDbDatabasePtr db = load(c.file);
    if (!db)
      continue;
    ++checked;
    // What the file holds, read by a controller of its own.
    QeDbThumbnailBuffer stored;
    // A second stream and controller read the preview straight from the file's bytes, so the
    // expected value does not come from the load under test.
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    createFilerControllerForStream(stream.get(), false)->loadThumbnail(&stored);
    // If the file gave neither a bitmap nor a PNG, the comparisons below would only match empty
    // buffers with empty buffers.
    ASSERT_FALSE(stored.bmp.empty() && stored.png.empty());
    const QeDbFileRecords& records = qedbFileRecords(db.get());
    EXPECT_EQ(records.preview.header, stored.header);
    EXPECT_EQ(records.preview.bmp, stored.bmp);
    EXPECT_EQ(records.preview.wmf, stored.wmf);
    EXPECT_EQ(records.preview.png, stored.png);
    // One non-zero value of the two is enough to show that the auxiliary header was read; formats
    // without one must leave both at 0.
    EXPECT_EQ(records.auxHeaderFirst != 0 || records.auxHeaderSecond != 0, c.auxiliary);
  }
  if (checked == 0)
    GTEST_SKIP() << "corpus drawings missing";
  // A new drawing has none.
  QeDbDatabasePtr fresh = dwgNewDatabase();
  EXPECT_TRUE(qedbFileRecords(fresh.get()).preview.bmp.empty());
  EXPECT_EQ(qedbFileRecords(fresh.get()).auxHeaderFirst, 0u);
  // A null database is refused with an error code, where a new one gives empty records.
  EXPECT_EQ(dwgResultOf([] { qedbFileRecords(nullptr); }), int(eQeNullObjectPointer));
}

TEST_F(DwgLoadSteps, DecompositionDataIsDroppedAfterEveryLoad)
{
  int checked = 0;
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1015_ascii.dxf", "sample_2013.dwg"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    ++checked;
    // The check on ACAD_LAYOUT below gives this one its meaning: it shows that the dictionary
    // opened, so the null id here stands for a missing key.
    EXPECT_TRUE(namedObject(db.get(), u"ACDB_RECOMPOSE_DATA").isNull());
    // Its neighbours stay.
    EXPECT_FALSE(namedObject(db.get(), u"ACAD_LAYOUT").isNull());
  }
  if (checked == 0)
    GTEST_SKIP() << "corpus drawings missing";
}

// Records the notifications; may take another reactor out on its turn.
class LoadListener : public QeDbLoadEventReactor
{
public:
  void dwgFileOpened(QeDbDatabase* database, const QeString&) override
  {
    ++opened;
    opening = database;
  }
  void databaseRead(QeDbDatabase* database) override
  {
    ++read;
    lastRead = database;
    // Taking a reactor out while the notifications are being sent tests that the sender copes with
    // a list that changes under it.
    if (removeOnRead)
    {
      if (QeSmartPtr<QeRxEvent> events = GetRxEventService())
        events->removeReactor(removeOnRead);
    }
  }
  int opened = 0;
  int read = 0;
  QeDbDatabase* opening = nullptr;
  QeDbDatabase* lastRead = nullptr;
  // Not owned. The test holds the other reactor in a smart pointer for as long as this one may use
  // it.
  QeRxEventReactor* removeOnRead = nullptr;
};

TEST_F(DwgLoadSteps, ReactorsHearOfEachLoad)
{
  QeSmartPtr<QeRxEvent> events = GetRxEventService();
  ASSERT_TRUE(events);
  QeSmartPtr<LoadListener> first = QeRxObjectImpl<LoadListener>::createObject();
  QeSmartPtr<LoadListener> second = QeRxObjectImpl<LoadListener>::createObject();
  // The order matters: the first listener must be told before the second, or it could not take the
  // second out ahead of its turn.
  events->addReactor(first.get());
  events->addReactor(second.get());
  // Takes both listeners off the event service however the test ends, including the early returns
  // of a skip or a failed assertion; left in place, they would be called by later tests. It is
  // declared after the smart pointers, so it is destroyed while the listeners still exist. The
  // second listener may already be out by then, so it can be removed twice.
  struct Remove
  {
    QeRxEvent* events;
    QeRxEventReactor* a;
    QeRxEventReactor* b;
    ~Remove()
    {
      events->removeReactor(a);
      events->removeReactor(b);
    }
  } remove{events.get(), first.get(), second.get()};

  QeDbDatabasePtr db = load("sample_AC1018.dwg");
  if (!db)
    GTEST_SKIP() << "corpus drawing missing";
  // One DWG load gives one opened and one read notification, and both carry the database being
  // loaded.
  EXPECT_EQ(first->opened, 1);
  EXPECT_EQ(first->read, 1);
  EXPECT_EQ(first->opening, db.get());
  EXPECT_EQ(first->lastRead, db.get());
  EXPECT_EQ(second->read, 1);

  // A DXF load is read but not opened as a DWG; a reactor taken out by an
  // earlier one is passed over.
  first->removeOnRead = second.get();
  db = load("sample_AC1018_ascii.dxf");
  ASSERT_TRUE(db);
  EXPECT_EQ(first->opened, 1);
  EXPECT_EQ(first->read, 2);
  // Still 1: the first listener removed this one during the same notification, before its turn
  // came.
  EXPECT_EQ(second->read, 1);

  // A load that fails sends no read notification.
  const char kNewer[] = "AC1032\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
  QeDbDatabasePtr failed = dwgNewDatabase();
  // sizeof takes in the zeros after the release tag, where a string length would stop after the
  // six characters of "AC1032".
  QeStreamBufPtr stream = dwgMemoryStream(std::vector<uint8_t>(kNewer, kNewer + sizeof(kNewer)));
  EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(failed.get(), stream.get()); }), 42);
  // The count stays where the DXF load left it.
  EXPECT_EQ(first->read, 2);
}

namespace
{
// A stream over memory under a file's name.
class NamedStream : public QeStreamBuf
{
public:
  // Copies the bytes, so the caller's vector need not outlive the stream. The inner stream reads
  // from that copy and not from the argument.
  NamedStream(const std::vector<uint8_t>& bytes, const char16_t* name)
      : m_bytes(bytes), m_inner(QeFlatMemStream::createNew(m_bytes.data(), m_bytes.size()).get()), m_name(name)
  {
  }
  // The name is the one thing this class answers itself; the calls below go on to the inner
  // stream. It does not override readInPlace, so that call gets the base class's answer.
  QeString streamName() override { return m_name; }
  bool atEnd() override { return m_inner->atEnd(); }
  uint64_t tell() override { return m_inner->tell(); }
  uint64_t length() override { return m_inner->length(); }
  void rewind() override { m_inner->rewind(); }
  uint64_t seek(int64_t offset, int origin) override { return m_inner->seek(offset, origin); }
  uint8_t readByte() override { return m_inner->readByte(); }
  void readBytes(void* buffer, uint64_t count) override { m_inner->readBytes(buffer, count); }

private:
  // Must stay declared before m_inner: members are initialised in the order of declaration, and
  // m_inner is built from this vector's data.
  std::vector<uint8_t> m_bytes;
  QeStreamBufPtr m_inner;
  QeString m_name;
};

// Counts the handles that have a place in the file. It is of use once a reader has been given the
// database, since that step fills in the offsets; entries without an offset are not counted.
int listedObjects(QeDbDatabase* db)
{
  int listed = 0;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
    listed += it.current()->hasFileOffset() ? 1 : 0;
  return listed;
}
} // namespace

TEST_F(DwgLoadSteps, TheMeterShowsAWholeLoadObjectByObject)
{
  // The file's name without its folders, or the plain text for a stream
  // without one; R13-R14 first show their pre-load. Every object the map
  // lists is read once and is one step, within the limit; the object map
  // shows first, a step for each 2032 bytes of its pages; each task ends
  // once, and the meter goes back to the host.
  const struct
  {
    const char* file;
    const char16_t* name;
    bool recover;
    // The expected tasks in the order they are begun, so both their number and their order are
    // checked.
    std::vector<std::string> texts;
  } cases[] = {
    {"sample_R14.dwg", u"C:\\drawings\\sample_R14.dwg", false,
     {"Loading Handles...", "Pre-Loading R14 .dwg file...", "Loading from sample_R14.dwg ..."}},
    {"sample_2000.dwg", u"/work/drawings/sample_2000.dwg", false,
     {"Loading Handles...", "Loading from sample_2000.dwg ..."}},
    {"sample_2000.dwg", nullptr, false, {"Loading Handles...", "Loading .dwg file..."}},
    {"sample_2004.dwg", u"sample_2004.dwg", false, {"Loading Handles...", "Loading from sample_2004.dwg ..."}},
    {"sample_2004.dwg", u"x/y\\sample_2004.dwg", true, {"Loading Handles...", "Loading from sample_2004.dwg ..."}},
    {"sample_2007.dwg", nullptr, false, {"Loading Handles...", "Loading .dwg file..."}},
    {"sample_2010.dwg", u"a/sample_2010.dwg", false, {"Loading Handles...", "Loading from sample_2010.dwg ..."}},
    {"sample_2013.dwg", u"a/sample_2013.dwg", true, {"Loading Handles...", "Loading from sample_2013.dwg ..."}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::string(c.file) + (c.recover ? " recovered" : ""));
    const std::vector<uint8_t> bytes = dwgCorpusFile(std::string("drawings/") + c.file);
    if (bytes.empty())
      GTEST_SKIP() << "corpus missing";
    QeStaticRxObject<MeterHost> meterHost;
    // The database is given the host's address, so the host is declared first and destroyed last.
    QeDbDatabasePtr db(new QeDbDatabase(&meterHost), kQeAdoptRef);
    // A case with a name gets a stream that owns a copy of the bytes. One without reads straight
    // from the vector above, which therefore has to outlive it.
    QeStreamBufPtr stream = c.name ? QeStreamBufPtr(QeRxObjectImpl<NamedStream>::createObject(bytes, c.name).get())
                                   : QeStreamBufPtr(QeFlatMemStream::createNew(const_cast<uint8_t*>(bytes.data()),
                                                                               bytes.size()).get());
    Lines report;
    QeDbFilerControllerPtr reader = createFilerControllerForStream(stream.get(), c.recover);
    if (c.recover)
      reader->setAuditInfo(&report);
    int listed = 0;
    const int code = dwgResultOf([&] {
      reader->setDatabase(db.get());
      // Counted between the two calls: the offsets are known once the database is set, and taking
      // the figure before the objects are read keeps it independent of the meter's steps.
      listed = listedObjects(db.get());
      reader->loadAllObjects();
    });
    // The reader is declared after the database and so is destroyed before it. Clearing the
    // current controller keeps the database from holding on to a reader that is gone.
    qedbSetCurrentController(db.get(), nullptr);
    QeDs::dropStore(db.get());
    ASSERT_EQ(code, 0) << report.all();
    if (c.recover) {
      EXPECT_TRUE(report.has("Total errors found during recover: 0.")) << report.all();
    }
    const std::vector<RecordingMeter::Task>& tasks = meterHost.meter.tasks;
    // An assertion and not an expectation, as the loop below uses the same index for both lists.
    ASSERT_EQ(tasks.size(), c.texts.size());
    for (size_t i = 0; i < tasks.size(); ++i)
    {
      EXPECT_EQ(tasks[i].text, c.texts[i]);
      EXPECT_EQ(tasks[i].ends, 1) << tasks[i].text;
      EXPECT_EQ(tasks[i].stepsAfterEnd, 0) << tasks[i].text;
      if (i == 0)
      {
        EXPECT_GE(tasks[i].limit, 1);
        EXPECT_LE(tasks[i].steps, tasks[i].limit);
        // The steps may fall at most two short of the limit: a limit of 5 allows 3, 4 or 5 steps.
        EXPECT_GE(tasks[i].steps + 2, tasks[i].limit);
      }
      else
      {
        EXPECT_GE(tasks[i].limit, listed) << tasks[i].text;
      }
    }
    // The objects' own task comes last in every case here, after the object map and, for R14, the
    // pre-load.
    const RecordingMeter::Task& load = tasks.back();
    // Without this, a map that listed nothing would satisfy the equalities below with zeros.
    EXPECT_GT(listed, 20);
    EXPECT_EQ(load.steps, listed);
    // Casting to a reference throws if the reader is of another class, so a wrong kind of reader
    // fails the test here.
    EXPECT_EQ(uint64_t(load.steps), dynamic_cast<QeDwgFileLoader&>(*reader).objectsRead());
    // The host lends its meter once for each task and must get it back as many times.
    EXPECT_EQ(meterHost.lent, int(tasks.size()));
    EXPECT_EQ(meterHost.returned, meterHost.lent);
  }
}

TEST_F(DwgLoadSteps, ObjectsReadInPlaceAreCheckedAsCopiedOnesAre)
{
  // A stream over the file's bytes hands each object's data in place; a
  // paged one copies them. Both read the same objects, and both refuse an
  // object damaged under its check.
  std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_2000.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  struct Read
  {
    // Starts at -1, which is not the success code 0, so a read that never ran cannot pass for a
    // good one.
    int result = -1;
    uint64_t objects = 0;
    std::vector<uint64_t> loaded;
  };
  const auto readAll = [](QeStreamBuf* stream) {
    Read read;
    QeDbDatabasePtr db = dwgNewDatabase();
    QeDbFilerControllerPtr reader = createFilerControllerForStream(stream);
    read.result = dwgResultOf([&] {
      reader->setDatabase(db.get());
      reader->loadAllObjects();
    });
    read.objects = dynamic_cast<QeDwgFileLoader&>(*reader).objectsRead();
    // The handles are gathered in the tree's order, so two reads of the same file can be compared
    // element by element.
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
      if (it.current()->hasFlag(QeDbStubFlags::kReadFromFile))
        read.loaded.push_back(uint64_t(it.current()->handle()));
    qedbSetCurrentController(db.get(), nullptr);
    return read;
  };
  // Takes the vector by reference because the stream reads from its memory without a copy; the
  // vector must stay alive and keep its size while the stream is in use.
  const auto inPlace = [](std::vector<uint8_t>& data) {
    return QeStreamBufPtr(QeFlatMemStream::createNew(data.data(), data.size()).get());
  };
  QeStreamBufPtr copied = dwgMemoryStream(bytes);
  const Read throughCopies = readAll(copied.get());
  QeStreamBufPtr flat = inPlace(bytes);
  // Proves that this stream really offers its data in place; otherwise both reads might take the
  // copying path and the comparison would show nothing.
  ASSERT_NE(flat->readInPlace(0), nullptr);
  // Puts the stream back at its start, whatever position the probe above left it in.
  flat->seek(0, kQeSeekFromStart);
  const Read throughPlace = readAll(flat.get());
  ASSERT_EQ(throughCopies.result, 0);
  EXPECT_EQ(throughPlace.result, 0);
  EXPECT_GT(throughCopies.objects, 100u);
  EXPECT_EQ(throughPlace.objects, throughCopies.objects);
  EXPECT_EQ(throughPlace.loaded, throughCopies.loaded);

  // A separate reader collects the offsets. It is given the database but never told to load, as
  // the map alone holds them.
  std::vector<int64_t> offsets;
  {
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    QeDbFilerControllerPtr reader = createFilerControllerForStream(stream.get());
    reader->setDatabase(db.get());
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
      if (it.current()->hasFileOffset())
        offsets.push_back(it.current()->fileOffset());
    qedbSetCurrentController(db.get(), nullptr);
  }
  ASSERT_FALSE(offsets.empty());
  // The exclusive or with a non-zero value is certain to change the byte. With 300 offsets the
  // object at index 100 would be hit, five bytes after its start.
  bytes[size_t(offsets[offsets.size() / 3] + 5)] ^= 0x21;
  QeStreamBufPtr damaged = inPlace(bytes);
  EXPECT_EQ(readAll(damaged.get()).result, int(eQeDwgCrcMismatch));
}

TEST_F(DwgLoadSteps, TheMeterStopsOnceWhenTheLoadFails)
{
  // One object of a 2000 drawing damaged under its check: the load fails
  // in its objects, and the meter's task ends there, once.
  std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_2000.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  std::vector<int64_t> offsets;
  {
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    QeDbFilerControllerPtr reader = createFilerControllerForStream(stream.get());
    reader->setDatabase(db.get());
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
      if (it.current()->hasFileOffset())
        offsets.push_back(it.current()->fileOffset());
    qedbSetCurrentController(db.get(), nullptr);
  }
  ASSERT_FALSE(offsets.empty());
  bytes[size_t(offsets[offsets.size() / 2] + 4)] ^= 0x5A;
  QeStaticRxObject<MeterHost> meterHost;
  QeDbDatabasePtr db(new QeDbDatabase(&meterHost), kQeAdoptRef);
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  QeDbFilerControllerPtr reader = createFilerControllerForStream(stream.get());
  // Setting the database must still succeed, as the object map is untouched. This pins the failure
  // to the reading of the objects in the next step.
  ASSERT_EQ(dwgResultOf([&] { reader->setDatabase(db.get()); }), 0);
  EXPECT_EQ(dwgResultOf([&] { reader->loadAllObjects(); }), int(eQeDwgCrcMismatch));
  qedbSetCurrentController(db.get(), nullptr);
  // The object map's task, then the objects' that failed.
  ASSERT_EQ(meterHost.meter.tasks.size(), 2u);
  EXPECT_EQ(meterHost.meter.tasks[0].ends, 1);
  const RecordingMeter::Task& task = meterHost.meter.tasks[1];
  EXPECT_EQ(task.ends, 1);
  EXPECT_EQ(task.stepsAfterEnd, 0);
  // Fewer steps than the limit show that the load stopped at the damaged object and did not run on
  // to the end.
  EXPECT_LT(task.steps, task.limit);
  // The meter is returned even when the load ends in an error.
  EXPECT_EQ(meterHost.returned, meterHost.lent);
}

// The meter is shown for every task of a read: the header round trip of a
// DWG load and its objects, a DXF's objects, a recover's audit; each begun
// with its text and a limit of at least the drawing's objects, ended once,
// and given back. A save names its stream.
TEST_F(DwgLoadSteps, EveryTaskOfAReadShowsOnTheHostsMeter)
{
  const struct
  {
    const char* file;
    bool recover;
    std::vector<std::string> texts;
  } cases[] = {
    {"sample_2000.dwg", false,
     {"Loading Handles...", "Resolving header round trip...", "Loading from sample_2000.dwg ..."}},
    {"sample_2013.dwg", false,
     {"Loading Handles...", "Resolving header round trip...", "Loading from sample_2013.dwg ..."}},
    // The version conversion after it keeps a meter of its own.
    {"sample_2000_ascii.dxf", false, {"Loading .dxf file...", "Database conversion : "}},
    {"sample_2004.dwg", true,
     {"Loading Handles...", "Resolving header round trip...", "Loading from sample_2004.dwg ...", "Auditing..."}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::string(c.file) + (c.recover ? " recovered" : ""));
    const std::vector<uint8_t> bytes = dwgCorpusFile(std::string("drawings/") + c.file);
    if (bytes.empty())
      GTEST_SKIP() << "corpus missing";
    QeStaticRxObject<MeterHost> meterHost;
    QeDbDatabasePtr db(new QeDbDatabase(&meterHost), kQeAdoptRef);
    // The name comes from a temporary string that lives until the end of this declaration, which
    // is long enough for the stream's constructor to build its own m_name from it.
    QeStreamBufPtr stream(QeRxObjectImpl<NamedStream>::createObject(bytes, QeString(c.file).c_str()).get());
    Lines report;
    // The audit argument is what differs between a plain load and a recover here: the report for a
    // recover, null otherwise.
    ASSERT_EQ(dwgResultOf([&] { qeLoadDrawingFromStream(db.get(), stream.get(), false, c.recover ? &report : nullptr, QeString()); }), 0)
        << report.all();
    std::vector<std::string> texts;
    for (const RecordingMeter::Task& task : meterHost.meter.tasks)
    {
      texts.push_back(task.text);
      EXPECT_EQ(task.ends, 1) << task.text;
      EXPECT_EQ(task.stepsAfterEnd, 0) << task.text;
      // Searching backwards from position 0 can match only at the very start, so this is a test
      // for a prefix. The conversion and the object map are left out because their limits need not
      // follow the number of objects.
      if (task.text.rfind("Database conversion", 0) != 0 && task.text != "Loading Handles...") {
        EXPECT_GT(task.limit, 20) << task.text;
      }
      // A DXF's meter runs through the hundredths of the file.
      if (task.text == "Loading .dxf file...") {
        EXPECT_EQ(task.limit, 100);
        EXPECT_GE(task.steps, 90);
        EXPECT_LE(task.steps, 100);
      }
    }
    // The lists are compared whole, so a missing, extra or misplaced task fails and both lists are
    // printed.
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(meterHost.returned, meterHost.lent);
  }

  QeStaticRxObject<MeterHost> meterHost;
  QeDbDatabasePtr db(new QeDbDatabase(&meterHost), kQeAdoptRef);
  db->initializeNew(0);
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_2000.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  QeStreamBufPtr stream(QeRxObjectImpl<NamedStream>::createObject(bytes, u"out/plan.dwg").get());
  QeDbFilerControllerPtr controller = createFilerControllerForStream(stream.get(), false);
  // Starting and stopping with nothing between them is enough to see the text and the return of
  // the meter; no drawing is written.
  controller->startSavingMeter(db.get());
  controller->stopSavingMeter();
  ASSERT_EQ(meterHost.meter.tasks.size(), 1u);
  // The stream's name is shown with its folder here, while the texts of a load drop the folders:
  // "a/sample_2010.dwg" is shown as "sample_2010.dwg".
  EXPECT_EQ(meterHost.meter.tasks[0].text, "Saving to out/plan.dwg ...");
  EXPECT_EQ(meterHost.meter.tasks[0].ends, 1);
  EXPECT_EQ(meterHost.returned, meterHost.lent);
  qedbSetCurrentController(db.get(), nullptr);
}

TEST_F(DwgLoadSteps, StartupValuesAreTheOnesTheirReadersUse)
{
  QeDwgStartupValues& values = qeDwgStartupValues();
  // Repeated calls must give the same object and not a fresh copy.
  EXPECT_EQ(&values, &qeDwgStartupValues());
  for (const QeCmColor& color : values.dimStyleColors)
    EXPECT_EQ(color.colorMethod(), QeCm::kByBlock);
  for (const QeDbObjectId& id : values.dimStyleIds)
    EXPECT_TRUE(id.isNull());
  EXPECT_EQ(text(values.toneOperatorKey), "ADSK_XREC_TONE_OPERATOR_INFO");
  EXPECT_EQ(text(values.mentalRaySettingsKey), "ADSK_XREC_MENTALRAYSETTINGSINFO");
  EXPECT_EQ(text(values.renderGlobalKey), "ADSK_XREC_RENDERGLOBALINFO");
  // Addresses are compared, not contents: the holder must refer to the very object the other
  // accessor returns.
  EXPECT_EQ(&values.toneOperatorKey, &qedbToneOperatorInfoKey());
  EXPECT_EQ(&values.mentalRaySettingsKey, &qedbMentalRaySettingsInfoKey());
  EXPECT_EQ(&values.renderGlobalKey, &qedbRenderGlobalInfoKey());
  // For the locks, identity is essential: two separate locks, however alike, would not keep their
  // users apart.
  EXPECT_EQ(&values.modelerAccessLock, &qedbModelerAccessLock());
  EXPECT_EQ(&values.modelerThreadTableLock, &qedbModelerThreadTableLock());
  EXPECT_EQ(&values.geometryPoolLock, &qeGeImplPoolsLock());
  EXPECT_EQ(&values.xyPlane, &QeGePlane::kXYPlane);
  EXPECT_EQ(&values.yzPlane, &QeGePlane::kYZPlane);
  EXPECT_EQ(&values.zxPlane, &QeGePlane::kZXPlane);
  EXPECT_TRUE(values.xyPlane.normal().isParallelTo(QeGeVector3d(0, 0, 1)));
  EXPECT_TRUE(values.yzPlane.normal().isParallelTo(QeGeVector3d(1, 0, 0)));
  EXPECT_TRUE(values.zxPlane.normal().isParallelTo(QeGeVector3d(0, 1, 0)));

  // The release 12 tables are the reader's and the writer's own.
  EXPECT_EQ(values.r12EntityReaders.data(), qeR12EntityReaders().data());
  // Equal data pointers show that the holder looks at the tables themselves, with no copy that
  // could drift from them.
  EXPECT_EQ(values.r12RecordReaders.data(), qeR12RecordReaders().data());
  EXPECT_EQ(values.r12EntityWriters.data(), qeR12EntityWriters().data());
  EXPECT_EQ(values.r12RecordWriters.data(), qeR12RecordWriters().data());
  ASSERT_EQ(values.r12EntityReaders.size(), 24u);
  // Entity types count from 1, so the reader of a type sits at the index one below it.
  EXPECT_EQ(values.r12EntityReaders[kR12Line - 1], &QeDwgR12FileLoader::readLineEntity);
  EXPECT_EQ(values.r12EntityReaders[kR12Text - 1], &QeDwgR12FileLoader::readTextEntity);
  // These types have no reader, so their entries, at the indexes 4, 5, 9 and 17, are null.
  for (int type : {5, 6, 10, 18})
    EXPECT_EQ(values.r12EntityReaders[type - 1], nullptr) << type;
  ASSERT_EQ(values.r12RecordReaders.size(), std::size_t(kR12TableCount));
  ASSERT_EQ(values.r12RecordWriters.size(), std::size_t(kR12TableCount));
  // Unlike the entity readers, the record tables are indexed by the table number itself, which
  // leaves entry 0 unused and null.
  EXPECT_EQ(values.r12RecordReaders[kR12Layer], &QeDwgR12FileLoader::readLayerRecord);
  EXPECT_EQ(values.r12RecordWriters[kR12Layer], &QeDwgR12FileWriter::writeLayerRecord);
  EXPECT_EQ(values.r12RecordReaders[0], nullptr);
  // The writers are kept in ascending order of class name, compared by character code, so capitals
  // come before small letters. A new entry has to go in at its sorted place and not at the end.
  EXPECT_TRUE(std::is_sorted(values.r12EntityWriters.begin(), values.r12EntityWriters.end(),
                             [](const QeR12EntityWriter& a, const QeR12EntityWriter& b) {
                               return std::u16string_view(a.className) < std::u16string_view(b.className);
                             }));

  // Both id tables hold the ten tables, each entry the member keeping its
  // table's id; the loader's by table index, the recover mode's in the
  // second header's order.
  QeDbDatabasePtr db = dwgNewDatabase();
  db->initializeNew(0);
  for (std::span<const QeR12TableAccess> tables : {values.r12TablesByIndex, values.r12TablesBySecondHeader})
  {
    ASSERT_EQ(tables.size(), 10u);
    // Sets drop duplicates, so ten entries that leave ten members in each set show that no table
    // and no id occurs twice.
    std::set<int> seen;
    std::set<QeDbStub*> ids;
    for (const QeR12TableAccess& entry : tables)
    {
      seen.insert(entry.table);
      // Calls the database's accessor through the stored pointer to member, which tests that it
      // works and not merely that it is set.
      const QeDbObjectId id = (db.get()->*entry.id)();
      EXPECT_FALSE(id.isNull()) << entry.table;
      ids.insert(id.stub());
    }
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(ids.size(), 10u);
  }
  // Entry 0 holds table 1, and so on up to entry 9 with table 10.
  for (std::size_t i = 0; i < values.r12TablesByIndex.size(); ++i)
    EXPECT_EQ(values.r12TablesByIndex[i].table, int(i) + 1);
  const int secondHeaderOrder[] = {kR12Block, kR12Layer, kR12Style,    kR12Ltype, kR12View,
                                   kR12Ucs,   kR12Vport, kR12AppId, kR12DimStyle, kR12Vx};
  for (std::size_t i = 0; i < 10; ++i)
    EXPECT_EQ(values.r12TablesBySecondHeader[i].table, secondHeaderOrder[i]);
  // The loops above would miss two accessors that had changed places, so one table is matched with
  // its accessor by name.
  EXPECT_EQ(values.r12TablesByIndex[kR12Ltype - 1].id, &QeDbDatabase::linetypeTableId);

  // Without the modeler the reader's own copies stand in.
  const QeDwgModelerValues& modeler = QeDwgStartupValues::modeler();
  EXPECT_EQ(*modeler.acisRefKeyword, "ref");
  EXPECT_EQ(*modeler.acisEndOfData, "End-of-ACIS-data");
  EXPECT_EQ(*modeler.asmEndOfData, "End-of-ASM-data");
  EXPECT_EQ(*modeler.acisHistoryBegin, "Begin-of-ACIS-History-Data");
  EXPECT_EQ(*modeler.acisHistoryEnd, "End-of-ACIS-History-Section");
  EXPECT_TRUE(modeler.acisEntityFactory().empty());
  EXPECT_EQ(modeler.rendererRecord.triangle0, -1);
  EXPECT_EQ(modeler.rendererRecord.triangle1, -1);
  EXPECT_EQ(modeler.rendererRecord.angle, 500.0);

  // The holder lives from the module's start to its stop.
  db = nullptr;
  qeFileIoUninitModule();
  EXPECT_EQ(dwgResultOf([] { qeDwgStartupValues(); }), eQeNotInitializedYet);
  // Starts the module again, so that tests that run later in the same process find it ready.
  qeFileIoInitModule();
  EXPECT_EQ(dwgResultOf([] { qeDwgStartupValues(); }), 0);
}
} // namespace
