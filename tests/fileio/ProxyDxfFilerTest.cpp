// DXF groups kept in DWG bits by a proxy: every value type written and read
// back at both string placements (with the main data below version 26,
// apart from it from 26 on), push-back across the two streams, and the
// faults of reading out of step.

#include "DwgLoadSupport.h"

#include "fileio/dxf/QeBagFiler.h"
#include "fileio/dxf/QeProxyDxfFiler.h"

namespace
{

class ProxyDxfFiler : public DwgLoadTest
{
};

const std::uint8_t kChunk[] = {1, 2, 3, 250};

// One group of each value type, as an object's writer gives them.
void writeGroups(QeDbDxfFiler* f, const QeDbObjectId& id)
{
  f->wrSubclassMarker(QeString(u"AcDbThing"));
  f->wrString(1, QeString(u"Größe \u20ac"));
  f->wrInt16(70, -3);
  f->wrInt32(90, 123456789);
  f->wrInt64(160, -5);
  f->wrDouble(40, 1.5);
  f->wrAngle(50, 0.5);
  f->wrPoint3d(10, QeGePoint3d(1, 2, 3));
  f->wrPoint2d(11, QeGePoint2d(4, 5));
  f->wrBinaryChunk(310, kChunk, sizeof(kChunk));
  f->wrObjectId(340, id);
  f->wrHandle(5, QeDbHandle(0x2A));
  f->wrBool(290, true);
  f->wrInt8(280, -2);
  f->wrString(3, QeString());
}

std::string codesOf(const QeBagFiler* bag)
{
  std::string out;
  for (QeResBufPtr rb = bag->head(); !rb.isNull(); rb = rb->next())
    out += std::to_string(rb->restype()) + ";";
  return out;
}

std::string textOf(QeDbDxfFiler* f)
{
  std::string out;
  while (!f->atEndOfObject())
  {
    QeResBufPtr rb = f->readRb();
    out += std::to_string(rb->restype()) + ";";
  }
  return out;
}

} // namespace

TEST_F(ProxyDxfFiler, EveryValueTypeReadsBackAtBothStringPlacements)
{
  QeDbDatabasePtr db = dwgNewDatabase();
  const QeDbObjectId id = db->objectIdOfHandle(QeDbHandle(1), true);
  for (int version : {25, 27})
  {
    SCOPED_TRACE(version);
    QeProxyStuff stuff;
    stuff.dataVersion = version;
    {
      QeStaticRxObject<QeProxy2OrigDxfFiler> writer;
      writer.setupForCapture(&stuff, db.get());
      writeGroups(&writer, id);
      EXPECT_EQ(dwgResultOf([&] { writer.wrBinaryChunk(310, kChunk, 65536); }), eQeInvalidInput);
      writer.finish();
    }
    // Strings apart from version 26 on; the id is a reference of kind 1.
    EXPECT_EQ(stuff.stringData.empty(), version < 26);
    EXPECT_EQ(stuff.data.size(), (stuff.dataBits + 7) / 8);
    ASSERT_EQ(stuff.references.size(), 1u);
    EXPECT_EQ(stuff.references[0], (QeProxyReference{id, 1}));

    QeStaticRxObject<QeProxy2OrigDxfFiler> reader;
    reader.setupForReading(&stuff, db.get());
    EXPECT_EQ(reader.dwgVersion(), version);
    EXPECT_FALSE(reader.atSubclassData(QeString(u"AcDbOther")));
    EXPECT_TRUE(reader.atSubclassData(QeString(u"AcDbThing")));
    ASSERT_EQ(reader.nextItem(), 1);
    EXPECT_EQ(reader.rdStringValue(), QeString(u"Größe \u20ac"));
    // Pushed back, the string is read again from wherever strings are.
    reader.pushBackItem();
    ASSERT_EQ(reader.nextItem(), 1);
    EXPECT_EQ(reader.rdStringValue(), QeString(u"Größe \u20ac"));
    ASSERT_EQ(reader.nextItem(), 70);
    EXPECT_EQ(reader.rdInt16(), -3);
    ASSERT_EQ(reader.nextItem(), 90);
    EXPECT_EQ(reader.rdInt32(), 123456789);
    ASSERT_EQ(reader.nextItem(), 160);
    EXPECT_EQ(reader.rdInt64(), -5);
    ASSERT_EQ(reader.nextItem(), 40);
    EXPECT_EQ(reader.rdDouble(), 1.5);
    ASSERT_EQ(reader.nextItem(), 50);
    EXPECT_EQ(reader.rdAngle(), 0.5);
    ASSERT_EQ(reader.nextItem(), 10);
    EXPECT_EQ(reader.rdPoint3d(), QeGePoint3d(1, 2, 3));
    ASSERT_EQ(reader.nextItem(), 11);
    EXPECT_EQ(reader.rdPoint3d(), QeGePoint3d(4, 5, 0));
    ASSERT_EQ(reader.nextItem(), 310);
    const QeBinaryData chunk = reader.rdBinaryChunk();
    EXPECT_EQ(std::vector<std::uint8_t>(chunk.data(), chunk.data() + chunk.size()),
              std::vector<std::uint8_t>(std::begin(kChunk), std::end(kChunk)));
    ASSERT_EQ(reader.nextItem(), 340);
    EXPECT_EQ(reader.rdObjectId(), id);
    ASSERT_EQ(reader.nextItem(), 5);
    EXPECT_EQ(reader.rdHandle(), QeDbHandle(0x2A));
    // Values left unread are stepped over by their type.
    EXPECT_EQ(reader.nextItem(), 290);
    EXPECT_EQ(reader.nextItem(), 280);
    EXPECT_EQ(reader.rdInt8(), -2);
    // A value read twice is out of step.
    EXPECT_EQ(dwgResultOf([&] { reader.rdInt8(); }), eQeBadDxfSequence);
    EXPECT_EQ(reader.nextItem(), 3);
    EXPECT_TRUE(reader.atEndOfObject());
    EXPECT_TRUE(reader.atSubclassDataEnd());
    reader.finish();

    // Copied whole into another filer, and an id past the references.
    QeBagFilerPtr bag = QeBagFiler::createObject();
    reader.setupForReading(&stuff, db.get());
    reader.copyItemsTo(bag.get());
    EXPECT_EQ(codesOf(bag.get()), "100;1;70;90;160;40;50;10;11;310;340;5;290;280;3;");
    QeProxyStuff noIds = stuff;
    noIds.references.clear();
    reader.setupForReading(&noIds, db.get());
    EXPECT_EQ(dwgResultOf([&] { textOf(&reader); }), eQeInvalidIndex);
  }
}

// Damaged data ends the groups or fails with a code, never more.
TEST_F(ProxyDxfFiler, DamagedDataEndsOrFailsCleanly)
{
  QeDbDatabasePtr db = dwgNewDatabase();
  QeProxyStuff stuff;
  stuff.dataVersion = 27;
  {
    QeStaticRxObject<QeProxy2OrigDxfFiler> writer;
    writer.setupForCapture(&stuff, db.get());
    writeGroups(&writer, QeDbObjectId());
    writer.finish();
  }
  for (std::uint32_t bits = 0; bits < stuff.dataBits; bits += 3)
  {
    QeProxyStuff cut = stuff;
    cut.dataBits = bits;
    QeStaticRxObject<QeProxy2OrigDxfFiler> reader;
    reader.setupForReading(&cut, db.get());
    const int rc = dwgResultOf([&] {
      QeBagFilerPtr bag = QeBagFiler::createObject();
      reader.copyItemsTo(bag.get());
    });
    EXPECT_TRUE(rc == 0 || rc == eQeEndOfFile || rc == eQeObjectImproperlyRead || rc == eQeInvalidIndex) << bits << " " << rc;
  }
}
