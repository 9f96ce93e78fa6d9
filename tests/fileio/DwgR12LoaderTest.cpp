// The release 12 reader on drawings assembled byte by byte: version texts,
// the table sections, the entity-list walk with its jump records, sequences
// and end markers, and records the file marks as not in use.

#include "DwgLoadSupport.h"
#include "R12FileBuilder.h"
#include "RecoverReport.h"
#include "RecordingMeter.h"
#include "dwg_test_util.h"

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "kernel/QeRxClass.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

using namespace r12test;

namespace
{
class DwgR12Loader : public DwgLoadTest
{
};

struct Loaded
{
  QeDbDatabasePtr db;
  int code = 0;
  std::string text;
};

Loaded load(const std::vector<uint8_t>& bytes)
{
  Loaded out;
  out.db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  try
  {
    qedbReadDrawing(out.db.get(), stream.get());
  }
  catch (const QeError& error)
  {
    out.code = error.code();
    out.text = error.description().toUtf8();
  }
  return out;
}

// The entities of a block record in order: class name and id.
struct Member
{
  std::string cls;
  QeDbObjectId id;
};

std::vector<Member> membersOf(const QeDbObjectId& blockId)
{
  std::vector<Member> out;
  QeDbObjectPtr object = blockId.openObjectOrThrow(QeDb::kForRead);
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(object.get());
  if (!record)
    return out;
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(record); !it->done(); it->step())
  {
    QeDbObjectPtr entity = it->entity();
    out.push_back({entity->classDescriptor()->className().toUtf8(), it->objectId()});
  }
  return out;
}

std::vector<Member> modelSpace(QeDbDatabase* db) { return membersOf(db->modelSpaceId()); }

template <class T>
QeSmartPtr<T> openAs(const QeDbObjectId& id)
{
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  return QeSmartPtr<T>(dynamic_cast<T*>(object.get()));
}

QeDbObjectId recordNamed(const QeDbObjectId& tableId, const char16_t* name, bool erased = false)
{
  QeDbObjectPtr object = tableId.openObjectOrThrow(QeDb::kForRead);
  auto* table = dynamic_cast<QeDbSymbolTable*>(object.get());
  return table ? table->getIdAt(QeString(name), erased) : QeDbObjectId();
}

std::vector<std::string> classesOf(const std::vector<Member>& members)
{
  std::vector<std::string> out;
  for (const Member& m : members)
    out.push_back(m.cls);
  return out;
}

// A drawing with the layers "0" and "WALL" and whatever the test adds.
R12FileBuilder basicDrawing(const std::string& version = "AC1009")
{
  R12FileBuilder file(version);
  file.addLayer("0", 7);
  file.addLayer("WALL", 1);
  return file;
}

TEST_F(DwgR12Loader, TheMeterShowsTheLoadInAHundredStepsAtMost)
{
  // Steps go with the bytes of entities read, a hundredth of them each;
  // the task ends once, also when a record fails the drawing.
  for (const bool damaged : {false, true})
  {
    SCOPED_TRACE(damaged ? "last line damaged" : "intact");
    R12FileBuilder file = basicDrawing();
    for (int i = 0; i < 500; ++i)
    {
      Entity e = line(i, 0, 0, i, 1, 0);
      e.badCheckValue = damaged && i == 499;
      file.entity(e);
    }
    QeStaticRxObject<MeterHost> host;
    QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
    QeStreamBufPtr stream = dwgMemoryStream(file.build());
    EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), damaged ? 81 : 0);
    // The load's own task first (the load driver may show more after it).
    ASSERT_FALSE(host.meter.tasks.empty());
    const RecordingMeter::Task& task = host.meter.tasks[0];
    EXPECT_EQ(task.text, "Loading .dwg file...");
    EXPECT_EQ(task.limit, 100);
    EXPECT_GE(task.steps, 90);
    EXPECT_LE(task.steps, 100);
    EXPECT_EQ(task.ends, 1);
    EXPECT_EQ(task.stepsAfterEnd, 0);
    EXPECT_EQ(host.returned, host.lent);
  }
}

TEST_F(DwgR12Loader, VersionTextsBeforeTheFirstReleaseFailWith317)
{
  const struct
  {
    const char* text;
    int code;
  } kCases[] = {{"AC2.22", 317}, {"AC2.21", 317}, {"AC2.10", 317}, {"AC1.50", 317}, {"AC1009", 0}};
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.text);
    R12FileBuilder file = basicDrawing();
    file.entity(line(0, 0, 0, 1, 1, 0));
    std::vector<uint8_t> bytes = file.build();
    std::memcpy(bytes.data(), c.text, 6);
    const Loaded loaded = load(bytes);
    EXPECT_EQ(loaded.code, c.code) << loaded.text;
    // Nothing is read of a file refused by its version.
    if (c.code)
    {
      EXPECT_TRUE(loaded.db->blockTableId().isNull());
    }
  }
}

TEST_F(DwgR12Loader, ReadersAreChosenByVersion)
{
  for (bool recover : {false, true})
  {
    std::vector<uint8_t> bytes(64, 0);
    std::memcpy(bytes.data(), "AC1009", 6);
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    EXPECT_EQ(QeString(qeDetectDrawingStream(stream.get(), recover).readerClass),
              QeString(recover ? u"QeDwgR12Recover" : u"QeDwgR12Loader"));
  }
  QeRxClass* cls = qedbClassByName(QeString(u"QeDwgR12Loader"));
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->parentClass(), QeDwgR12FileLoader::desc());
  QeRxObjectPtr made = cls->newInstance();
  EXPECT_NE(dynamic_cast<QeDwgR12Loader*>(made.get()), nullptr);
  ASSERT_NE(qedbClassByName(QeString(u"QeR12DwgFiler")), nullptr);
}

TEST_F(DwgR12Loader, LayerLineAndInsertWithAttributesAreReadFieldByField)
{
  R12FileBuilder file = basicDrawing();
  const size_t door = file.addBlock("DOOR");
  file.beginBlock(door);
  file.blockEntity(blockBegin(1.0, 2.0));
  file.blockEntity(attdef("TAG", "Prompt", "default", 0.5, 0.5));
  file.blockEntity(line(0, 0, 0, 1, 0, 0));
  file.blockEntity(blockEnd());
  file.entity(line(1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 1, 0x2A));
  file.entity(insert(0, 10.0, 20.0, true, 0x2B));
  file.entity(attrib("TAG", "value one", 10.5, 20.5, 0x2C));
  file.entity(attrib("NUMBER", "42", 10.5, 19.5, 0x2D));
  file.entity(seqend(true));
  const Loaded loaded = load(file.build());
  ASSERT_EQ(loaded.code, 0) << loaded.text;
  QeDbDatabase* db = loaded.db.get();

  const std::vector<Member> ms = modelSpace(db);
  ASSERT_EQ(classesOf(ms), (std::vector<std::string>{"AcDbLine", "AcDbBlockReference"}));
  {
    QeSmartPtr<QeDbLine> l = openAs<QeDbLine>(ms[0].id);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->startPoint(), QeGePoint3d(1.5, 2.5, 3.5));
    EXPECT_EQ(l->endPoint(), QeGePoint3d(4.5, 5.5, 6.5));
    EXPECT_EQ(l->layer(), QeString(u"WALL"));
    EXPECT_EQ(l->handle().value(), 0x2Au);
  }
  QeSmartPtr<QeDbBlockReference> reference = openAs<QeDbBlockReference>(ms[1].id);
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference->handle().value(), 0x2Bu);
  EXPECT_EQ(qedbSymbolTableRecordName(reference->blockTableRecord()), QeString(u"DOOR"));
  std::vector<std::pair<std::string, std::string>> attributes;
  for (QeDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step())
  {
    QeDbObjectPtr object = it->entity();
    auto* attribute = dynamic_cast<QeDbAttribute*>(object.get());
    ASSERT_NE(attribute, nullptr);
    attributes.emplace_back(attribute->tag().toUtf8(), attribute->textString().toUtf8());
    EXPECT_EQ(attribute->ownerId(), ms[1].id);
  }
  EXPECT_EQ(attributes, (std::vector<std::pair<std::string, std::string>>{{"TAG", "value one"}, {"NUMBER", "42"}}));
  EXPECT_FALSE(reference->sequenceEndId().isNull());

  // The definition: its entities, its base point, and the attribute
  // definition that marks it as having attributes.
  const QeDbObjectId doorId = recordNamed(db->blockTableId(), u"DOOR");
  ASSERT_FALSE(doorId.isNull());
  EXPECT_EQ(classesOf(membersOf(doorId)), (std::vector<std::string>{"AcDbAttributeDefinition", "AcDbLine"}));
  QeSmartPtr<QeDbBlockTableRecord> doorRecord = openAs<QeDbBlockTableRecord>(doorId);
  EXPECT_EQ(qedbblock::origin(doorRecord.get()), QeGePoint3d(1.0, 2.0, 0.0));
  EXPECT_TRUE(qedbblock::hasAttributeDefinitions(doorRecord.get()));
}

TEST_F(DwgR12Loader, ListEndsAtTheEndMarkerAndInsertsWithoutAttributesReadNoSequence)
{
  R12FileBuilder file = basicDrawing();
  file.addBlock("B");
  file.beginBlock(0);
  file.blockEntity(blockBegin(0, 0));
  file.blockEntity(blockEnd());
  // An INSERT without the attributes-follow flag: the LINE after it is an
  // entity of its own.
  file.entity(insert(0, 1.0, 1.0, false));
  file.entity(line(0, 0, 0, 1, 0, 0));
  R12FileBuilder cut = file;
  file.entityBytes({0xFF, 0xFF, 0x00, 0x00});  // end marker, then padding to the section's end
  const Loaded loaded = load(file.build());
  ASSERT_EQ(loaded.code, 0) << loaded.text;
  const std::vector<Member> ms = modelSpace(loaded.db.get());
  ASSERT_EQ(classesOf(ms), (std::vector<std::string>{"AcDbBlockReference", "AcDbLine"}));
  QeSmartPtr<QeDbBlockReference> reference = openAs<QeDbBlockReference>(ms[0].id);
  EXPECT_TRUE(reference->attributeIterator()->done());
  // Bytes after the marker that the section still holds: it is no end.
  // A recover reads on from the byte after it, with the record there.
  cut.entityBytes({0xFF});
  cut.entity(line(2, 0, 0, 3, 0, 0));
  const std::vector<uint8_t> bytes = cut.build();
  const Loaded failed = load(bytes);
  EXPECT_EQ(failed.code, int(eQeIllegalEntityType));
  EXPECT_NE(failed.text.find("Illegal entity type FF"), std::string::npos) << failed.text;
  Lines report;
  report.setFixing(true);
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get(), false, &report); }), 0) << report.all();
  const std::vector<Member> kept = modelSpace(db.get());
  ASSERT_EQ(classesOf(kept), (std::vector<std::string>{"AcDbBlockReference", "AcDbLine", "AcDbLine"}));
  EXPECT_EQ(openAs<QeDbLine>(kept[2].id)->startPoint(), QeGePoint3d(2, 0, 0));
}

TEST_F(DwgR12Loader, RecordsShorterThanTheRecordSizeKeepTheirPlaces)
{
  R12FileBuilder file = basicDrawing();
  file.addLayer("THIRD", 3);
  // Every layer record carries 37 bytes the reader does not take.
  file.padRecords(kLayer, 37, 0x41);
  file.entity(line(0, 0, 0, 1, 0, 0, 2));
  file.entity(line(0, 0, 0, 1, 0, 0, 1));
  const Loaded loaded = load(file.build());
  ASSERT_EQ(loaded.code, 0) << loaded.text;
  QeDbDatabase* db = loaded.db.get();
  for (const char16_t* name : {u"0", u"WALL", u"THIRD"})
    EXPECT_FALSE(recordNamed(db->layerTableId(), name).isNull()) << QeString(name).toUtf8();
  const std::vector<Member> ms = modelSpace(db);
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(openAs<QeDbEntity>(ms[0].id)->layer(), QeString(u"THIRD"));
  EXPECT_EQ(openAs<QeDbEntity>(ms[1].id)->layer(), QeString(u"WALL"));
}

TEST_F(DwgR12Loader, JumpWithBit31ContinuesInTheExtraSectionRightAfterTheBlocks)
{
  R12FileBuilder file = basicDrawing();
  file.writeExtraStartAsZero(true);
  file.entity(line(0, 0, 0, 1, 0, 0));
  file.entity(R12FileBuilder::jump(0x80000000u | 0));
  // Never read: the jump leaves the entity section here.
  file.entity(line(9, 9, 9, 9, 9, 9));
  file.extraEntity(line(2, 0, 0, 3, 0, 0));
  file.extraEntity(line(4, 0, 0, 5, 0, 0));
  const Loaded loaded = load(file.build());
  ASSERT_EQ(loaded.code, 0) << loaded.text;
  const std::vector<Member> ms = modelSpace(loaded.db.get());
  ASSERT_EQ(ms.size(), 3u);
  EXPECT_EQ(openAs<QeDbLine>(ms[1].id)->startPoint(), QeGePoint3d(2, 0, 0));
  EXPECT_EQ(openAs<QeDbLine>(ms[2].id)->startPoint(), QeGePoint3d(4, 0, 0));
}

TEST_F(DwgR12Loader, JumpsBackIntoWhatWasReadEndTheLoadWithAnError)
{
  constexpr uint32_t kEntities = 0x6BF;  // the entity section follows the header
  const Entity a = line(0, 0, 0, 1, 0, 0);
  const size_t lineSize = 8 + 48 + 2;
  const struct
  {
    const char* what;
    void (*build)(R12FileBuilder&, const Entity&, size_t);
  } kCases[] = {
    {"to the first record again",
     [](R12FileBuilder& f, const Entity& l, size_t) {
       f.entity(l);
       f.entity(R12FileBuilder::jump(kEntities));
     }},
    {"to the jump record itself",
     [](R12FileBuilder& f, const Entity& l, size_t size) {
       f.entity(l);
       f.entity(R12FileBuilder::jump(uint32_t(kEntities + size)));
     }},
    {"from the extra section back to the entity section",
     [](R12FileBuilder& f, const Entity& l, size_t) {
       f.entity(l);
       f.entity(R12FileBuilder::jump(0x80000000u));
       f.extraEntity(l);
       f.extraEntity(R12FileBuilder::jump(kEntities));
     }},
    {"back over a record skipped, then on into one read",
     [](R12FileBuilder& f, const Entity& l, size_t size) {
       f.entity(l);                                                     // 0
       f.entity(R12FileBuilder::jump(uint32_t(kEntities + 2 * size + 8)));  // over the next
       f.entity(l);                                                     // skipped at first
       f.entity(l);
       f.entity(R12FileBuilder::jump(uint32_t(kEntities + size + 8)));  // back to the skipped one
     }},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.what);
    R12FileBuilder file = basicDrawing();
    c.build(file, a, lineSize);
    const auto start = std::chrono::steady_clock::now();
    const Loaded loaded = load(file.build());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(loaded.code, int(eQeDwgInvalidInput)) << loaded.text;
    EXPECT_NE(loaded.text.find("read already"), std::string::npos) << loaded.text;
  }
}

TEST_F(DwgR12Loader, PolylineSequenceWithoutSeqEndEndsTheList)
{
  R12FileBuilder file = basicDrawing();
  file.entity(line(0, 0, 0, 1, 0, 0));
  file.entity(polyline());
  file.entity(vertex(0, 0));
  file.entity(vertex(1, 1));
  const Loaded loaded = load(file.build());
  ASSERT_EQ(loaded.code, 0) << loaded.text;
  const std::vector<std::string> classes = classesOf(modelSpace(loaded.db.get()));
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes[0], "AcDbLine");
  // A simple 2D polyline of an old file is a lightweight one after the load.
  EXPECT_EQ(classes[1], "AcDbPolyline");
}

// A record of another kind inside a polyline's sequence is no vertex: it is
// left out, said once for the polyline, and the vertices after it stay.
TEST_F(DwgR12Loader, ARecordOfAnotherKindInsideAPolylineSequenceIsLeftOut)
{
  R12FileBuilder file = basicDrawing();
  file.entity(polyline());
  file.entity(vertex(0, 0));
  file.entity(line(0, 0, 0, 1, 0, 0));
  file.entity(vertex(1, 1));
  file.entity(vertex(2, 0));
  file.entity(seqend(true));
  file.entity(line(5, 5, 0, 6, 5, 0));
  host().texts.clear();
  host().losses.clear();
  const Loaded loaded = load(file.build());
  ASSERT_EQ(loaded.code, 0) << loaded.text;
  const std::vector<Member> ms = modelSpace(loaded.db.get());
  ASSERT_EQ(classesOf(ms), (std::vector<std::string>{"AcDbPolyline", "AcDbLine"}));
  EXPECT_EQ(openAs<QeDbPolyline>(ms[0].id)->vertexCount(), 3u);
  EXPECT_EQ(openAs<QeDbLine>(ms[1].id)->startPoint(), QeGePoint3d(5, 5, 0));
  // Said as one that may have cost objects.
  for (const std::vector<std::string>* texts : {&host().texts, &host().losses})
    EXPECT_EQ(std::count_if(texts->begin(), texts->end(),
                            [](const std::string& t) { return t.find("sub-entities left out") != std::string::npos; }),
              1);
}

TEST_F(DwgR12Loader, RecordsNotInUseAreErasedUnlessSomethingRefersToThem)
{
  R12FileBuilder file(std::string("AC1009"));
  file.addLayer("0", 7);
  file.addLayer("USED", 2, 0x80);
  file.addLayer("UNUSED", 3, 0x80);
  file.addBlock("ORPHAN", 0x80);
  file.beginBlock(0);
  file.blockEntity(blockBegin(0, 0));
  file.blockEntity(line(0, 0, 0, 1, 1, 1));
  file.blockEntity(blockEnd());
  file.entity(line(0, 0, 0, 1, 0, 0, 1));
  const Loaded loaded = load(file.build());
  ASSERT_EQ(loaded.code, 0) << loaded.text;
  QeDbDatabase* db = loaded.db.get();
  const QeDbObjectId used = recordNamed(db->layerTableId(), u"USED");
  ASSERT_FALSE(used.isNull());
  QeDbObjectPtr record = used.openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(qedbRecordImpl(record.get())->recordFlags() & 0x80, 0);
  EXPECT_TRUE(recordNamed(db->layerTableId(), u"UNUSED").isNull());
  EXPECT_TRUE(recordNamed(db->blockTableId(), u"ORPHAN").isNull());
}

TEST_F(DwgR12Loader, DamagedRecordsAndCountsFailTheDrawingWithAClearError)
{
  // Each case spoils one LINE record of an otherwise sound drawing.
  const struct
  {
    const char* what;
    int code;
    void (*spoil)(Entity&);
  } kCases[] = {
    {"record shorter than its header", 5, [](Entity& e) { e.storedLength = 6; }},
    {"record longer than the file", 46, [](Entity& e) { e.storedLength = 0xFFF0; }},
    {"type outside the accepted set", 25, [](Entity& e) { e.type = 5; }},
    {"wrong check value", 81, [](Entity& e) { e.badCheckValue = true; }},
    // The length ends right after the count of the extended data.
    {"extended data past the record", 5,
     [](Entity& e) {
       e.flags = 0x40;
       e.extraFlags = 0x02;
       e.xdata = {0, 1, 2};
       e.storedLength = 11;
     }},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.what);
    R12FileBuilder file = basicDrawing();
    Entity e = line(0, 0, 0, 1, 0, 0);
    c.spoil(e);
    file.entity(e);
    const Loaded loaded = load(file.build());
    EXPECT_EQ(loaded.code, c.code) << loaded.text;
  }
  // A count beyond the file reads what is there, then fails.
  R12FileBuilder file = basicDrawing();
  file.storedCount(kLayer, 0x7FFFFFFF);
  const Loaded loaded = load(file.build());
  EXPECT_EQ(loaded.code, 46) << loaded.text;
  EXPECT_NE(loaded.text.find("past the end of the file"), std::string::npos) << loaded.text;
}

// A recover-like reader that swallows the failure of one LAYER record:
// the records after it keep their indexes.
class SkippingLoader : public QeDwgR12Loader
{
public:
  void addTableRecord(int table, QeR12DwgFiler* filer, QeDbSymbolTable* symbolTable, int index) override
  {
    if (table == kR12Layer && index == failing)
      return;  // as a recover does after reporting
    QeDwgR12Loader::addTableRecord(table, filer, symbolTable, index);
  }
  int failing = 1;
};

TEST_F(DwgR12Loader, ATableRecordThatFailsStillTakesItsIndex)
{
  R12FileBuilder file = basicDrawing();
  file.addLayer("THIRD", 3);
  file.entity(line(0, 0, 0, 1, 0, 0, 2));
  const std::vector<uint8_t> bytes = file.build();
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  QeSmartPtr<SkippingLoader> loader(new QeRxObjectImpl<SkippingLoader>(), kQeAdoptRef);
  loader->setStream(stream.get());
  db->setBeingLoaded(true);
  loader->setDatabase(db.get(), nullptr);
  loader->loadAllObjects();
  qedbSetCurrentController(db.get(), nullptr);
  db->setBeingLoaded(false);
  EXPECT_EQ(loader->tables[kR12Layer].ids.size(), 3u);
  EXPECT_TRUE(loader->tables[kR12Layer].ids[1].isNull());
  const std::vector<Member> ms = modelSpace(db.get());
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(openAs<QeDbEntity>(ms[0].id)->layer(), QeString(u"THIRD"));
  // An index that names the failed record answers no record.
  QeDbObjectId id;
  EXPECT_FALSE(loader->tableRecordAt(kR12Layer, 1, id));
  EXPECT_EQ(dwgResultOf([&] { loader->tableRecordAt(kR12Layer, 3, id); }), 28);
}

TEST_F(DwgR12Loader, LayoutStateOperations)
{
  DwgR12FileInfo info;
  QeDbDatabasePtr db = dwgNewDatabase();
  QeDbObjectId a(db->dbImpl()->ownStub());
  info.noteTableRecord(kR12Layer, a, QeString(u"A"));
  info.noteTableRecord(kR12Layer, QeDbObjectId(), QeString());
  QeDbObjectId id;
  EXPECT_TRUE(info.tableRecordId(kR12Layer, 0, id));
  EXPECT_EQ(id, a);
  EXPECT_EQ(info.tables[kR12Layer].referenced[0], 1);
  EXPECT_FALSE(info.tableRecordId(kR12Layer, 1, id));
  EXPECT_FALSE(info.tableRecordId(kR12Layer, 2, id));
  EXPECT_TRUE(id.isNull());
  EXPECT_EQ(info.tableIndexOfId(kR12Layer, a), 0);
  EXPECT_EQ(DwgR12FileInfo::indexOfId(info.tables[kR12Layer].ids, QeDbObjectId()), -1);
  EXPECT_EQ(dwgResultOf([&] { info.tableIndexOfId(kR12Ltype, a); }), 28);
  info.ucsIcon = 0;
  info.layerIndex = 4;
  info.dataBuffer.resize(64);
  info.reset();
  EXPECT_TRUE(info.tables[kR12Layer].ids.empty());
  EXPECT_EQ(info.ucsIcon, 3);
  EXPECT_EQ(info.layerIndex, -1);
  EXPECT_EQ(info.dataBuffer.size(), 64u);

  EXPECT_EQ(QeString(qeR12RecordClassName(kR12Vx)), QeString(u"AcDbVXTableRecord"));
  EXPECT_EQ(qeR12RecordClassName(0), nullptr);
  EXPECT_EQ(QeString(qeR12EntityClassName(21)), QeString(u"AcDbLine"));
  EXPECT_EQ(QeString(qeR12EntityClassName(18)), QeString());
  EXPECT_EQ(qeR12EntityClassName(25), nullptr);
  for (int type = 0; type <= 26; ++type)
    EXPECT_EQ(qeR12IsAcceptedType(type), type != 0 && type != 5 && type != 6 && type != 10 && type <= 24)
      << type;
}

TEST_F(DwgR12Loader, FilerStringsHandlesAndFixedNames)
{
  const std::vector<uint8_t> bytes = {
    0x03, 0x00, 'a', 'b', 'c',                          // string
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34,     // handle, most significant first
    'N', 'A', 'M', 'E', 0, 'x', 'y',                    // fixed name of 7
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x7F,     // infinity reads as 0
    0xFF, 0xFF,                                         // negative string length
  };
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  QeStaticRxObject<QeR12DwgFiler> filer(stream.get(), nullptr);
  EXPECT_EQ(filer.rdString(), QeString(u"abc"));
  EXPECT_EQ(filer.rdDbHandle().value(), 0x1234u);
  EXPECT_EQ(filer.rdFixedString(7), QeString(u"NAME"));
  EXPECT_EQ(filer.rdDouble(), 0.0);
  EXPECT_EQ(dwgResultOf([&] { filer.rdString(); }), 83);
  // A fixed name longer than what is left fails, and reads nothing.
  stream->seek(0, 0);
  EXPECT_NE(dwgResultOf([&] { filer.rdFixedString(4000); }), 0);
}
} // namespace

// The filer a table section is read through is bound to the drawing's
// stream and to the loader: a missing one of the two is refused.
TEST_F(DwgR12Loader, TheTableFilerIsBoundToTheStreamAndTheLoader)
{
  QeStreamBufPtr stream = dwgMemoryStream({0x02, 0x00, 'o', 'k'});
  QeStaticRxObject<QeDwgR12FileLoader> loader;
  QeStaticRxObject<QeR12DwgFiler> filer;
  EXPECT_EQ(dwgResultOf([&] { filer.bind(nullptr, &loader); }), 5);
  EXPECT_EQ(dwgResultOf([&] { filer.bind(stream.get(), nullptr); }), 5);
  EXPECT_EQ(filer.stream(), nullptr);
  filer.bind(stream.get(), &loader);
  EXPECT_EQ(filer.stream(), stream.get());
  EXPECT_EQ(filer.controller(), &loader);
  EXPECT_EQ(filer.rdString(), QeString(u"ok"));
}

TEST_F(DwgR12Loader, VxRecordsWithoutANameLoadWithTheRest)
{
  // Other programs write VX records whose name field is empty; the
  // number (0 here) gives no name either.
  R12FileBuilder file = basicDrawing();
  for (int i = 0; i < 2; ++i)
  {
    Bytes vx;
    vx.i32(-1).i16(0);
    file.addRecord(kVx, 0, "", vx);
  }
  file.entity(line(0, 0, 0, 1, 0, 0, 1));
  const Loaded loaded = load(file.build());
  ASSERT_EQ(loaded.code, 0) << loaded.text;
  EXPECT_EQ(classesOf(modelSpace(loaded.db.get())), (std::vector<std::string>{"AcDbLine"}));
  QeSmartPtr<QeDbSymbolTable> vxTable = openAs<QeDbSymbolTable>(loaded.db->vxTableId());
  ASSERT_FALSE(vxTable.isNull());
  int records = 0;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(vxTable.get()); !it->done(); it->step())
    ++records;
  EXPECT_EQ(records, 2);
}

TEST_F(DwgR12Loader, SectionAddressesOutsideTheSectionsFailTheDrawing)
{
  // Revision 160 of AC1009, like the releases before it, has no header
  // check value: the addresses alone tell a damaged header.
  constexpr size_t kEntityStart = 0x14, kEntityEnd = 0x18, kBlockStart = 0x1C;
  const struct
  {
    const char* what;
    size_t at;
    uint32_t value;
    const char* says;
  } kCases[] = {
    {"entity section at zero", kEntityStart, 0, "Entity section at 00000000 does not fit the file"},
    {"entity section inside the header", kEntityStart, 0x20, "Entity section at 00000020 does not fit the file"},
    {"entity section ending past the file", kEntityEnd, 0x7FFFFF, "Entity section at"},
    {"block section past the file", kBlockStart, 0x7FFFFF, "Block section at 007FFFFF does not fit the file"},
  };
  R12FileBuilder good("AC1009", 160);
  good.addLayer("0", 7);
  good.entity(line(0, 0, 0, 1, 0, 0));
  const std::vector<uint8_t> sound = good.build();
  ASSERT_EQ(load(sound).code, 0);
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.what);
    Bytes bytes;
    bytes.data = sound;
    bytes.put32(c.at, c.value);
    if (c.at == kBlockStart)
      bytes.put32(c.at + 4, 16);  // a block section of some size
    if (c.at == kEntityStart && c.value == 0)
      bytes.put32(kEntityEnd, 0);
    const Loaded loaded = load(bytes.data);
    EXPECT_NE(loaded.code, 0);
    EXPECT_NE(loaded.text.find(c.says), std::string::npos) << loaded.text;
  }
}

// The drawing with an empty entity section at `at`, which lies in its header.
static void expectEntitiesRefusedAt(const std::vector<uint8_t>& drawing, uint32_t at)
{
  Bytes moved;
  moved.data = drawing;
  moved.put32(0x14, at);
  moved.put32(0x18, at);
  const Loaded refused = load(moved.data);
  EXPECT_NE(refused.code, 0);
  char says[64];
  std::snprintf(says, sizeof says, "Entity section at %08X does not fit the file", at);
  EXPECT_NE(refused.text.find(says), std::string::npos) << refused.text;
}

TEST_F(DwgR12Loader, EarlyReleasesStartTheirSectionsWhereTheirHeaderEnds)
{
  // Each release before AC1009 stops its header variables earlier, and
  // those before AC1007 keep no header check value: the entity section
  // follows at once. A header without a check value ends, at the latest, at
  // the end of the last block of variables before its first section. A
  // section starting at zero, or inside a block, still fails.
  const struct
  {
    const char* version;
    int16_t revision;
    uint32_t entityStart;
    size_t variablesEnd;
  } kReleases[] = {
    {"AC1003", 105, 0x3D5, 0},
    {"AC1004", 130, 0x3EF, 0},
    {"AC1006", 160, 0x512, 0},
    {"AC1009", 205, 0x6BF, 0},
    {"AC1009", 160, 0x512, 0x512},
    {"AC1009", 160, 0x3EF, 0x3EF},
  };
  for (const auto& release : kReleases)
  {
    SCOPED_TRACE(std::string(release.version) + " rev " + std::to_string(release.revision));
    R12FileBuilder file(release.version, release.revision);
    if (release.variablesEnd)
      file.endVariablesAt(release.variablesEnd);
    file.addLayer("0", 7);
    file.addLayer("WALL", 1);
    const size_t door = file.addBlock("DOOR");
    file.beginBlock(door);
    file.blockEntity(blockBegin(0, 0));
    file.blockEntity(attdef("TAG", "Prompt", "default", 0.5, 0.5));
    file.blockEntity(blockEnd());
    file.entity(line(0, 0, 0, 1, 0, 0, 1));
    file.entity(insert(0, 10.0, 20.0, true));
    file.entity(attrib("TAG", "value", 10.5, 20.5));
    file.entity(seqend(true));
    const std::vector<uint8_t> sound = file.build();
    ASSERT_EQ(file.entityStart(), release.entityStart);

    const Loaded loaded = load(sound);
    ASSERT_EQ(loaded.code, 0) << loaded.text;
    const std::vector<Member> ms = modelSpace(loaded.db.get());
    ASSERT_EQ(classesOf(ms), (std::vector<std::string>{"AcDbLine", "AcDbBlockReference"}));
    QeSmartPtr<QeDbBlockReference> reference = openAs<QeDbBlockReference>(ms[1].id);
    QeDbObjectIteratorPtr it = reference->attributeIterator();
    ASSERT_FALSE(it->done());
    QeDbObjectPtr object = it->entity();
    auto* attribute = dynamic_cast<QeDbAttribute*>(object.get());
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->textString(), QeString(u"value"));

    // A header with a check value would fail that first.
    if (release.revision == 205)
      continue;
    expectEntitiesRefusedAt(sound, 0);
  }
  R12FileBuilder inside("AC1009", 160);
  inside.endVariablesAt(0x51A);
  inside.addLayer("0", 7);
  inside.entity(line(0, 0, 0, 1, 0, 0));
  expectEntitiesRefusedAt(inside.build(), 0x51A);
}

// A drawing saved by the program of release 10, and its DXF save: the
// header ends before the APPID table's place, right where the entities
// begin.
TEST_F(DwgR12Loader, ARelease10DrawingReadsAsItsDxfTwin)
{
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(dwgReadFile(std::string(LUMETRA_SOURCE_DIR) + "/tests/fileio/line_r10.dwg", bytes));
  const Loaded loaded = load(bytes);
  ASSERT_EQ(loaded.code, 0) << loaded.text;
  // A line in BLOCK1, inserted once at (6, 1), half size, turned by 30 degrees.
  const std::vector<Member> ms = modelSpace(loaded.db.get());
  ASSERT_EQ(classesOf(ms), std::vector<std::string>{"AcDbBlockReference"});
  QeSmartPtr<QeDbBlockReference> reference = openAs<QeDbBlockReference>(ms[0].id);
  EXPECT_TRUE(reference->position().isEqualTo(QeGePoint3d(6, 1, 0)));
  EXPECT_NEAR(reference->rotation(), std::numbers::pi / 6, 1e-12);
  EXPECT_EQ(reference->blockTableRecord(), recordNamed(loaded.db->blockTableId(), u"BLOCK1"));
  const std::vector<Member> block = membersOf(reference->blockTableRecord());
  ASSERT_EQ(classesOf(block), std::vector<std::string>{"AcDbLine"});
  QeSmartPtr<QeDbLine> line = openAs<QeDbLine>(block[0].id);
  EXPECT_TRUE(line->endPoint().isEqualTo(QeGePoint3d(1, 1, 0)));
  // The dates and the view as the DXF save gives them.
  const QeDbHeaderVariables& h = loaded.db->dbImpl()->m_header;
  EXPECT_EQ(h.m_TDUCREATE.julianDay(), 2459949u);
  QeSmartPtr<QeDbViewportTableRecord> active =
    openAs<QeDbViewportTableRecord>(recordNamed(loaded.db->viewportTableId(), u"*ACTIVE"));
  ASSERT_TRUE(active);
  const QeDbViewportRecordImpl* view = qedbViewportRecord(active.get())->viewportImpl();
  EXPECT_NEAR(view->view.viewHeight, 10.456885, 1e-6);
  EXPECT_NEAR(view->viewWidth / view->view.viewHeight, 1.380723, 1e-6);
  expectEntitiesRefusedAt(bytes, 0);
}
