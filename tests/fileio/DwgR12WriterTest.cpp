// The release 12 file writer: its registration, the framing of the files
// it writes (header check value, table descriptors, block offsets, record
// lengths and check values), and drawings read back from them.

#include "DwgLoadSupport.h"

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObjectIterator.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeResBuf.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/dimensions/QeDbFcf.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/ole/QeDbOleFrame.h"
#include "database/entities/simple/QeDbMline.h"
#include "database/entities/simple/QeDbRay.h"
#include "database/entities/solids/QeDbSubDMesh.h"
#include "database/entities/QeDbText.h"
#include "database/text/QeDbMText.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbViewportEntityTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbUcsRecords.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "fileio/dwg/QeDwgCrc.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
class DwgR12Writer : public DwgLoadTest
{
};

uint16_t u16(const std::vector<uint8_t>& b, std::size_t at) { return uint16_t(b.at(at) | (b.at(at + 1) << 8)); }
int32_t i32(const std::vector<uint8_t>& b, std::size_t at)
{
  return int32_t(uint32_t(b.at(at)) | (uint32_t(b.at(at + 1)) << 8) | (uint32_t(b.at(at + 2)) << 16) |
                 (uint32_t(b.at(at + 3)) << 24));
}

std::vector<uint8_t> writeR12(QeDbDatabase* db)
{
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  qeWriteR12Dwg(db, stream.get());
  std::vector<uint8_t> bytes(stream->length());
  stream->seek(0, 0);
  stream->readBytes(bytes.data(), bytes.size());
  return bytes;
}

QeDbDatabasePtr readBack(const std::vector<uint8_t>& bytes)
{
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  qedbReadDrawing(db.get(), stream.get());
  return db;
}

QeDbObjectId appendToModelSpace(QeDbDatabase* db, QeDbEntity* entity)
{
  QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  return qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(space.get()), entity);
}

std::vector<QeDbObjectId> entitiesOf(const QeDbObjectId& blockId)
{
  std::vector<QeDbObjectId> ids;
  QeDbObjectPtr block = blockId.openObjectOrThrow();
  for (auto it = qedbblock::makeIterator(static_cast<QeDbBlockTableRecord*>(block.get())); !it->done(); it->step())
    ids.push_back(it->objectId());
  return ids;
}

// A drawing with a line carrying extended data of two applications.
QeDbDatabasePtr drawingWithLine()
{
  QeDbDatabasePtr db = dwgNewDatabase();
  db->initializeNew(0);
  db->addRegAppName(QeString(u"FIRST"));
  db->addRegAppName(QeString(u"SECOND"));
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  line->setStartPoint(QeGePoint3d(1, 2, 0));
  line->setEndPoint(QeGePoint3d(4, 6, 0));
  appendToModelSpace(db.get(), line.get());
  QeResBufPtr chain = QeResBuf::newString(1001, QeString(u"FIRST"));
  QeResBufPtr tail = chain;
  auto add = [&](QeResBufPtr rb) {
    tail->setNext(rb.get());
    tail = rb;
  };
  add(QeResBuf::newString(1000, QeString(u"text")));
  add(QeResBuf::newString(1003, QeString(u"0")));
  QeResBufPtr real = QeResBuf::newWithRestype(1040);
  real->setDouble(2.5);
  add(real);
  add(QeResBuf::newString(1001, QeString(u"SECOND")));
  QeResBufPtr number = QeResBuf::newWithRestype(1070);
  number->setInt16(-7);
  add(number);
  line->setExtendedData(chain.get());
  return db;
}

std::vector<std::string> chainText(const QeResBuf* rb)
{
  std::vector<std::string> out;
  for (; rb; rb = rb->nextPtr())
  {
    std::string text = std::to_string(rb->restype()) + " ";
    if (rb->restype() == 1040)
      text += std::to_string(rb->getDouble());
    else if (rb->restype() == 1070)
      text += std::to_string(rb->getInt16());
    else
      text += rb->getString().toUtf8();
    out.push_back(text);
  }
  return out;
}
} // namespace

TEST_F(DwgR12Writer, RegistersOnceAndUnregistersOnce)
{
  // The file module registered it.
  EXPECT_EQ(dwgResultOf([] { QeDwgR12FileWriter::registerClass(); }), eQeExtendedError);
  QeDwgR12FileWriter::unregisterClass();
  EXPECT_EQ(dwgResultOf([] { QeDwgR12FileWriter::unregisterClass(); }), eQeNotInitializedYet);
  QeDwgR12FileWriter::registerClass();
  ASSERT_NE(QeDwgR12FileWriter::desc(), nullptr);
  // Nothing creates a writer by its class.
  EXPECT_EQ(QeDwgR12FileWriter::desc()->constructorFunction(), nullptr);
  EXPECT_EQ(QeDwgR12FileWriter::desc()->parentClass(), QeDwgFileController::desc());
}

TEST_F(DwgR12Writer, FramesTheFileAsTheReaderExpects)
{
  QeDbDatabasePtr db = drawingWithLine();
  const std::vector<uint8_t> file = writeR12(db.get());
  ASSERT_GT(file.size(), 0x6BFu);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "AC1009");

  // The header check value: the CRC of the header from offset 0, masked.
  const std::size_t headerEnd = 0x6BD;
  EXPECT_EQ(u16(file, headerEnd), uint16_t(qeDwgCrc16(0, file.data(), headerEnd) ^ 0x6718));
  EXPECT_EQ(u16(file, 0x11), 205);

  // Every table section lies inside the file, records of their stated size.
  for (std::size_t at : {0x2C, 0x36, 0x40, 0x4A, 0x54})
  {
    const uint16_t size = u16(file, at);
    const int32_t count = i32(file, at + 2);
    const int32_t start = i32(file, at + 6);
    EXPECT_GE(count, 0);
    EXPECT_LE(std::size_t(start) + std::size_t(count) * size, file.size()) << at;
  }

  // The entity section is a run of records whose lengths fill it exactly,
  // each closed by its check value.
  const int32_t entityStart = i32(file, 0x14);
  const int32_t entityEnd = i32(file, 0x18);
  ASSERT_LT(entityStart, entityEnd);
  ASSERT_LE(std::size_t(entityEnd), file.size());
  std::size_t at = std::size_t(entityStart);
  int records = 0;
  while (at < std::size_t(entityEnd))
  {
    const uint16_t length = u16(file, at + 2);
    ASSERT_GT(length, 8);
    ASSERT_LE(at + length, std::size_t(entityEnd));
    EXPECT_EQ(qeDwgCrc16(kQeDwgCrc16Seed, file.data() + at, length), 0) << "record at " << at;
    at += length;
    ++records;
  }
  EXPECT_EQ(at, std::size_t(entityEnd));
  EXPECT_EQ(records, 1);
  EXPECT_EQ(file[std::size_t(entityStart)], kR12Line);
}

TEST_F(DwgR12Writer, LineAndItsExtendedDataComeBack)
{
  QeDbDatabasePtr db = drawingWithLine();
  const std::vector<QeDbObjectId> written = entitiesOf(db->modelSpaceId());
  ASSERT_EQ(written.size(), 1u);
  QeDbObjectPtr original = written[0].openObjectOrThrow();

  QeDbDatabasePtr back = readBack(writeR12(db.get()));
  const std::vector<QeDbObjectId> read = entitiesOf(back->modelSpaceId());
  ASSERT_EQ(read.size(), 1u);
  QeDbObjectPtr object = read[0].openObjectOrThrow();
  auto* line = dynamic_cast<QeDbLine*>(object.get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->startPoint(), QeGePoint3d(1, 2, 0));
  EXPECT_EQ(line->endPoint(), QeGePoint3d(4, 6, 0));
  const std::vector<std::string> want = chainText(original->xdataFor().get());
  EXPECT_EQ(chainText(object->xdataFor().get()), want);
  EXPECT_EQ(want.size(), 6u);
  // Applications that entities name stay; the reader's flag is cleared.
  QeDbObjectPtr apps = back->regAppTableId().openObjectOrThrow();
  EXPECT_TRUE(static_cast<QeDbSymbolTable*>(apps.get())->has(QeString(u"SECOND")));
}

TEST_F(DwgR12Writer, CorpusDrawingKeepsItsBlocksAndEntities)
{
  const std::vector<uint8_t> dxf = dwgCorpusFile("drawings/sample_R12_ascii.dxf");
  if (dxf.empty())
    GTEST_SKIP() << "corpus not present";
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr in = dwgMemoryStream(dxf);
  qedbReadDrawing(db.get(), in.get());
  QeDbDatabasePtr back = readBack(writeR12(db.get()));
  // Every entity of a class the format has a record for comes back.
  for (auto space : {&QeDbDatabase::modelSpaceId, &QeDbDatabase::paperSpaceId})
  {
    std::size_t written = 0;
    for (const QeDbObjectId& id : entitiesOf((db.get()->*space)()))
    {
      QeDbObjectPtr object = id.openObjectOrThrow();
      // A hatch goes to the file as a reference to a block of its pattern.
      written += QeDwgR12FileWriter::entityType(static_cast<QeDbEntity*>(object.get())) > 0 ||
                         dynamic_cast<QeDbHatch*>(object.get())
                     ? 1
                     : 0;
    }
    EXPECT_GT(written, 0u);
    EXPECT_EQ(entitiesOf((back.get()->*space)()).size(), written);
  }
  // Writing what was read gives the same entity records again (anonymous
  // blocks are numbered again on reading, so the names may differ).
  const std::vector<uint8_t> first = writeR12(back.get());
  const std::vector<uint8_t> second = writeR12(readBack(first).get());
  ASSERT_EQ(i32(first, 0x14), i32(second, 0x14));
  ASSERT_EQ(i32(first, 0x18), i32(second, 0x18));
  EXPECT_TRUE(std::equal(first.begin() + i32(first, 0x14), first.begin() + i32(first, 0x18),
                         second.begin() + i32(second, 0x14)));
}

namespace
{
QeDbLayoutPtr paperLayout(QeDbDatabase* db, int mode)
{
  QeDbObjectPtr block = db->paperSpaceId().openObjectOrThrow(QeDb::kForRead);
  const QeDbObjectId layoutId = qedbblock::layoutId(static_cast<QeDbBlockTableRecord*>(block.get()));
  return QeDbLayoutPtr::cast(layoutId.openObjectOrThrow(mode).get());
}

// A viewport told by its centre: handles need not survive the file.
std::string centreOf(const QeDbObjectId& id)
{
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  const QeGePoint3d c = static_cast<QeDbViewport*>(object.get())->centerPoint();
  char text[64];
  std::snprintf(text, sizeof text, "%.6f,%.6f", c.x, c.y);
  return text;
}

struct ViewportOrder
{
  std::vector<std::string> stored, activation;
};

ViewportOrder viewportOrder(QeDbDatabase* db)
{
  ViewportOrder out;
  QeDbLayoutPtr layout = paperLayout(db, QeDb::kForRead);
  for (const QeDbObjectId& id : qedblayout::getViewportArray(layout.get()))
    out.stored.push_back(centreOf(id));
  for (auto it = qedblayout::newActivationOrderIterator(layout.get()); !it->done(); it->step())
    out.activation.push_back(centreOf(it->objectId()));
  return out;
}
} // namespace

// The header's current viewport is the one the database's current
// viewport-entity record names; the reader makes that record current
// again, so the sheet comes back with its current viewport in front.
TEST_F(DwgR12Writer, TheCurrentViewportAndTheActivationOrderComeBack)
{
  QeDbDatabasePtr db = dwgLoadCorpusDrawing("sample_AC1015.dwg");
  if (!db)
    GTEST_SKIP() << "corpus not present";
  // Two floating viewports more, each made known to the sheet as it closes.
  for (int i = 0; i < 2; ++i)
  {
    QeDbObjectPtr paper = db->paperSpaceId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbViewport> viewport = QeDbViewport::createObject();
    viewport->setCenterPoint(QeGePoint3d(100.0 + 10.0 * i, 50.0, 0.0));
    viewport->setWidth(8.0);
    viewport->setHeight(6.0);
    qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(paper.get()), viewport.get());
  }
  {
    QeDbLayoutPtr layout = paperLayout(db.get(), QeDb::kForWrite);
    const std::vector<QeDbObjectId> ids = qedblayout::getViewportArray(layout.get());
    ASSERT_GE(ids.size(), 3u);
    try
    {
      qedblayout::setCurrentViewport(layout.get(), ids[1]);
    }
    catch (const QeError& error)
    {
      if (!qedblayout::isMissingSunClass(error))
        throw;
    }
  }
  // What a save for release 2000 or older does first.
  qedbRebuildVXTable(db.get());
  const ViewportOrder before = viewportOrder(db.get());
  ASSERT_GE(before.activation.size(), 3u);
  ASSERT_NE(before.activation.front(), before.stored.front());

  QeDbDatabasePtr back = readBack(writeR12(db.get()));
  const ViewportOrder read = viewportOrder(back.get());
  EXPECT_EQ(read.stored, before.stored);
  EXPECT_EQ(read.activation, before.activation);
  // Read, written and read again: the same record is current.
  const QeDbObjectId current = back->dbImpl()->m_currentVxRecordId;
  ASSERT_FALSE(current.isNull());
  QeDbDatabasePtr again = readBack(writeR12(back.get()));
  const ViewportOrder twice = viewportOrder(again.get());
  EXPECT_EQ(twice.activation, before.activation);
  QeDbObjectPtr record = again->dbImpl()->m_currentVxRecordId.openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(centreOf(static_cast<QeDbVXTableRecord*>(record.get())->viewportId()), before.activation.front());
}

namespace
{
// The classes of the entities of a block, in order.
std::vector<std::string> classesOf(const QeDbObjectId& blockId)
{
  std::vector<std::string> names;
  for (const QeDbObjectId& id : entitiesOf(blockId))
    names.push_back(id.openObjectOrThrow()->classDescriptor()->className().toUtf8());
  return names;
}
} // namespace

// The release has no record for these classes: each goes as its exploded
// geometry (one piece, or a reference to an anonymous block of them), and
// the drawing written from keeps its own entity. A class with neither a
// record nor a stand-in is named in a warning.
TEST_F(DwgR12Writer, EntitiesWithoutARecordGoAsTheirExplodedGeometry)
{
  struct Case
  {
    const char* what;
    std::function<QeDbEntityPtr(QeDbDatabase*)> make;
    bool standsIn;
  };
  const Case cases[] = {
      {"AcDbEllipse",
       [](QeDbDatabase*) {
         QeSmartPtr<QeDbEllipse> e = QeDbEllipse::createObject();
         e->set(QeGePoint3d(5, 5, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(4, 0, 0), 0.5);
         return QeDbEntityPtr(e);
       },
       true},
      {"AcDbSpline",
       [](QeDbDatabase*) {
         QeSmartPtr<QeDbSpline> s = QeDbSpline::createObject();
         s->setNurbsData(3, false, false, {{0, 0, 0}, {2, 4, 0}, {6, 4, 0}, {8, 0, 0}},
                         {0, 0, 0, 0, 1, 1, 1, 1}, {});
         return QeDbEntityPtr(s);
       },
       true},
      {"AcDbRay",
       [](QeDbDatabase*) {
         QeSmartPtr<QeDbRay> r = QeDbRay::createObject();
         r->setBasePoint(QeGePoint3d(1, 1, 0));
         r->setUnitDir(QeGeVector3d(1, 0, 0));
         return QeDbEntityPtr(r);
       },
       true},
      {"AcDbXline",
       [](QeDbDatabase*) {
         QeSmartPtr<QeDbXline> x = QeDbXline::createObject();
         x->setBasePoint(QeGePoint3d(1, 1, 0));
         x->setUnitDir(QeGeVector3d(0, 1, 0));
         return QeDbEntityPtr(x);
       },
       true},
      {"AcDbMline",
       [](QeDbDatabase* db) {
         QeDbMlinePtr m = QeDbMline::createObject();
         m->setStyle(db->getCMLSTYLE());
         m->appendVertex(QeGePoint3d(0, 0, 0));
         m->appendVertex(QeGePoint3d(10, 0, 0));
         m->appendVertex(QeGePoint3d(10, 10, 0));
         return QeDbEntityPtr(m);
       },
       true},
      {"AcDbMText",
       [](QeDbDatabase*) {
         QeDbMTextPtr t = QeDbMText::createObject();
         t->setLocation(QeGePoint3d(0, 20, 0));
         t->setTextHeight(2.5);
         t->setContents(QeString(u"first\\Psecond"));
         return QeDbEntityPtr(t);
       },
       true},
      {"AcDbFcf",
       [](QeDbDatabase* db) {
         QeSmartPtr<QeDbFcf> f = QeDbFcf::createObject();
         f->setDimensionStyle(db->getDIMSTYLE());
         f->setLocation(QeGePoint3d(0, 30, 0));
         f->setFrameText(QeString(u"{\\Fgdt;j}%%v0.5"));
         return QeDbEntityPtr(f);
       },
       true},
      {"AcDbSubDMesh",
       [](QeDbDatabase*) {
         QeDbSubDMeshPtr m = QeDbSubDMesh::createObject();
         m->setMesh({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {8, 0, 0}, {8, 4, 0}},
                    {4, 0, 1, 2, 3, 4, 1, 4, 5, 2});
         return QeDbEntityPtr(m);
       },
       true},
      {"AcDbOle2Frame", [](QeDbDatabase*) { return QeDbEntityPtr(QeDbOle2Frame::createObject()); }, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    QeDbDatabasePtr db = drawingWithLine();
    QeDbEntityPtr entity = c.make(db.get());
    const QeDbObjectId id = appendToModelSpace(db.get(), entity.get());
    entity.release();
    const std::size_t warningsBefore = host().messages.size();
    QeDbDatabasePtr back = readBack(writeR12(db.get()));
    // The drawing written from is as it was.
    EXPECT_EQ(classesOf(db->modelSpaceId()), (std::vector<std::string>{"AcDbLine", c.what}));
    EXPECT_FALSE(id.isErased());
    const std::vector<std::string> written = classesOf(back->modelSpaceId());
    std::vector<std::string> messages;
    for (std::size_t i = warningsBefore; i < host().messages.size(); ++i)
      if (host().messages[i].find("left out") != std::string::npos) messages.push_back(host().messages[i]);
    if (c.standsIn)
    {
      ASSERT_EQ(written.size(), 2u);
      EXPECT_NE(written[1], c.what);
      EXPECT_TRUE(messages.empty()) << messages.front();
    }
    else
    {
      EXPECT_EQ(written, (std::vector<std::string>{"AcDbLine"}));
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(c.what), std::string::npos) << messages[0];
      EXPECT_NE(messages[0].find("left out"), std::string::npos) << messages[0];
    }
  }
}

namespace
{
// The header's check value after the header has been changed by hand.
void put16Crc(std::vector<uint8_t>& file)
{
  constexpr std::size_t kVariablesEnd = 0x6BD;
  const uint16_t check = uint16_t(qeDwgCrc16(0, file.data(), kVariablesEnd) ^ 0x6718);
  file[kVariablesEnd] = uint8_t(check);
  file[kVariablesEnd + 1] = uint8_t(check >> 8);
}
} // namespace

// The header variables of a release-12 file stand at fixed places. Values
// put at those places by hand, not by the writer, are what the reader
// gives: a walk that reads and writes alike but off its place would pass
// every write-and-read test and still misread real files.
TEST_F(DwgR12Writer, HeaderVariablesAreReadFromTheirPlacesInTheFile)
{
  QeDbDatabasePtr db = drawingWithLine();
  std::vector<uint8_t> file = writeR12(db.get());
  ASSERT_EQ(std::string(file.begin(), file.begin() + 6), "AC1009");
  constexpr std::size_t kVariablesEnd = 0x6BD;
  ASSERT_GT(file.size(), kVariablesEnd + 2);
  auto put16 = [&](std::size_t at, int16_t v) {
    file[at] = uint8_t(v);
    file[at + 1] = uint8_t(uint16_t(v) >> 8);
  };
  auto putDouble = [&](std::size_t at, double v) { std::memcpy(&file[at], &v, 8); };
  using Header = QeDbHeaderVariables;
  using Dims = QeDimensionInfo;
  struct Real
  {
    std::size_t at;
    double value;
    std::function<double(const Header&, const Dims&)> read;
  } reals[] = {
    {0x05E, 3.25, [](const Header& h, const Dims&) { return h.m_INSBASE.x; }},
    {0x142, 0.375, [](const Header& h, const Dims&) { return h.m_TRACEWID; }},
    {0x1A3, 2.5, [](const Header&, const Dims& d) { return d.m_DIMSCALE; }},
    {0x229, 4.5, [](const Header& h, const Dims&) { return h.m_ELEVATION; }},
    {0x2EE, 0.0625, [](const Header&, const Dims& d) { return d.m_DIMDLE; }},
    {0x353, 0.5, [](const Header& h, const Dims&) { return h.m_ANGBASE; }},
    {0x399, 6.5, [](const Header& h, const Dims&) { return h.m_USERR5; }},
    {0x3CD, 1.75, [](const Header&, const Dims& d) { return d.m_DIMLFAC; }},
    {0x3E5, 0.875, [](const Header& h, const Dims&) { return h.m_CHAMFERB; }},
    {0x3FB, 11.0, [](const Header& h, const Dims&) { return h.m_UCSORG.x; }},
    {0x4C3, 0.25, [](const Header&, const Dims& d) { return d.m_DIMTVP; }},
    {0x5DF, 0.625, [](const Header&, const Dims& d) { return d.m_DIMTFAC; }},
    {0x5E7, 13.0, [](const Header& h, const Dims&) { return h.m_PUCSORG.x; }},
    {0x677, 40.0, [](const Header& h, const Dims&) { return h.m_PLIMMAX.x; }},
    {0x687, 17.0, [](const Header& h, const Dims&) { return h.m_PINSBASE.x; }},
    {0x6AB, 0.125, [](const Header&, const Dims& d) { return d.m_DIMGAP; }},
    {0x6B3, 7.5, [](const Header& h, const Dims&) { return h.m_PELEVATION; }},
  };
  struct Whole
  {
    std::size_t at;
    int value;
    bool oneByte;
    std::function<int(const Header&, const Dims&)> read;
  } wholes[] = {
    {0x166, 5, false, [](const Header& h, const Dims&) { return int(h.m_LUPREC); }},
    {0x1F9, 2, true, [](const Header&, const Dims& d) { return int(d.m_DIMTAD); }},
    {0x2E5, 3, true, [](const Header&, const Dims& d) { return int(d.m_DIMZIN); }},
    {0x35D, 34, false, [](const Header& h, const Dims&) { return int(h.m_PDMODE); }},
    {0x36F, 11, false, [](const Header& h, const Dims&) { return int(h.m_USERI1); }},
    {0x3A2, 3, true, [](const Header&, const Dims& d) { return int(d.m_DIMALTD); }},
    {0x3D5, 12, false, [](const Header& h, const Dims&) { return int(h.m_SPLINESEGS); }},
    {0x4FE, 9, false, [](const Header& h, const Dims&) { return int(h.m_SURFTAB2); }},
    {0x50C, 5, false, [](const Header& h, const Dims&) { return int(h.m_SPLINETYPE); }},
    {0x539, 42, false, [](const Header& h, const Dims&) { return int(h.m_SHADEDIF); }},
    {0x6A9, 48, false, [](const Header& h, const Dims&) { return int(h.m_MAXACTVP); }},
  };
  for (const Real& r : reals)
    putDouble(r.at, r.value);
  for (const Whole& w : wholes)
    if (w.oneByte)
      file[w.at] = uint8_t(w.value);
    else
      put16(w.at, int16_t(w.value));
  // A flag byte reads as set for any byte but 0, DIMSHO's among them.
  file[0x3A4] = 2;
  put16Crc(file);

  QeDbDatabasePtr back = readBack(file);
  QeDbDatabaseImpl* impl = QeDbDatabaseImpl::getImpl(back.get());
  for (const Real& r : reals)
    EXPECT_EQ(r.read(impl->m_header, impl->dimInfo()), r.value) << std::hex << r.at;
  for (const Whole& w : wholes)
    EXPECT_EQ(w.read(impl->m_header, impl->dimInfo()), w.value) << std::hex << w.at;
  EXPECT_EQ(int(impl->m_header.m_DIMSHO), 1);
}

// The same for a dimension style record: its fields in the order of the
// record, counted from the start the table descriptor gives.
TEST_F(DwgR12Writer, DimensionStyleFieldsAreReadFromTheirPlacesInTheRecord)
{
  QeDbDatabasePtr db = drawingWithLine();
  std::vector<uint8_t> file = writeR12(db.get());
  constexpr std::size_t kDescriptor = 0x522;  // size, count, start
  const std::size_t recordSize = u16(file, kDescriptor);
  ASSERT_GE(i32(file, kDescriptor + 2), 1);
  const std::size_t record = std::size_t(i32(file, kDescriptor + 6));
  ASSERT_GE(recordSize, 35u + 287u);
  const std::string name(reinterpret_cast<const char*>(&file[record + 1]));
  const std::size_t part = record + 35;  // flags, name, xref index
  auto putDouble = [&](std::size_t at, double v) { std::memcpy(&file[part + at], &v, 8); };
  putDouble(0, 2.5);     // DIMSCALE
  putDouble(40, 0.5);    // DIMRND
  putDouble(112, 0.25);  // DIMTVP
  file[part + 126] = 2;  // DIMTAD
  file[part + 127] = 3;  // DIMZIN
  file[part + 129] = 4;  // DIMALTD
  file[part + 265] = 1;  // DIMCLRD
  file[part + 266] = 0;
  putDouble(271, 0.75);   // DIMTFAC
  putDouble(279, 0.125);  // DIMGAP
  put16Crc(file);

  QeDbDatabasePtr back = readBack(file);
  QeDbObjectPtr styles = back->dimStyleTableId().openObjectOrThrow();
  const QeDbObjectId id = static_cast<QeDbSymbolTable*>(styles.get())->getIdAt(QeString::fromUtf8(name));
  ASSERT_FALSE(id.isNull()) << name;
  QeDbObjectPtr object = id.openObjectOrThrow();
  QeDbDimStyleRecord* style = qedbDimStyle(object.get());
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->dimscale(), 2.5);
  EXPECT_EQ(style->dimrnd(), 0.5);
  EXPECT_EQ(style->dimtvp(), 0.25);
  EXPECT_EQ(style->dimtad(), 2);
  EXPECT_EQ(style->dimzin(), 3);
  EXPECT_EQ(style->dimaltd(), 4);
  EXPECT_EQ(style->dimclrd().colorIndex(), 1);
  EXPECT_EQ(style->dimtfac(), 0.75);
  EXPECT_EQ(style->dimgap(), 0.125);
}

// And for the first viewport record ("*Active"): its corners, view and
// snap and grid settings, in the order of the record.
TEST_F(DwgR12Writer, ViewportFieldsAreReadFromTheirPlacesInTheRecord)
{
  QeDbDatabasePtr db = drawingWithLine();
  std::vector<uint8_t> file = writeR12(db.get());
  constexpr std::size_t kDescriptor = 0x500;
  const std::size_t recordSize = u16(file, kDescriptor);
  ASSERT_GE(i32(file, kDescriptor + 2), 1);
  const std::size_t record = std::size_t(i32(file, kDescriptor + 6));
  ASSERT_GE(recordSize, 35u + 216u);
  const std::string name(reinterpret_cast<const char*>(&file[record + 1]));
  const std::size_t part = record + 35;
  auto putDouble = [&](std::size_t at, double v) { std::memcpy(&file[part + at], &v, 8); };
  auto put16 = [&](std::size_t at, int16_t v) {
    file[part + at] = uint8_t(v);
    file[part + at + 1] = uint8_t(uint16_t(v) >> 8);
  };
  putDouble(0, 0.125);   // lower-left x
  putDouble(24, 0.875);  // upper-right y
  putDouble(88, 6.0);    // view height
  putDouble(112, 1.5);   // aspect, width over height as in group 41: width 9
  putDouble(120, 35.0);  // lens length
  put16(146, 250);       // circle zoom percent
  put16(148, 1);         // fast zoom
  put16(150, 3);         // UCS icon on, at origin
  put16(152, 1);         // snap on
  put16(154, 1);         // grid on
  put16(158, 2);         // isometric snap plane
  putDouble(160, 0.25);  // snap angle
  putDouble(176, 3.0);   // snap base y
  putDouble(184, 0.75);  // snap spacing x
  putDouble(208, 2.5);   // grid spacing y
  put16Crc(file);

  QeDbDatabasePtr back = readBack(file);
  QeDbObjectPtr table = back->viewportTableId().openObjectOrThrow();
  const QeDbObjectId id = static_cast<QeDbSymbolTable*>(table.get())->getIdAt(QeString::fromUtf8(name));
  ASSERT_FALSE(id.isNull()) << name;
  QeDbObjectPtr object = id.openObjectOrThrow();
  auto* viewport = dynamic_cast<QeDbViewportRecord*>(object.get());
  ASSERT_NE(viewport, nullptr);
  EXPECT_EQ(viewport->lowerLeftCorner().x, 0.125);
  EXPECT_EQ(viewport->upperRightCorner().y, 0.875);
  const QeDbViewportRecordImpl* impl = viewport->viewportImpl();
  EXPECT_EQ(impl->view.viewHeight, 6.0);
  EXPECT_EQ(impl->viewWidth, 9.0);
  EXPECT_EQ(impl->view.lensLength, 35.0);
  EXPECT_EQ(viewport->circleSides(), 250);
  EXPECT_TRUE(viewport->fastZoom());
  EXPECT_TRUE(viewport->isUcsIconOn());
  EXPECT_TRUE(viewport->isUcsIconAtOrigin());
  EXPECT_TRUE(viewport->isSnapOn());
  EXPECT_TRUE(viewport->isGridOn());
  EXPECT_EQ(viewport->snapIsoPair(), 2);
  EXPECT_EQ(viewport->snapAngle(), 0.25);
  EXPECT_EQ(viewport->snapBase().y, 3.0);
  EXPECT_EQ(viewport->snapSpacing().x, 0.75);
  EXPECT_EQ(viewport->gridSpacing().y, 2.5);
}

// And for the first records of the layer, text style and linetype tables
// (descriptors in the file header): each field where the record puts it.
TEST_F(DwgR12Writer, LayerStyleAndLinetypeFieldsAreReadFromTheirPlacesInTheRecords)
{
  QeDbDatabasePtr db = drawingWithLine();
  std::vector<uint8_t> file = writeR12(db.get());
  struct First
  {
    std::size_t record;
    std::string name;
    std::size_t size;
  };
  auto first = [&](std::size_t descriptor) {
    EXPECT_GE(i32(file, descriptor + 2), 1);
    const std::size_t record = std::size_t(i32(file, descriptor + 6));
    return First{record, std::string(reinterpret_cast<const char*>(&file[record + 1])), u16(file, descriptor)};
  };
  const First layer = first(0x36), style = first(0x40), linetype = first(0x4A);
  ASSERT_GE(style.size, 35u + 161u);
  ASSERT_GE(linetype.size, 35u + 58u + 12u * 8u);
  auto putDouble = [&](std::size_t at, double v) { std::memcpy(&file[at], &v, 8); };
  auto putText = [&](std::size_t at, std::size_t width, const char* text) {
    std::memset(&file[at], 0, width);
    std::memcpy(&file[at], text, std::strlen(text));
  };
  // A negative colour is a layer that is off.
  file[layer.record + 35] = uint8_t(-5);
  file[layer.record + 36] = 0xFF;
  const std::size_t s = style.record + 35;
  putDouble(s, 2.0);        // fixed height
  putDouble(s + 8, 0.8);    // width factor
  putDouble(s + 16, 0.1);   // obliquing
  file[s + 24] = 2 | 4;     // backwards, upside down
  putDouble(s + 25, 0.3);   // last height
  putText(s + 33, 64, "romans.shx");
  file[style.record] &= uint8_t(~0x01);  // not a shape file: the big font is read
  putText(s + 97, 64, "bigfont.shx");
  const std::size_t l = linetype.record + 35;
  putText(l, 48, "dash dot");
  file[l + 49] = 20;        // more dashes than a record holds: 12
  putDouble(l + 50, 1.5);   // pattern length
  for (int i = 0; i < 12; ++i)
    putDouble(l + 58 + 8 * std::size_t(i), i == 11 ? -0.25 : 0.125);
  put16Crc(file);

  QeDbDatabasePtr back = readBack(file);
  auto open = [&](const QeDbObjectId& tableId, const std::string& name) {
    QeDbObjectPtr table = tableId.openObjectOrThrow();
    const QeDbObjectId id = static_cast<QeDbSymbolTable*>(table.get())->getIdAt(QeString::fromUtf8(name));
    EXPECT_FALSE(id.isNull()) << name;
    return id.isNull() ? QeDbObjectPtr() : id.openObjectOrThrow();
  };
  QeDbObjectPtr layerObject = open(back->layerTableId(), layer.name);
  auto* layerRecord = dynamic_cast<QeDbLayerRecord*>(layerObject.get());
  ASSERT_NE(layerRecord, nullptr);
  EXPECT_TRUE(layerRecord->isOff());
  EXPECT_EQ(layerRecord->color().colorIndex(), 5);
  QeDbObjectPtr styleObject = open(back->textStyleTableId(), style.name);
  auto* styleRecord = dynamic_cast<QeDbTextStyleRecord*>(styleObject.get());
  ASSERT_NE(styleRecord, nullptr);
  EXPECT_EQ(styleRecord->textSize(), 2.0);
  EXPECT_EQ(styleRecord->xScale(), 0.8);
  EXPECT_NEAR(styleRecord->obliquingAngle(), 0.1, 1e-12);
  EXPECT_TRUE(styleRecord->isBackward());
  EXPECT_TRUE(styleRecord->isUpsideDown());
  EXPECT_EQ(styleRecord->priorSize(), 0.3);
  EXPECT_EQ(styleRecord->fileName().toUtf8(), "romans.shx");
  EXPECT_EQ(styleRecord->bigFontFileName().toUtf8(), "bigfont.shx");
  QeDbObjectPtr linetypeObject = open(back->linetypeTableId(), linetype.name);
  auto* linetypeRecord = dynamic_cast<QeDbLinetypeRecord*>(linetypeObject.get());
  ASSERT_NE(linetypeRecord, nullptr);
  EXPECT_EQ(linetypeRecord->description().toUtf8(), "dash dot");
  ASSERT_EQ(linetypeRecord->numDashes(), 12);
  EXPECT_EQ(linetypeRecord->patternLength(), 1.5);
  EXPECT_EQ(linetypeRecord->dashLengthAt(0), 0.125);
  EXPECT_EQ(linetypeRecord->dashLengthAt(11), -0.25);
}

// A text in a style with a Chinese big font goes into the file as that
// font's bytes, though the drawing's code page is a Western one, and comes
// back as the text it was.
TEST_F(DwgR12Writer, ATextInABigFontIsWrittenAsTheFontsBytes)
{
  QeDbDatabasePtr db = dwgNewDatabase();
  db->initializeNew(0);
  db->dbImpl()->m_header.m_DWGCODEPAGE = 30;
  {
    QeDbObjectPtr table = db->textStyleTableId().openObjectOrThrow(QeDb::kForRead);
    QeDbObjectPtr standard = static_cast<QeDbSymbolTable*>(table.get())->getIdAt(QeString(u"Standard"))
                                 .openObjectOrThrow(QeDb::kForWrite);
    qedbTextStyle(standard.get())->setBigFontFileName(QeString(u"gbcbig.shx"));
  }
  const QeString chinese(u"\u4E2D\u6587");
  QeSmartPtr<QeDbText> text = QeDbText::createObject();
  text->setTextString(chinese);
  appendToModelSpace(db.get(), text.get());
  text.release();
  const std::vector<uint8_t> bytes = writeR12(db.get());
  const std::vector<uint8_t> gbk = {0xD6, 0xD0, 0xCE, 0xC4};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), gbk.begin(), gbk.end()), bytes.end());
  QeDbDatabasePtr back = readBack(bytes);
  std::vector<QeString> strings;
  for (const QeDbObjectId& id : entitiesOf(back->modelSpaceId()))
    if (QeDbObjectPtr object = id.openObjectOrThrow(); QeDbText::cast(object.get()))
      strings.push_back(QeDbText::cast(object.get())->textString());
  EXPECT_EQ(strings, std::vector<QeString>{chinese});
}
