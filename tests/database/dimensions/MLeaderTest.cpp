// Multileaders and their styles: the records and their value semantics, the
// DWG and DXF forms at each file version, the per-scale context data, and
// damaged records that must not take the groups after them.
#include <gtest/gtest.h>

#include "database/entities/QeDbAnnotativeRoundTrip.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "tests/database/tables/RecordsTestSupport.h"
#include "tests/database/tables/TablesTestSupport.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectModel.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/dimensions/mleader/QeDbMLeaderStyle.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbViewport.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGeScale3d.h"
#include "tests/database/core/HostVariablesScope.h"

namespace {

template <int Type>
class TypedDwgFiler : public MemoryDwgFiler {
public:
  int filerType() const override { return Type; }
};
using FileDwgFiler = TypedDwgFiler<QeDbFilerType::kFile>;
using FileDxfFiler = MemoryDxfFiler;

class CountingAudit : public QeAuditInfo {
public:
  std::vector<std::string> reports;
  void printError(const QeString& name, const QeString& value, const QeString& validation,
                  const QeString& fix) override {
    reports.push_back(value.toUtf8() + "|" + validation.toUtf8() + "|" + fix.toUtf8());
  }
};

// A DXF record as its groups, in the words of the file.
struct Groups {
  FileDxfFiler filer;
  Groups& operator()(int code, std::int64_t v) {
    filer.add(code, v);
    return *this;
  }
  Groups& operator()(int code, int v) { return (*this)(code, std::int64_t(v)); }
  Groups& operator()(int code, double v) {
    filer.add(code, v);
    return *this;
  }
  Groups& operator()(int code, const char16_t* v) {
    filer.add(code, QeString(v));
    return *this;
  }
  Groups& point(int code, double x, double y, double z) {
    filer.groups.push_back({code, QeGePoint3d(x, y, z)});
    return *this;
  }
};

// The groups a multileader writes, one line each: what two multileaders
// must agree on.
std::vector<std::string> groupsOf(const QeDbObject* object, int version) {
  FileDxfFiler dxf;
  dxf.version = version;
  object->writeDxfFields(&dxf);
  std::vector<std::string> lines;
  for (const DxfGroup& g : dxf.groups) {
    // Handles and owners say which object it is, not what it holds.
    if (g.code == 5 || g.code == 330) continue;
    std::string value;
    if (const auto* i = std::get_if<std::int64_t>(&g.value)) value = std::to_string(*i);
    if (const auto* d = std::get_if<double>(&g.value)) value = std::to_string(*d);
    if (const auto* s = std::get_if<QeString>(&g.value)) value = s->toUtf8();
    if (const auto* p = std::get_if<QeGePoint3d>(&g.value))
      value = std::to_string(p->x) + "," + std::to_string(p->y) + "," + std::to_string(p->z);
    lines.push_back(std::to_string(g.code) + "=" + value);
  }
  return lines;
}

class MLeaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    coreTestRegisterClasses();
    qedbServicesInitClasses();  // the xrecords that keep round-trip data
    qedbTablesInitClasses();
    qedbRecordsInitClasses();
    qedbBlocksInitClasses();
    qedbLayoutsInitClasses();
    qedbEntityInitClasses();
    qedbCurvesInitClasses();
    qedbSimpleInitClasses();
    qedbDimensionsInitClasses();
    if (!QeDbMText::desc()) qedbMTextInitClasses();
    if (!QeDbBlockReference::desc()) {
      qedbBlockReferenceInitClasses();
      startedReferences = true;
    }
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(1);
  }
  void TearDown() override {
    held.clear();
    db = nullptr;
    qedbDimensionsUninitClasses();
    if (startedReferences) qedbBlockReferenceUninitClasses();
    qedbTablesInstallCreationFunctions();
  }

  template <class T>
  T* add(QeSmartPtr<T> object) {
    db->addObject(object.get(), db->modelSpaceId());
    held.push_back(QeDbObjectPtr(object.get()));
    return object.get();
  }

  // A block of that name holding the entity.
  QeDbObjectId addBlock(const char16_t* name, QeDbEntity* entity) {
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(name));
    QeDbObjectPtr table = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    const QeDbObjectId id = static_cast<QeDbSymbolTable*>(table.get())->add(record.get());
    qedbblock::appendEntity(record.get(), entity);
    return id;
  }

  QeDbMLeader* fromGroups(Groups& g, int version, int* rc = nullptr) {
    g.filer.version = version;
    g.filer.pos = 0;
    QeDbMLeader* m = add(QeDbMLeader::createObject());
    const int result = m->readDxfFields(&g.filer);
    if (rc) *rc = result;
    return m;
  }

  // Through the DWG form of `version` and back.
  QeDbMLeader* throughDwg(const QeDbMLeader* source, int version) {
    FileDwgFiler dwg;
    dwg.db = db.get();
    dwg.version = version;
    source->writeDwgFields(&dwg);
    dwg.rewind();
    QeDbMLeader* back = add(QeDbMLeader::createObject());
    back->readDwgFields(&dwg);
    EXPECT_EQ(dwg.pos, dwg.bytes.size()) << "version " << version;
    return back;
  }

  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
  std::vector<QeDbObjectPtr> held;
  bool startedReferences = false;
};

// The entity groups that open every fixture (the subclass data the entity
// base reads is left out: only the multileader's own part).
Groups& opening(Groups& g, bool withVersion) {
  g(100, u"AcDbEntity")(8, u"0")(100, u"AcDbMLeader");
  if (withVersion) g(270, 2);
  return g;
}

Groups& plane(Groups& g) {
  g.point(110, 1, 2, 0).point(111, 1, 0, 0).point(112, 0, 1, 0);
  return g(297, 0);
}

Groups& leader(Groups& g, int index, bool newer) {
  g(302, u"LEADER{")(290, 1)(291, 1).point(10, 5, 5, 0).point(11, 1, 0, 0)(90, index)(40, 0.36);
  g(304, u"LEADER_LINE{").point(10, 0, 0, 0).point(10, 2, 3, 0)(91, index);
  if (newer) g(170, 2)(92, std::int64_t(0xC3000001))(171, 25)(40, 0.25)(93, 0x13);
  g(305, u"}");
  if (newer) g(271, 1);
  return g(303, u"}");
}

// A text content multileader with vertical attachment and a spline leader.
Groups textFixture() {
  Groups g;
  opening(g, true);
  g(300, u"CONTEXT_DATA{")(40, 1.0).point(10, 5.2, 5, 0)(41, 0.18)(140, 0.18)(145, 0.09);
  g(174, 1)(175, 1)(176, 0)(177, 0)(290, 1);
  g(304, u"Hello\\Pworld").point(11, 0, 0, 1)(340, u"11").point(12, 5.3, 5.1, 0).point(13, 1, 0, 0);
  g(42, 0.0)(43, 2.5)(44, 0.0)(45, 1.0)(170, 1)(90, std::int64_t(0xC1000000))(171, 1)(172, 5);
  g(91, std::int64_t(0xC0000000))(141, 1.5)(92, 0)(291, 0)(292, 0)(173, 0)(293, 0)(142, 0.0)(143, 0.0);
  g(294, 0)(295, 0)(296, 0);
  plane(g);
  leader(g, 0, true);
  leader(g, 1, true);
  g(272, 7)(273, 3)(301, u"}");
  g(340, u"D8")(90, 0x8000000 | 0x1)(170, 2)(91, std::int64_t(0xC1000000))(341, u"14")(171, -2)(290, 1)(291, 1);
  g(41, 0.36)(42, 0.18)(172, 2)(343, u"11")(173, 1)(95, 1)(174, 1)(175, 0)(92, std::int64_t(0xC1000000))(292, 0);
  g(93, std::int64_t(0xC1000000)).point(10, 1, 1, 1)(43, 0.0)(176, 0)(293, 0)(294, 0)(178, 0)(179, 1)(45, 1.0);
  g(271, 1)(272, 7)(273, 3)(295, 1);
  return g;
}

// A block content multileader with two attribute values, of a 2007 file.
Groups blockFixture() {
  Groups g;
  opening(g, false);
  g(300, u"CONTEXT_DATA{")(40, 1.0).point(10, 0, 0, 0)(41, 0.18)(140, 0.18)(145, 0.09);
  g(174, 1)(175, 1)(176, 0)(177, 1)(290, 0)(296, 1);
  g(341, u"20").point(14, 0, 0, 1).point(15, 7, 8, 0).point(16, 2, 2, 2)(46, 0.5)(93, std::int64_t(0xC3000005));
  for (int i = 0; i < 16; ++i) g(47, i % 5 == 0 ? 2.0 : 0.0);
  plane(g);
  leader(g, 0, false);
  g(301, u"}");
  g(340, u"D8")(90, 0)(170, 1)(91, std::int64_t(0xC1000000))(341, u"14")(171, -2)(290, 1)(291, 1)(41, 0.36);
  g(172, 1)(343, u"11")(173, 1)(95, 1)(174, 1)(175, 1)(92, std::int64_t(0xC1000000))(292, 0)(344, u"20");
  g(93, std::int64_t(0xC1000000)).point(10, 2, 2, 2)(43, 0.5)(176, 0)(293, 0);
  g(94, 1)(345, u"14");
  g(330, u"30")(177, 1)(44, 0.0)(302, u"A-101");
  g(330, u"31")(177, 2)(44, 1.5)(302, u"Second");
  g(294, 0)(178, 0)(179, 1)(45, 1.0);
  return g;
}

TEST_F(MLeaderTest, NewRecordsHoldTheirDefaultsAndCopyByValue) {
  QeDbMLeader* m = add(QeDbMLeader::createObject());
  const QeDbMLeaderAnnotContextImpl& c = m->defaultContext();
  EXPECT_EQ(m->mleaderImpl()->mleaderVersion, 2);
  EXPECT_EQ(m->contentType(), 0);
  EXPECT_EQ(m->mleaderImpl()->arrowheadSize, 4.0);
  EXPECT_EQ(c.arrowheadSize, 4.0);
  EXPECT_EQ(c.contentKind, 0);
  EXPECT_EQ(c.textTopAttachment, 9);
  EXPECT_EQ(c.textBottomAttachment, 9);
  EXPECT_TRUE(c.planeXAxis.isEqualTo(QeGeVector3d(1, 0, 0)));
  EXPECT_TRUE(c.planeYAxis.isEqualTo(QeGeVector3d(0, 1, 0)));

  QeDbMLeaderAnnotContextImpl source;
  source.setContentKind(2);
  source.textContent()->text = QeString(u"one");
  MLLeader& l = source.appendLeader();
  l.leaderIndex = 7;
  l.appendLine();
  l.leaderIndex = 8;
  EXPECT_EQ(source.leaders[0].lines[0].leaderIndex, 7);

  QeDbMLeaderAnnotContextImpl copy(source);
  copy.textContent()->text = QeString(u"two");
  EXPECT_EQ(source.textContent()->text, QeString(u"one"));
  MLContent_Text* kept = copy.textContent();
  copy.setContentKind(2);
  EXPECT_EQ(copy.textContent(), kept);
  copy.setContentKind(1);
  EXPECT_TRUE(copy.hasBlock);
  EXPECT_FALSE(copy.hasMText);
  EXPECT_EQ(copy.textContent(), nullptr);
}

TEST_F(MLeaderTest, TextFixtureReadsEveryPart) {
  Groups g = textFixture();
  int rc = -1;
  QeDbMLeader* m = fromGroups(g, 31, &rc);
  ASSERT_EQ(rc, 0);
  const QeDbMLeaderImpl* d = m->mleaderImpl();
  const QeDbMLeaderAnnotContextImpl& c = d->defaultContext;
  ASSERT_NE(c.textContent(), nullptr);
  EXPECT_EQ(c.textContent()->text, QeString(u"Hello\\Pworld"));
  EXPECT_EQ(c.textContent()->attachment, 1);
  EXPECT_EQ(c.textContent()->backgroundScaleFactor, 1.5);
  EXPECT_TRUE(c.textContent()->color.isByBlock());
  ASSERT_EQ(c.leaders.size(), 2u);
  ASSERT_EQ(c.leaders[1].lines.size(), 1u);
  const MLLeaderLine& line = c.leaders[1].lines[0];
  EXPECT_EQ(line.vertices.size(), 2u);
  EXPECT_EQ(line.leaderIndex, 1);
  EXPECT_EQ(line.lineType, 2);
  EXPECT_EQ(line.lineColor.colorIndex(), 1);
  EXPECT_EQ(line.lineOverrideFlags, 0x13u);
  EXPECT_EQ(c.leaders[1].attachmentDirection, 1);
  EXPECT_EQ(c.textTopAttachment, 3);
  EXPECT_EQ(c.textBottomAttachment, 7);
  EXPECT_TRUE(c.planeOrigin.isEqualTo(QeGePoint3d(1, 2, 0)));
  EXPECT_EQ(d->leaderLineType, 2);
  EXPECT_EQ(d->textAttachmentDirection, 1);
  EXPECT_TRUE(d->extendLeaderToText);
  EXPECT_EQ(d->contentType, 2);
}

TEST_F(MLeaderTest, BlockFixtureKeepsItsAttributeValues) {
  Groups g = blockFixture();
  int rc = -1;
  QeDbMLeader* m = fromGroups(g, 27, &rc);
  ASSERT_EQ(rc, 0);
  const QeDbMLeaderImpl* d = m->mleaderImpl();
  const MLContent_Block* b = d->defaultContext.blockContent();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->location.isEqualTo(QeGePoint3d(7, 8, 0)));
  EXPECT_EQ(b->rotation, 0.5);
  EXPECT_EQ(b->transform.entry[0][0], 2.0);
  EXPECT_EQ(b->transform.entry[3][3], 2.0);
  EXPECT_EQ(b->transform.entry[0][1], 0.0);
  EXPECT_EQ(b->color.colorMethod(), QeCm::kByACI);
  ASSERT_EQ(d->blockAttributes.size(), 2u);
  EXPECT_EQ(d->blockAttributes[0].text, QeString(u"A-101"));
  EXPECT_EQ(d->blockAttributes[1].index, 2);
  EXPECT_EQ(d->blockAttributes[1].width, 1.5);
  ASSERT_EQ(d->arrowheads.size(), 1u);
  EXPECT_TRUE(d->arrowheads[0].isDefault);
  EXPECT_TRUE(d->blockScale.isEqualTo(QeGeVector3d(2, 2, 2)));
  // A 2007 file keeps the lines' constructor appearance.
  const MLLeaderLine& line = d->defaultContext.leaders[0].lines[0];
  EXPECT_EQ(line.lineType, 1);
  EXPECT_TRUE(line.lineColor.isByBlock());
  EXPECT_EQ(line.lineWeight, -2);
}

// Written through the DWG form of 2007, 2010 and 2013 files and read back,
// each fixture gives the groups it gave before, less the fields the older
// forms do not carry.
TEST_F(MLeaderTest, FixturesSurviveTheDwgFormOfEachVersion) {
  for (auto make : {&textFixture, &blockFixture}) {
    for (int version : {27, 29, 31}) {
      Groups g = make();
      int rc = -1;
      QeDbMLeader* m = fromGroups(g, make == &blockFixture ? 27 : 31, &rc);
      ASSERT_EQ(rc, 0);
      // What the version keeps: one DWG pass drops the rest, a second
      // changes nothing.
      QeDbMLeader* once = throughDwg(m, version);
      QeDbMLeader* twice = throughDwg(once, version);
      EXPECT_EQ(groupsOf(once, 31), groupsOf(twice, 31)) << version;
      // The entity-level arrowhead list is a 2007 field: later forms drop it.
      if (version == 31 && make == &textFixture) {
        EXPECT_EQ(groupsOf(m, 31), groupsOf(once, 31));
      }
      if (version > 27) {
        EXPECT_TRUE(once->mleaderImpl()->arrowheads.empty());
      }
      if (version == 29) {
        EXPECT_FALSE(once->mleaderImpl()->extendLeaderToText);
      }
      if (version == 27) {
        EXPECT_EQ(once->mleaderImpl()->textAttachmentDirection, 0);
        EXPECT_EQ(once->defaultContext().textTopAttachment, 9);
        EXPECT_EQ(once->defaultContext().leaders[0].lines[0].lineType, 1);
        EXPECT_EQ(once->mleaderImpl()->arrowheads.size(), m->mleaderImpl()->arrowheads.size());
      }
      // The DXF form of the same version reads back alike, into a new
      // multileader and into the one that wrote it.
      FileDxfFiler dxf;
      dxf.version = version;
      once->writeDxfFields(&dxf);
      const std::vector<std::string> written = groupsOf(once, version);
      for (QeDbMLeader* back : {add(QeDbMLeader::createObject()), once}) {
        dxf.pos = 0;
        ASSERT_EQ(back->readDxfFields(&dxf), 0);
        EXPECT_EQ(groupsOf(back, version), written) << version;
      }
    }
  }
}

// A multileader without content, and one whose stream holds break points:
// the breaks are dropped and written back as none.
TEST_F(MLeaderTest, DwgBreakPointsAreReadAndDropped) {
  QeDbMLeader* m = add(QeDbMLeader::createObject());
  QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
  MLLeader& l = c.appendLeader();
  l.appendLine().vertices = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 0)};
  l.lines[0].breakCount = 3;
  QeDbMLeader* back = throughDwg(m, 31);
  EXPECT_EQ(back->defaultContext().contentKind, 0);
  EXPECT_EQ(back->defaultContext().leaders[0].lines[0].breakCount, 0);

  // A context record with one break pair on its leader and one break on
  // its line, as a file holds them.
  FileDwgFiler dwg;
  dwg.version = 29;
  dwg.wrInt32(1);
  dwg.wrBool(true);
  dwg.wrBool(true);
  dwg.wrPoint3d(QeGePoint3d(1, 1, 0));
  dwg.wrVector3d(QeGeVector3d(1, 0, 0));
  dwg.wrInt32(1);  // break pairs of the leader
  dwg.wrPoint3d(QeGePoint3d(9, 9, 9));
  dwg.wrPoint3d(QeGePoint3d(8, 8, 8));
  dwg.wrInt32(4);  // leader index
  dwg.wrDouble(0.5);
  dwg.wrInt32(1);  // lines
  dwg.wrInt32(1);
  dwg.wrPoint3d(QeGePoint3d(3, 3, 0));
  dwg.wrInt32(1);  // breaks of the line
  dwg.wrInt32(0);
  dwg.wrInt32(1);
  dwg.wrPoint3d(QeGePoint3d(7, 7, 7));
  dwg.wrPoint3d(QeGePoint3d(6, 6, 6));
  dwg.wrInt32(2);  // line index
  dwg.wrInt16(1);
  QeCmColor(QeCm::kByLayer).dwgOut(&dwg);
  dwg.wrHardPointerId(QeDbObjectId());
  dwg.wrInt32(-2);
  dwg.wrDouble(0.0);
  dwg.wrHardPointerId(QeDbObjectId());
  dwg.wrInt32(0);
  dwg.wrInt16(0);
  QeDbMLeaderAnnotContextImpl tail;
  tail.leaders.clear();
  FileDwgFiler rest;
  rest.version = 29;
  tail.dwgOut(&rest);
  // The rest of an empty record after its leader count.
  dwg.bytes.insert(dwg.bytes.end(), rest.bytes.begin() + 4, rest.bytes.end());
  dwg.rewind();
  QeDbMLeaderAnnotContextImpl read;
  read.dwgIn(&dwg);
  EXPECT_EQ(dwg.pos, dwg.bytes.size());
  ASSERT_EQ(read.leaders.size(), 1u);
  EXPECT_EQ(read.leaders[0].leaderIndex, 4);
  ASSERT_EQ(read.leaders[0].lines.size(), 1u);
  EXPECT_EQ(read.leaders[0].lines[0].lineIndex, 2);
  EXPECT_EQ(read.leaders[0].lines[0].leaderIndex, 4);
  EXPECT_EQ(read.leaders[0].lines[0].vertices.size(), 1u);
}

TEST_F(MLeaderTest, DwgCountsBeyondTheDataFailTheRecord) {
  FileDwgFiler dwg;
  dwg.version = 31;
  dwg.wrInt32(0x7FFFFFF0);
  dwg.rewind();
  QeDbMLeaderAnnotContextImpl read;
  EXPECT_THROW(read.dwgIn(&dwg), QeError);
  EXPECT_TRUE(read.leaders.empty());
}

// Records cut short or out of order: each reader stops at the first group
// that is not its own, so what follows is still read.
TEST_F(MLeaderTest, ShortAndDamagedRecordsLoseNothingAfterThem) {
  {
    // A block content of two groups, then the plane and a leader.
    Groups g;
    opening(g, false);
    g(300, u"CONTEXT_DATA{")(40, 1.0)(290, 0)(296, 1)(341, u"20").point(14, 0, 0, 1);
    plane(g);
    leader(g, 3, false);
    g(301, u"}")(340, u"D8")(45, 2.0);
    QeDbMLeader* m = fromGroups(g, 27);
    const QeDbMLeaderAnnotContextImpl& c = m->defaultContext();
    ASSERT_NE(c.blockContent(), nullptr);
    EXPECT_TRUE(c.planeOrigin.isEqualTo(QeGePoint3d(1, 2, 0)));
    ASSERT_EQ(c.leaders.size(), 1u);
    EXPECT_EQ(c.leaders[0].leaderIndex, 3);
    EXPECT_EQ(m->mleaderImpl()->scale, 2.0);
  }
  {
    // A text content without its attachment (171) nor the closing 296.
    Groups g;
    opening(g, false);
    g(300, u"CONTEXT_DATA{")(290, 1)(304, u"short").point(12, 1, 1, 0);
    plane(g);
    g(301, u"}")(45, 3.0);
    QeDbMLeader* m = fromGroups(g, 27);
    ASSERT_NE(m->defaultContext().textContent(), nullptr);
    EXPECT_EQ(m->defaultContext().textContent()->attachment, 0);
    EXPECT_TRUE(m->defaultContext().planeOrigin.isEqualTo(QeGePoint3d(1, 2, 0)));
    EXPECT_EQ(m->mleaderImpl()->scale, 3.0);
  }
  {
    // An attribute value without its width, then entity groups; and a
    // leader without lines, with break points, before a second leader.
    Groups g;
    opening(g, false);
    g(300, u"CONTEXT_DATA{")(302, u"LEADER{")(90, 5).point(12, 9, 9, 9).point(13, 8, 8, 8)(303, u"}");
    leader(g, 6, false);
    g(301, u"}")(330, u"30")(177, 1)(302, u"value")(294, 1)(178, 2)(179, 3)(45, 4.0);
    QeDbMLeader* m = fromGroups(g, 27);
    const QeDbMLeaderImpl* d = m->mleaderImpl();
    ASSERT_EQ(d->defaultContext.leaders.size(), 2u);
    EXPECT_TRUE(d->defaultContext.leaders[0].lines.empty());
    EXPECT_EQ(d->defaultContext.leaders[1].leaderIndex, 6);
    ASSERT_EQ(d->blockAttributes.size(), 1u);
    EXPECT_EQ(d->blockAttributes[0].text, QeString(u"value"));
    EXPECT_TRUE(d->textDirectionNegative);
    EXPECT_EQ(d->textAlignInIPE, 2);
    EXPECT_EQ(d->textAttachmentPoint, 3);
    EXPECT_EQ(d->scale, 4.0);
  }
  {
    // Groups a content does not know (a later release's), among the text
    // or the block groups: passed over, the content's later groups still
    // read; a block ends after its 22 groups.
    Groups text;
    opening(text, false);
    text(300, u"CONTEXT_DATA{")(290, 1)(304, u"note")(98, 7).point(12, 4, 5, 0)(171, 3)(296, 0);
    plane(text);
    text(301, u"}")(45, 5.0);
    QeDbMLeader* m = fromGroups(text, 27);
    ASSERT_NE(m->defaultContext().textContent(), nullptr);
    EXPECT_TRUE(m->defaultContext().textContent()->location.isEqualTo(QeGePoint3d(4, 5, 0)));
    EXPECT_EQ(m->defaultContext().textContent()->attachment, 3);
    EXPECT_TRUE(m->defaultContext().planeOrigin.isEqualTo(QeGePoint3d(1, 2, 0)));
    EXPECT_EQ(m->mleaderImpl()->scale, 5.0);

    Groups block;
    opening(block, false);
    block(300, u"CONTEXT_DATA{")(290, 0)(296, 1)(341, u"20")(98, 7).point(14, 0, 0, 1).point(15, 6, 7, 0);
    block.point(16, 2, 2, 2)(46, 0.5)(93, std::int64_t(0xC3000005));
    for (int i = 0; i < 16; ++i) block(47, i == 15 ? 1.0 : 0.0);
    block(47, 9.0);
    plane(block);
    block(301, u"}")(45, 6.0);
    m = fromGroups(block, 27);
    const QeDbMLeaderAnnotContextImpl& c = m->defaultContext();
    ASSERT_NE(c.blockContent(), nullptr);
    EXPECT_TRUE(c.blockContent()->location.isEqualTo(QeGePoint3d(6, 7, 0)));
    EXPECT_EQ(c.blockContent()->rotation, 0.5);
    EXPECT_EQ(c.blockContent()->transform.entry[3][3], 1.0);
    EXPECT_TRUE(c.planeOrigin.isEqualTo(QeGePoint3d(1, 2, 0)));
    EXPECT_EQ(m->mleaderImpl()->scale, 6.0);
  }
  {
    // A record whose "}" never comes ends with the subclass data.
    Groups g;
    opening(g, false);
    g(300, u"CONTEXT_DATA{")(41, 2.5);
    int rc = -1;
    QeDbMLeader* m = fromGroups(g, 27, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(m->defaultContext().textHeight, 2.5);
  }
  // A file after 2007 whose groups do not begin with the version, and a
  // record that begins with neither its bracket nor its first value.
  for (const bool versionFirst : {false, true}) {
    Groups g;
    opening(g, versionFirst);
    g(41, 1.0)(300, u"CONTEXT_DATA{")(301, u"}");
    int rc = -1;
    fromGroups(g, 31, &rc);
    EXPECT_EQ(rc, versionFirst ? 0 : eQeInvalidInput);
    QeDbMLeaderAnnotContextImpl record;
    Groups bad;
    bad(41, 1.0)(301, u"}");
    EXPECT_EQ(record.dxfIn(&bad.filer, false), eQeInvalidInput);
  }
}

// Selection markers number arrowheads and lines by the line's index and
// dog-legs by the leader's in bands of 5,000; a record whose index falls
// outside its band (a file of 5,000 lines and more) still loads in both
// forms with the index as filed, and only its markers go.
TEST_F(MLeaderTest, IndexesPastTheirMarkerBandAreKeptAsFiled) {
  struct Case {
    int leaderIndex, lineIndex;
  };
  const Case cases[] = {{0, 4999}, {4999, 0}, {0, 5000}, {5000, 0}, {0, -1}, {-1, 0}, {70000, 123456}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.leaderIndex << " " << c.lineIndex);
    QeDbMLeaderAnnotContextImpl record;
    record.textHeight = 2.5;
    MLLeader& leader = record.appendLeader();
    leader.leaderIndex = c.leaderIndex;
    leader.appendLine().lineIndex = c.lineIndex;
    leader.lines[0].vertices = {QeGePoint3d(1, 2, 0), QeGePoint3d(3, 4, 0)};
    record.appendLeader().leaderIndex = 1;
    FileDwgFiler dwg;
    dwg.version = 29;
    record.dwgOut(&dwg);
    dwg.rewind();
    QeDbMLeaderAnnotContextImpl fromDwg;
    ASSERT_NO_THROW(fromDwg.dwgIn(&dwg));
    FileDxfFiler dxf;
    record.dxfOut(&dxf, false);
    dxf.pos = 0;
    QeDbMLeaderAnnotContextImpl fromDxf;
    ASSERT_EQ(fromDxf.dxfIn(&dxf, false), 0);
    for (const QeDbMLeaderAnnotContextImpl* read : {&fromDwg, &fromDxf}) {
      ASSERT_EQ(read->leaders.size(), 2u);
      EXPECT_EQ(read->textHeight, 2.5);
      EXPECT_EQ(read->leaders[0].leaderIndex, c.leaderIndex);
      ASSERT_EQ(read->leaders[0].lines.size(), 1u);
      EXPECT_EQ(read->leaders[0].lines[0].lineIndex, c.lineIndex);
      EXPECT_EQ(read->leaders[0].lines[0].leaderIndex, c.leaderIndex);
      EXPECT_EQ(read->leaders[0].lines[0].vertices.size(), 2u);
      EXPECT_EQ(read->leaders[1].leaderIndex, 1);
    }
  }
}

// Each property of the style through its getter and setter: the value
// stored as given, reads refused unless the style is open, writes unless
// it is open for write.
TEST_F(MLeaderTest, StylePropertiesHaveAGetterAndASetterEach) {
  QeDbMLeaderStylePtr style = QeDbMLeaderStyle::createObject();
  QeDbMLeaderStyle* s = style.get();
  const QeDbMLeaderStyleImpl* p = s->styleImpl();
  QeCmColor red, green, blue;
  red.setColorIndex(1);
  green.setColorIndex(3);
  blue.setColorIndex(5);
  const QeDbObjectId someId = db->addObject(QeDbMLeaderStyle::createObject().get());
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<bool()> stored;
    std::function<void()> get;
  };
  const Case cases[] = {
      {"contentType", [&] { s->setContentType(1); }, [&] { return p->contentType == 1 && s->contentType() == 1; },
       [&] { s->contentType(); }},
      {"leaderLineType", [&] { s->setLeaderLineType(2); },
       [&] { return p->leaderLineType == 2 && s->leaderLineType() == 2; }, [&] { s->leaderLineType(); }},
      {"leaderLineColor", [&] { s->setLeaderLineColor(red); },
       [&] { return p->leaderLineColor == red && s->leaderLineColor() == red; }, [&] { s->leaderLineColor(); }},
      {"leaderLinetypeId", [&] { s->setLeaderLinetypeId(someId); },
       [&] { return p->leaderLinetypeId == someId && s->leaderLinetypeId() == someId; },
       [&] { s->leaderLinetypeId(); }},
      {"leaderLineWeight", [&] { s->setLeaderLineWeight(35); },
       [&] { return p->leaderLineWeight == 35 && s->leaderLineWeight() == 35; }, [&] { s->leaderLineWeight(); }},
      {"enableLanding", [&] { s->setEnableLanding(false); }, [&] { return !p->enableLanding && !s->enableLanding(); },
       [&] { s->enableLanding(); }},
      {"landingGap", [&] { s->setLandingGap(0.5); }, [&] { return p->landingGap == 0.5 && s->landingGap() == 0.5; },
       [&] { s->landingGap(); }},
      {"enableDogleg", [&] { s->setEnableDogleg(false); }, [&] { return !p->enableDogleg && !s->enableDogleg(); },
       [&] { s->enableDogleg(); }},
      {"doglegLength", [&] { s->setDoglegLength(1.5); },
       [&] { return p->doglegLength == 1.5 && s->doglegLength() == 1.5; }, [&] { s->doglegLength(); }},
      {"arrowheadId", [&] { s->setArrowheadId(someId); },
       [&] { return p->arrowheadId == someId && s->arrowheadId() == someId; }, [&] { s->arrowheadId(); }},
      {"arrowheadSize", [&] { s->setArrowheadSize(0.7); },
       [&] { return p->arrowheadSize == 0.7 && s->arrowheadSize() == 0.7; }, [&] { s->arrowheadSize(); }},
      {"textStyleId", [&] { s->setTextStyleId(someId); },
       [&] { return p->textStyleId == someId && s->textStyleId() == someId; }, [&] { s->textStyleId(); }},
      {"textAngleType", [&] { s->setTextAngleType(2); },
       [&] { return p->textAngleType == 2 && s->textAngleType() == 2; }, [&] { s->textAngleType(); }},
      {"textAlignment", [&] { s->setTextAlignment(2); },
       [&] { return p->textAlignment == 2 && s->textAlignment() == 2; }, [&] { s->textAlignment(); }},
      {"textColor", [&] { s->setTextColor(green); }, [&] { return p->textColor == green && s->textColor() == green; },
       [&] { s->textColor(); }},
      {"textHeight", [&] { s->setTextHeight(2.5); }, [&] { return p->textHeight == 2.5 && s->textHeight() == 2.5; },
       [&] { s->textHeight(); }},
      {"enableFrameText", [&] { s->setEnableFrameText(true); },
       [&] { return p->enableFrameText && s->enableFrameText(); }, [&] { s->enableFrameText(); }},
      {"blockContentId", [&] { s->setBlockContentId(someId); },
       [&] { return p->blockContentId == someId && s->blockContentId() == someId; }, [&] { s->blockContentId(); }},
      {"blockColor", [&] { s->setBlockColor(blue); }, [&] { return p->blockColor == blue && s->blockColor() == blue; },
       [&] { s->blockColor(); }},
      {"blockScale", [&] { s->setBlockScale(QeGeVector3d(2, 3, 4)); },
       [&] {
         const QeGeVector3d want(2, 3, 4);
         return p->blockScale.isEqualTo(want) && s->blockScale().isEqualTo(want);
       },
       [&] { s->blockScale(); }},
      {"blockRotation", [&] { s->setBlockRotation(0.25); },
       [&] { return p->blockRotation == 0.25 && s->blockRotation() == 0.25; }, [&] { s->blockRotation(); }},
      {"blockConnectionType", [&] { s->setBlockConnectionType(1); },
       [&] { return p->blockConnectionType == 1 && s->blockConnectionType() == 1; },
       [&] { s->blockConnectionType(); }},
      {"scale", [&] { s->setScale(4.0); }, [&] { return p->scale == 4.0 && s->scale() == 4.0; }, [&] { s->scale(); }},
      {"annotative", [&] { s->setAnnotative(true); }, [&] { return p->annotative && s->annotative(); },
       [&] { s->annotative(); }},
      {"textAttachmentDirection", [&] { s->setTextAttachmentDirection(1); },
       [&] { return p->textAttachmentDirection == 1 && s->textAttachmentDirection() == 1; },
       [&] { s->textAttachmentDirection(); }},
      {"extendLeaderToText", [&] { s->setExtendLeaderToText(true); },
       [&] { return p->extendLeaderToText && s->extendLeaderToText(); }, [&] { s->extendLeaderToText(); }},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_TRUE(c.stored()) << c.name;
  }
  const QeDbObjectId id = db->addObject(s);
  style->closeObject();
  for (const Case& c : cases) {
    int got = 0;
    try {
      c.get();
    } catch (const QeError& error) {
      got = error.code();
    }
    EXPECT_EQ(got, eQeNotOpenForRead) << c.name;
  }
  QeDbObjectPtr reopened = id.openObjectOrThrow(QeDb::kForRead);
  s = QeDbMLeaderStyle::cast(reopened.get()).get();
  p = s->styleImpl();
  for (const Case& c : cases) {
    EXPECT_TRUE(c.stored()) << c.name;
    int got = 0;
    try {
      c.set();
    } catch (const QeError& error) {
      got = error.code();
    }
    EXPECT_EQ(got, eQeNotOpenForWrite) << c.name;
  }
}

// The style's own operations: description, bit flags and the default text kept
// as given; closed, each raises eQeNotOpenForRead, open for read each setter
// eQeNotOpenForWrite (a bad side raises eQeInvalidInput once open); a name
// needs an owner that is a dictionary (eQeOwnerNotSet, eQeInvalidOwnerObject)
// and the defaults a database (eQeNoDatabase).
TEST_F(MLeaderTest, StyleTextFlagsAndNamesCheckTheirStateAndOwner) {
  QeDbMLeaderStylePtr style = QeDbMLeaderStyle::createObject();
  style->setDescription(QeString(u"leaders"));
  style->setBitFlags(0x5);
  QeSmartPtr<QeDbMText> text = QeDbMText::createObject();
  text->setContents(QeString(u"Note"));
  text->setTextHeight(0.4);
  text->setAttachment(7);
  style->setDefaultMText(text.get());
  const QeDbMLeaderStyleImpl* p = style->styleImpl();
  EXPECT_EQ(p->defaultMTextContents, QeString(u"Note"));
  EXPECT_EQ(p->textHeight, 0.4);
  EXPECT_EQ(p->textLeftAttachment, 7);
  QeSmartPtr<QeDbMText> back = style->defaultMText();
  EXPECT_EQ(back->contents(), QeString(u"Note"));
  EXPECT_EQ(back->textHeight(), 0.4);
  EXPECT_EQ(back->attachment(), 7);
  const QeDbObjectId id = style->postMLeaderStyleToDb(db.get(), QeString(u"Leaders"));

  QeDbMLeaderStyle* s = style.get();
  struct Case {
    const char* name;
    std::function<void()> call;
    int closed, forRead;
  };
  const Case cases[] = {
      {"description", [&] { s->description(); }, eQeNotOpenForRead, 0},
      {"setDescription", [&] { s->setDescription(QeString(u"d")); }, eQeNotOpenForRead, eQeNotOpenForWrite},
      {"bitFlags", [&] { s->bitFlags(); }, eQeNotOpenForRead, 0},
      {"setBitFlags", [&] { s->setBitFlags(1); }, eQeNotOpenForRead, eQeNotOpenForWrite},
      {"defaultMText", [&] { s->defaultMText(); }, eQeNotOpenForRead, 0},
      {"setDefaultMText", [&] { s->setDefaultMText(text.get()); }, eQeNotOpenForRead, eQeNotOpenForWrite},
      {"getName", [&] { s->getName(); }, eQeNotOpenForRead, 0},
      {"setName empty", [&] { s->setName(QeString()); }, eQeInvalidInput, eQeInvalidInput},
      {"setName", [&] { s->setName(QeString(u"Other")); }, eQeNotOpenForRead, eQeNotOpenForWrite},
      {"textAttachmentType", [&] { s->textAttachmentType(1); }, eQeNotOpenForRead, 0},
      {"textAttachmentType side 5", [&] { s->textAttachmentType(5); }, eQeNotOpenForRead, eQeInvalidInput},
      {"setTextAttachmentType", [&] { s->setTextAttachmentType(2, 1); }, eQeNotOpenForRead, eQeNotOpenForWrite},
      {"setDatabaseDefaults", [&] { s->setDatabaseDefaults(); }, eQeNotOpenForRead, eQeNotOpenForWrite},
  };
  style->closeObject();
  for (const Case& c : cases) EXPECT_EQ(tablesErrorCode(c.call), c.closed) << c.name << " closed";
  QeDbObjectPtr reopened = id.openObjectOrThrow(QeDb::kForRead);
  s = QeDbMLeaderStyle::cast(reopened.get()).get();
  for (const Case& c : cases) EXPECT_EQ(tablesErrorCode(c.call), c.forRead) << c.name << " open for read";
  EXPECT_EQ(s->description(), QeString(u"leaders"));
  EXPECT_EQ(s->bitFlags(), 0x5);
  EXPECT_EQ(s->getName(), QeString(u"Leaders"));

  QeDbMLeaderStylePtr loose = QeDbMLeaderStyle::createObject();
  EXPECT_EQ(tablesErrorCode([&] { loose->getName(); }), eQeOwnerNotSet);
  EXPECT_EQ(tablesErrorCode([&] { loose->setDatabaseDefaults(); }), eQeNoDatabase);
  QeDbMLeaderStylePtr strayed = QeDbMLeaderStyle::createObject();
  db->addObject(strayed.get());
  strayed->setOwnerId(db->layerZeroId());
  EXPECT_EQ(tablesErrorCode([&] { strayed->getName(); }), eQeInvalidOwnerObject);
  EXPECT_EQ(tablesErrorCode([&] { strayed->setName(QeString(u"Strayed")); }), eQeInvalidOwnerObject);
}

// A default-omitting writer leaves out a line's colour only at the value a
// reader gives a line without it.
TEST_F(MLeaderTest, LineColourIsLeftOutOnlyAtTheReadersDefault) {
  for (const QeCm::ColorMethod method : {QeCm::kByLayer, QeCm::kByBlock}) {
    QeDbMLeaderAnnotContextImpl c;
    c.appendLeader().appendLine().lineColor = QeCmColor(method);
    FileDxfFiler dxf;
    c.dxfOut(&dxf, false);
    bool written = false;
    for (const DxfGroup& group : dxf.groups) written = written || group.code == 92;
    EXPECT_EQ(written, method == QeCm::kByLayer);
    dxf.pos = 0;
    QeDbMLeaderAnnotContextImpl back;
    ASSERT_EQ(back.dxfIn(&dxf, false), 0);
    EXPECT_EQ(back.leaders[0].lines[0].lineColor.colorMethod(), method);
  }
}

TEST_F(MLeaderTest, PerScaleContextDataFilesTheRecordWithoutBrackets) {
  Groups g = textFixture();
  QeDbMLeader* m = fromGroups(g, 31);
  QeSmartPtr<QeDbMLeaderObjectContextData> scaled = qedbCreateObject<QeDbMLeaderObjectContextData>();
  ASSERT_TRUE(scaled);
  scaled->recordForWrite() = m->defaultContext();
  FileDxfFiler dxf;
  scaled->writeDxfFields(&dxf);
  for (const DxfGroup& group : dxf.groups) {
    EXPECT_NE(group.code, 300);
    EXPECT_NE(group.code, 301);
  }
  dxf.pos = 0;
  QeSmartPtr<QeDbMLeaderObjectContextData> back = qedbCreateObject<QeDbMLeaderObjectContextData>();
  ASSERT_EQ(back->readDxfFields(&dxf), 0);
  EXPECT_EQ(back->record().leaders.size(), 2u);
  ASSERT_NE(back->record().textContent(), nullptr);
  EXPECT_EQ(back->record().textContent()->text, QeString(u"Hello\\Pworld"));

  FileDwgFiler dwg;
  dwg.version = 29;
  scaled->writeDwgFields(&dwg);
  dwg.rewind();
  QeSmartPtr<QeDbMLeaderObjectContextData> fromDwg = qedbCreateObject<QeDbMLeaderObjectContextData>();
  fromDwg->readDwgFields(&dwg);
  EXPECT_EQ(dwg.pos, dwg.bytes.size());
  EXPECT_EQ(fromDwg->record().leaders.size(), 2u);
  EXPECT_EQ(fromDwg->record().textTopAttachment, 3);
}

// The newer layout of the record (with its attachment directions) goes to
// files after AC1021 and to every file saved with SAVEFIDELITY 0.
TEST_F(MLeaderTest, PerScaleContextDataTakesTheNewerLayoutWithoutSaveFidelity) {
  Groups g = textFixture();
  QeDbMLeader* m = fromGroups(g, 31);
  QeSmartPtr<QeDbMLeaderObjectContextData> scaled = qedbCreateObject<QeDbMLeaderObjectContextData>();
  ASSERT_TRUE(scaled);
  scaled->recordForWrite() = m->defaultContext();
  const struct {
    int version;
    int fidelity;
    bool newer;
  } cases[] = {{QeDbVersion::kAC1018, 1, false}, {QeDbVersion::kAC1018, 0, true}, {QeDbVersion::kAC1024, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " fidelity " << c.fidelity);
    qedbannot::setSaveFidelityHook(c.fidelity ? qedbannot::SaveFidelityHook(nullptr)
                                              : [](const QeDbDatabase*) { return 0; });
    FileDxfFiler dxf;
    dxf.version = c.version;
    scaled->writeDxfFields(&dxf);
    qedbannot::setSaveFidelityHook(nullptr);
    const bool directions = std::any_of(dxf.groups.begin(), dxf.groups.end(),
                                        [](const DxfGroup& group) { return group.code == 271; });
    EXPECT_EQ(directions, c.newer);
  }
}

TEST_F(MLeaderTest, StyleDefaultsAttachmentsAndAudit) {
  QeDbMLeaderStyleImpl metric;
  metric.resetToDefaults(true);
  QeDbMLeaderStyleImpl imperial;
  const double got[][6] = {
      {metric.landingGap, metric.doglegLength, metric.arrowheadSize, metric.textHeight, metric.alignSpace,
       metric.breakGapSize},
      {imperial.landingGap, imperial.doglegLength, imperial.arrowheadSize, imperial.textHeight, imperial.alignSpace,
       imperial.breakGapSize}};
  const double want[][6] = {{2.0, 8.0, 4.0, 4.0, 4.0, 3.75}, {0.09, 0.36, 0.18, 0.18, 0.18, 0.125}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 6; ++j) EXPECT_EQ(got[i][j], want[i][j]) << i << "," << j;

  QeDbMLeaderStylePtr style = QeDbMLeaderStyle::createObject();
  for (int side : {0, 5}) {
    EXPECT_THROW(style->setTextAttachmentType(1, side), QeError);
    EXPECT_THROW(style->textAttachmentType(side), QeError);
  }
  style->setTextAttachmentType(4, 3);
  EXPECT_EQ(style->styleImpl()->textTopAttachment, 4);

  // An index colour beyond 256 (a damaged file's) is reported twice and
  // counted once; a good index stays.
  style->styleImpl()->maxLeaderSegmentPoints = 6000;
  FileDwgFiler colours;
  colours.version = 31;
  colours.wrInt16(0);
  colours.wrInt32(static_cast<std::int32_t>(0xC3000000u | 300u));
  colours.wrUInt8(0);
  colours.rewind();
  style->styleImpl()->textColor.dwgInFullColor(&colours);
  style->styleImpl()->blockColor.setColorIndex(3);
  CountingAudit audit;
  audit.setFixing(true);
  style->styleImpl()->audit(&audit);
  EXPECT_EQ(audit.errorsFound(), 2);
  EXPECT_EQ(audit.errorsFixed(), 2);
  EXPECT_EQ(style->styleImpl()->maxLeaderSegmentPoints, 2);
  EXPECT_TRUE(style->styleImpl()->textColor.isByLayer());
  EXPECT_EQ(style->styleImpl()->blockColor.colorIndex(), 3);
  EXPECT_EQ(audit.reports, (std::vector<std::string>{"Color index 300|Not 1..255, ByBlock, or ByLayer|Set to ByLayer",
                                                     "Color value||", "Segments amount 6000|Not 0..5000|Set to 2"}));
}

TEST_F(MLeaderTest, StyleFilingKeepsItsVersionGates) {
  QeDbMLeaderStylePtr style = QeDbMLeaderStyle::createObject();
  QeDbMLeaderStyleImpl* s = style->styleImpl();
  s->textAngleType = 2;
  s->textAlignAlwaysLeft = true;
  s->textAttachmentDirection = 1;
  s->extendLeaderToText = true;
  s->leaderLineColor.setColorIndex(3);
  for (int version : {29, 31}) {
    FileDwgFiler dwg;
    dwg.version = version;
    style->writeDwgFields(&dwg);
    dwg.rewind();
    QeDbMLeaderStylePtr back = QeDbMLeaderStyle::createObject();
    back->readDwgFields(&dwg);
    EXPECT_EQ(dwg.pos, dwg.bytes.size());
    EXPECT_EQ(groupsOf(back.get(), version), groupsOf(style.get(), version)) << version;
    EXPECT_EQ(back->styleImpl()->extendLeaderToText, version == 31);
  }
  // A 2007 file of an early maintenance release without the version marker
  // holds neither the text angle type nor the left alignment.
  FileDwgFiler dwg;
  dwg.version = 27;
  style->writeDwgFields(&dwg);
  const std::size_t full = dwg.bytes.size();
  dwg.rewind();
  QeDbMLeaderStylePtr old = QeDbMLeaderStyle::createObject();
  old->readDwgFields(&dwg);
  EXPECT_EQ(old->styleImpl()->textAngleType, 1);
  EXPECT_FALSE(old->styleImpl()->textAlignAlwaysLeft);
  EXPECT_LT(dwg.pos, full);

  // DXF: raw colours of unknown methods read as ByLayer.
  Groups g;
  g(100, u"AcDbMLeaderStyle")(179, 2)(170, 1)(91, std::int64_t(0xC4000001))(93, std::int64_t(0xC3000002))(44, 2.5);
  g.filer.version = 31;
  QeDbMLeaderStylePtr fromDxf = QeDbMLeaderStyle::createObject();
  ASSERT_EQ(fromDxf->readDxfFields(&g.filer), 0);
  EXPECT_TRUE(fromDxf->styleImpl()->leaderLineColor.isByLayer());
  EXPECT_EQ(fromDxf->styleImpl()->textColor.colorIndex(), 2);
  EXPECT_EQ(fromDxf->styleImpl()->contentType, 1);
  EXPECT_EQ(fromDxf->styleImpl()->arrowheadSize, 2.5);
}

// A round-trip chain as an older file keeps it: sections of a 102 name and
// their value groups.
QeResBufPtr chainOf(std::initializer_list<QeResBufPtr> items) { return recordsChain(items); }
QeResBufPtr rbDouble(int code, double value) { return QeResBuf::newDouble(code, value); }

// A multileader of two leaders (the first with two lines) whose text
// attachment is vertical, as a 2007 file keeps it.
QeDbMLeader* verticalMLeader(QeDbMLeader* m) {
  QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
  for (int i = 0; i < 2; ++i) {
    MLLeader& l = c.appendLeader();
    l.leaderIndex = i;
    l.connectionPoint = QeGePoint3d(10.0, 5.0 * i, 0.0);
    l.doglegVector = QeGeVector3d(1.0, 0.0, 0.0);
    l.appendLine().vertices = {QeGePoint3d(0, 0, 0)};
    if (i == 0) l.appendLine().vertices = {QeGePoint3d(0, 1, 0)};
  }
  return m;
}

TEST_F(MLeaderTest, RestoreTakesBackWhatOlderFilesKept) {
  QeDbMLeader* m = verticalMLeader(add(QeDbMLeader::createObject()));
  qedbWriteRoundTrip(m, chainOf({rbString(102, u"ROUNDTRIP_MLCONTEXT"), rbInt16(272, 1), rbInt16(174, 0),
                             rbInt16(175, 8), rbInt32(91, 0), rbDouble(40, 2.0), rbInt32(91, 1), rbDouble(40, 3.0),
                             rbString(102, u"Leaderline0"), rbInt32(91, 1), rbInt16(170, 2), rbInt32(92, 0xC3000005),
                             rbInt32(93, 0x3), rbString(102, u"ACAD_ROUNDTRIP_2010_MLEADER"), rbInt16(272, 1),
                             rbInt16(173, 0), rbInt16(174, 8), rbDouble(41, 8.0),
                             rbString(102, u"ACAD_ROUNDTRIP_2012_MLEADER"), QeResBuf::newBool(295, true)}).get());
  m->mleaderImpl()->restoreRoundTripData(m, 0, 27);
  const QeDbMLeaderImpl* d = m->mleaderImpl();
  const QeDbMLeaderAnnotContextImpl& c = d->defaultContext;
  EXPECT_FALSE(qedbReadRoundTrip(m));
  EXPECT_EQ(c.leaders[0].attachmentDirection, 1);
  EXPECT_EQ(c.leaders[1].attachmentDirection, 1);
  EXPECT_EQ(c.leaders[0].doglegLength, 2.0);
  // The dog-legs the older file counted into the connection points.
  EXPECT_TRUE(c.leaders[0].connectionPoint.isEqualTo(QeGePoint3d(8, 0, 0)));
  EXPECT_TRUE(c.leaders[1].connectionPoint.isEqualTo(QeGePoint3d(7, 5, 0)));
  const MLLeaderLine& second = c.leaders[0].lines[1];
  EXPECT_EQ(second.lineType, 2);
  EXPECT_EQ(second.lineColor.colorIndex(), 5);
  EXPECT_EQ(second.lineOverrideFlags, 0x3u);
  EXPECT_EQ(c.leaders[0].lines[0].lineOverrideFlags, 0u);
  EXPECT_EQ(c.textLeftAttachment, 0);
  EXPECT_EQ(c.textRightAttachment, 8);
  EXPECT_EQ(d->textAttachmentDirection, 1);
  EXPECT_EQ(d->doglegLength, 8.0);
  EXPECT_TRUE(d->extendLeaderToText);
  QeResBufPtr marker = m->xdataFor(QeString(u"ACAD_MLEADERVER"));
  ASSERT_TRUE(marker);
  ASSERT_TRUE(marker->next());
  EXPECT_EQ(marker->next()->getInt16(), 2);
}

TEST_F(MLeaderTest, RestoreStopsAtWhatItDoesNotKnow) {
  {
    // A section of another year stays with all after it.
    QeDbMLeader* m = verticalMLeader(add(QeDbMLeader::createObject()));
    qedbWriteRoundTrip(m, chainOf({rbString(102, u"ACAD_ROUNDTRIP_2012_MLEADER"), QeResBuf::newBool(295, true),
                               rbString(102, u"ACAD_ROUNDTRIP_2011_MLEADER"), rbInt16(272, 1),
                               rbString(102, u"ACAD_ROUNDTRIP_2010_MLEADER"), rbInt16(272, 1)}).get());
    m->mleaderImpl()->restoreRoundTripData(m, 0, 27);
    EXPECT_TRUE(m->mleaderImpl()->extendLeaderToText);
    EXPECT_EQ(m->mleaderImpl()->textAttachmentDirection, 0);
    ASSERT_TRUE(qedbReadRoundTrip(m));
    EXPECT_EQ(qedbReadRoundTrip(m)->getString(), QeString(u"ACAD_ROUNDTRIP_2011_MLEADER"));
  }
  {
    // A line that is not there ends the walk; what was read stays and the
    // record goes. A vertical attachment under a text edge without text
    // content converts only the leaders, and the load goes on.
    QeDbMLeader* m = verticalMLeader(add(QeDbMLeader::createObject()));
    const QeGePoint3d base(3, 4, 0);
    m->defaultContextForWrite().contentBasePoint = base;
    qedbWriteRoundTrip(m, chainOf({rbString(102, u"ROUNDTRIP_MLCONTEXT"), rbInt16(272, 1), rbInt16(273, 10),
                               rbInt32(91, 0), rbDouble(40, 1.0), rbString(102, u"Leaderline0"), rbInt32(91, 9),
                               rbInt16(170, 0), rbString(102, u"ACAD_ROUNDTRIP_2010_MLEADER"), rbInt16(272, 1)}).get());
    EXPECT_NO_THROW(m->mleaderImpl()->restoreRoundTripData(m, 0, 27));
    const QeDbMLeaderAnnotContextImpl& c = m->defaultContext();
    EXPECT_FALSE(qedbReadRoundTrip(m));
    EXPECT_EQ(c.textTopAttachment, 10);
    EXPECT_TRUE(c.contentBasePoint.isEqualTo(base));
    EXPECT_TRUE(c.leaders[0].connectionPoint.isEqualTo(QeGePoint3d(9, 0, 0)));
    EXPECT_EQ(m->mleaderImpl()->textAttachmentDirection, 0);
  }
}

// Text under a top edge leader: the content goes back beside the text's
// middle, above the text's height and gap.
TEST_F(MLeaderTest, RestoreMovesTextContentBackUnderItsTopEdge) {
  QeDbMLeader* m = verticalMLeader(add(QeDbMLeader::createObject()));
  QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
  c.textHeight = 2.0;
  c.landingGap = 0.5;
  c.setContentKind(2);
  c.textContent()->text = QeString(u"TOP");
  c.textContent()->direction = QeGeVector3d(1, 0, 0);
  c.leaders.resize(1);
  c.leaders[0].connectionPoint = QeGePoint3d(0, 100, 0);  // above the text
  qedbWriteRoundTrip(m, chainOf({rbString(102, u"ROUNDTRIP_MLCONTEXT"), rbInt16(272, 1), rbInt16(273, 10)}).get());
  m->mleaderImpl()->restoreRoundTripData(m, 0, 27);
  const QeGePoint3d moved = m->defaultContext().contentBasePoint;
  EXPECT_GT(moved.x, 0.5);                  // half the text's width and the gap along it
  EXPECT_NEAR(moved.y, -(0.2 * 2.0 + 2.0), 1e-9);  // its height and a fifth down
}

// A round-trip chain as "code=value" items (ids by their handle).
std::vector<std::string> chainItems(const QeResBuf* rb) {
  std::vector<std::string> items;
  for (; rb; rb = rb->nextPtr()) {
    const int t = rb->restype();
    std::string v;
    if (t == 102) v = rb->getString().toUtf8();
    else if (t == 40 || t == 41) v = std::to_string(rb->getDouble());
    else if (t == 295 || t == 298) v = rb->getBool() ? "1" : "0";
    else if (t == 91 || t == 92 || t == 93) v = std::to_string(rb->getInt32());
    else if (t == 340 || t == 341) v = rb->getHandle().toString().toUtf8();
    else v = std::to_string(rb->getInt16());
    items.push_back(std::to_string(t) + "=" + v);
  }
  return items;
}

TEST_F(MLeaderTest, SaveForAnOlderVersionWritesWhatItCannotHold) {
  using Items = std::vector<std::string>;
  // Any resident id stands for the line's linetype.
  const QeDbObjectId linetype = db->linetypeTableId();
  const std::string ltHandle = linetype.handle().toString().toUtf8();
  struct Case {
    const char* name;
    int version;
    std::function<void(QeDbMLeader*)> prepare;
    Items expected;
  };
  const std::vector<Case> cases = {
      {"extension to the text at 29: only the 2012 section", 29,
       [](QeDbMLeader* m) { m->mleaderImpl()->extendLeaderToText = true; },
       {"102=ACAD_ROUNDTRIP_2012_MLEADER", "295=1"}},
      {"nothing newer at 29", 29, [](QeDbMLeader*) {}, {}},
      {"defaults at 27: the 2010 marker without values is dropped", 27, [](QeDbMLeader*) {}, {}},
      {"nothing at 31 whatever it holds", 31,
       [](QeDbMLeader* m) {
         m->mleaderImpl()->extendLeaderToText = true;
         m->mleaderImpl()->textAttachmentDirection = 1;
       },
       {}},
      {"overridden lines by their place among all lines, then the 2010 values", 27,
       [&](QeDbMLeader* m) {
         QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
         c.leaders[1].appendLine().vertices = {QeGePoint3d(0, 3, 0)};
         MLLeaderLine& third = c.leaders[1].lines[0];
         third.lineOverrideFlags = kMLLineType | kMLLineLinetype | kMLLineWeight;
         third.lineType = 2;
         third.linetypeId = linetype;
         third.lineWeight = 50;
         MLLeaderLine& fourth = c.leaders[1].lines[1];
         fourth.lineOverrideFlags = kMLLineColor | kMLLineArrowSize;
         fourth.lineColor.setColorIndex(3);
         fourth.arrowheadSize = 1.5;
         c.textBottomAttachment = 2;
       },
       {"102=Leaderline0", "91=2", "170=2", "340=" + ltHandle, "171=50", "93=13", "102=Leaderline1", "91=3",
        "92=" + std::to_string(static_cast<std::int32_t>(0xC3000003u)), "40=1.500000", "93=18",
        "102=ACAD_ROUNDTRIP_2010_MLEADER", "273=2"}},
      {"horizontal attachment direction of the entity at 25", 25,
       [](QeDbMLeader* m) {
         m->mleaderImpl()->textAttachmentDirection = 1;
         m->mleaderImpl()->doglegLength = 3.0;
         m->defaultContextForWrite().textLeftAttachment = 2;
         m->defaultContextForWrite().textRightAttachment = 7;
       },
       {"102=ACAD_ROUNDTRIP_2010_MLEADER", "272=1", "173=2", "174=7", "41=3.000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbMLeader* m = verticalMLeader(add(QeDbMLeader::createObject()));
    c.prepare(m);
    m->mleaderImpl()->saveRoundTripData(m, 1, c.version);
    QeResBufPtr chain = qedbReadRoundTrip(m);
    EXPECT_EQ(chain ? chainItems(chain.get()) : Items(), c.expected);
    EXPECT_FALSE(m->impl()->isFlagSet(QeDbObjectFlags::kGraphicsModified));
  }
}

// A vertical attachment saved for 2007 and read back: what the older file
// could not show comes back as it was.
TEST_F(MLeaderTest, VerticalAttachmentSavedForOlderFilesComesBack) {
  for (const bool aboveTheText : {true, false}) {
    SCOPED_TRACE(aboveTheText ? "leader above the text" : "leader below the text");
    QeDbMLeader* m = verticalMLeader(add(QeDbMLeader::createObject()));
    QeDbMLeaderImpl* d = m->mleaderImpl();
    QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
    c.textHeight = 2.0;
    c.landingGap = 0.5;
    c.contentBasePoint = QeGePoint3d(1, 2, 0);
    c.setContentKind(2);
    c.textContent()->text = QeString(u"TOP");
    c.textContent()->direction = QeGeVector3d(1, 0, 0);
    c.textTopAttachment = 10;
    c.textBottomAttachment = 10;
    d->textAttachmentDirection = 1;
    d->doglegLength = 4.0;
    for (int i = 0; i < 2; ++i) {
      c.leaders[i].attachmentDirection = 1;
      c.leaders[i].doglegLength = 1.0 + i;
      c.leaders[i].connectionPoint = QeGePoint3d(3.0 * i, aboveTheText ? 100.0 : -100.0, 0.0);
    }
    const QeDbMLeaderAnnotContextImpl before = c;
    d->saveRoundTripData(m, 1, 27);
    ASSERT_TRUE(qedbReadRoundTrip(m));
    // What a 2007 reader sees: horizontal attachment, no dog-legs.
    EXPECT_EQ(c.leaders[0].doglegLength, 0.0);
    EXPECT_EQ(c.textLeftAttachment, 5);
    EXPECT_EQ(c.textRightAttachment, aboveTheText ? 6 : 0);
    EXPECT_EQ(d->doglegLength, 0.0);
    EXPECT_EQ(d->overrideFlags & (kMLeaderTextLeftAttachment | kMLeaderTextRightAttachment),
              kMLeaderTextLeftAttachment | kMLeaderTextRightAttachment);
    EXPECT_FALSE(c.contentBasePoint.isEqualTo(before.contentBasePoint));
    d->restoreRoundTripData(m, 0, 27);
    EXPECT_FALSE(qedbReadRoundTrip(m));
    EXPECT_TRUE(c.contentBasePoint.isEqualTo(before.contentBasePoint, QeGeTolerance(1e-9, 1e-9)));
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(c.leaders[i].connectionPoint.isEqualTo(before.leaders[i].connectionPoint, QeGeTolerance(1e-9, 1e-9)));
      EXPECT_EQ(c.leaders[i].doglegLength, before.leaders[i].doglegLength);
      EXPECT_EQ(c.leaders[i].attachmentDirection, 1);
    }
    EXPECT_EQ(c.textTopAttachment, 10);
    EXPECT_EQ(c.textBottomAttachment, 10);
    // The 2010 section was built after the conversion.
    EXPECT_EQ(d->doglegLength, 0.0);
    EXPECT_EQ(c.textLeftAttachment, 5);
    EXPECT_EQ(d->textAttachmentDirection, 1);
  }
}

TEST_F(MLeaderTest, StyleSavedForOlderFilesComesBack) {
  QeDbMLeaderStyle* style = add(QeDbMLeaderStyle::createObject());
  QeDbMLeaderStyleImpl* s = style->styleImpl();
  s->textAttachmentDirection = 1;
  s->textBottomAttachment = 10;
  s->textTopAttachment = 2;
  s->extendLeaderToText = true;
  s->saveRoundTripData(style, 1, 27);
  ASSERT_TRUE(qedbReadRoundTrip(style));
  EXPECT_EQ(chainItems(qedbReadRoundTrip(style).get()),
            (std::vector<std::string>{"102=ACAD_ROUNDTRIP_2012_MLEADER_STYLE", "298=1",
                                      "102=ACAD_ROUNDTRIP_2010_MLEADER_STYLE", "272=1", "273=10", "274=2"}));
  s->textAttachmentDirection = 0;
  s->textBottomAttachment = 9;
  s->textTopAttachment = 9;
  s->extendLeaderToText = false;
  s->restoreRoundTripData(style, 0, 27);
  EXPECT_EQ(s->textAttachmentDirection, 1);
  EXPECT_EQ(s->textBottomAttachment, 10);
  EXPECT_EQ(s->textTopAttachment, 2);
  EXPECT_TRUE(s->extendLeaderToText);
  EXPECT_FALSE(qedbReadRoundTrip(style));
  // A style of defaults leaves no record.
  QeDbMLeaderStyle* plain = add(QeDbMLeaderStyle::createObject());
  plain->styleImpl()->saveRoundTripData(plain, 1, 27);
  EXPECT_FALSE(qedbReadRoundTrip(plain));
}

QeDbMLeader* textMLeader(QeDbMLeader* m);

// Without the round-trip setting a release 14 file has no room for the
// multileader; a 2000 file keeps it without its newer properties.
TEST_F(MLeaderTest, SaveForVersionsWithoutMultileaders) {
  struct Case {
    const char* name;
    bool roundTrip;
    int version;
    bool erased;
  };
  const Case cases[] = {
      {"2000 without the round-trip setting: kept, nothing written", false, 23, false},
      {"release 14 without the round-trip setting: erased", false, 21, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
    m->mleaderImpl()->extendLeaderToText = true;
    const QeDbObjectId id = m->objectId();
    {
      HostVariablesScope hostVars(db.get());
      hostVars.setSaveRoundTrip(c.roundTrip);
      m->mleaderImpl()->saveRoundTripData(m, 1, c.version);
    }
    EXPECT_FALSE(qedbReadRoundTrip(m));
    QeDbObjectPtr now;
    const bool stillThere = id.openObject(now) == 0 && dynamic_cast<QeDbMLeader*>(now.get());
    EXPECT_EQ(!stillThere, c.erased);
  }
}

// The host's receivers sit above the database: this one hands out the
// entity's own explode and notes the kind it was asked for.
struct OwnExplodeFactory : QeGiExplodeReceiverFactory {
  struct Receiver : QeGiDrawObjectForExplode {
    int explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& out) override { return entity->explode(out); }
  };
  std::unique_ptr<QeGiDrawObjectForExplode> newReceiver(QeGiExplodeKind kind) const override {
    // The entity's own explode draws its leaders through the leader receiver.
    if (kind == QeGiExplodeKind::kGeometry || kind == QeGiExplodeKind::kLeader)
      return QeGiExplodeReceiverFactory::newReceiver(kind);
    kinds.push_back(kind);
    return std::make_unique<Receiver>();
  }
  mutable std::vector<QeGiExplodeKind> kinds;
};

// A file older than multileaders gets what the entity draws: a reference
// under the entity's own handle and layer onto an anonymous block of the
// pieces, drawn as for release 12 when the file is one.
TEST_F(MLeaderTest, SaveForVersionsBeforeMultileadersLeavesAReferenceToItsPieces) {
  struct Case {
    int version;
    QeGiExplodeKind kind;
  };
  for (const Case& c : {Case{19, QeGiExplodeKind::kPlain}, Case{16, QeGiExplodeKind::kAsR12}}) {
    SCOPED_TRACE(c.version);
    OwnExplodeFactory factory;
    qeGiSetExplodeReceiverFactory(&factory);
    QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
    const QeDbObjectId id = m->objectId();
    const QeDbObjectId layer = m->layerId();
    std::vector<QeDbEntityPtr> expected;
    ASSERT_EQ(m->explode(expected), 0);
    int rc = 0;
    try {
      m->mleaderImpl()->saveRoundTripData(m, 1, c.version);
    } catch (const QeError& e) {
      rc = e.code();
    }
    qeGiSetExplodeReceiverFactory(nullptr);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(factory.kinds, std::vector<QeGiExplodeKind>{c.kind});
    EXPECT_FALSE(qedbReadRoundTrip(m));
    QeDbObjectPtr now;
    ASSERT_EQ(id.openObject(now), 0);
    auto* reference = dynamic_cast<QeDbBlockReference*>(now.get());
    ASSERT_NE(reference, nullptr) << now->classDescriptor()->className().toUtf8();
    EXPECT_EQ(reference->layerId(), layer);
    QeDbObjectPtr record;
    ASSERT_EQ(reference->blockTableRecordId().openObject(record), 0);
    auto* block = dynamic_cast<QeDbBlockTableRecord*>(record.get());
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(qedbblock::isAnonymous(block));
    std::vector<std::string> inBlock, pieces;
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block); !it->done(); it->step())
      inBlock.push_back(it->entity()->classDescriptor()->className().toUtf8());
    for (const QeDbEntityPtr& piece : expected) pieces.push_back(piece->classDescriptor()->className().toUtf8());
    EXPECT_EQ(inBlock, pieces);
  }
}

TEST_F(MLeaderTest, ApplyStyleTakesWhatIsNotOverridden) {
  QeDbMLeaderStyle* style = add(QeDbMLeaderStyle::createObject());
  QeDbMLeaderStyleImpl* st = style->styleImpl();
  st->resetToDefaults(true);
  st->leaderLineType = 2;
  st->textColor.setColorIndex(4);
  st->defaultMTextContents = QeString(u"Default");
  QeDbMLeader* m = add(QeDbMLeader::createObject());
  QeDbMLeaderImpl* d = m->mleaderImpl();
  d->styleId = style->objectId();
  d->overrideFlags = kMLeaderTextColor;
  d->textColor.setColorIndex(1);
  d->applyStyle();
  EXPECT_EQ(d->leaderLineType, 2);
  EXPECT_EQ(d->textColor.colorIndex(), 1);
  EXPECT_EQ(d->doglegLength, 8.0);
  EXPECT_EQ(d->arrowheadSize, 4.0);
  EXPECT_EQ(d->defaultContext.textHeight, 4.0);
  EXPECT_EQ(d->defaultContext.landingGap, 2.0);
  ASSERT_NE(d->defaultContext.textContent(), nullptr);
  EXPECT_EQ(d->defaultContext.textContent()->text, QeString(u"Default"));
  // The style's text sits at the origin: the base point stands off it by
  // the gap and half the text height.
  EXPECT_TRUE(d->defaultContext.contentBasePoint.isEqualTo(QeGePoint3d(-2.0, -2.0, 0.0)));
  // With its bit set the entity keeps its own leader line type.
  d->overrideFlags |= kMLeaderLineType;
  d->leaderLineType = 1;
  d->applyStyle();
  EXPECT_EQ(d->leaderLineType, 1);
  d->styleId = QeDbObjectId();
  EXPECT_THROW(d->applyStyle(), QeError);
}

// A text content as a multiline text carries every property the record
// keeps, and a multiline text fills the record back alike.
TEST_F(MLeaderTest, TextContentAndMultilineTextCarryEachOther) {
  QeDbMLeader* m = add(QeDbMLeader::createObject());
  QeDbMLeaderImpl* d = m->mleaderImpl();
  QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
  EXPECT_FALSE(d->mtextFromContent(c));
  QeSmartPtr<QeDbMText> plain = QeDbMText::createObject();
  try {
    d->setTextContentFromMText(c, plain.get());
    ADD_FAILURE() << "a record without text content took a text";
  } catch (const QeError& e) {
    EXPECT_EQ(e.code(), eQeNotApplicable);
  }

  c.setContentKind(2);
  c.textHeight = 2.5;
  c.landingGap = 0.5;
  MLContent_Text* t = c.textContent();
  t->text = QeString(u"ONE\\PTWO");
  t->location = QeGePoint3d(3.0, 4.0, 0.0);
  t->direction = QeGeVector3d(0.0, 1.0, 0.0);
  t->attachment = 3;
  t->flowDirection = 3;
  t->lineSpacingFactor = 1.5;
  t->lineSpacingStyle = 2;
  t->width = 20.0;
  t->color.setColorIndex(3);
  t->backgroundColor.setColorIndex(5);
  t->backgroundScaleFactor = 1.25;
  t->backgroundFillOn = true;
  t->backgroundTransparency = 0x020000FFu;
  t->columnType = 2;
  t->columnWidth = 8.0;
  t->columnGutter = 1.0;
  t->columnHeights = {5.0, 7.0};

  QeSmartPtr<QeDbMText> text = d->mtextFromContent(c);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->horizontalMode(), 2);
  EXPECT_EQ(text->textHeight(), 2.5);
  EXPECT_EQ(text->flowDirection(), 3);
  EXPECT_EQ(text->lineSpacingFactor(), 1.5);
  EXPECT_EQ(text->lineSpacingStyle(), 2);
  EXPECT_EQ(text->color().colorIndex(), 3);
  EXPECT_TRUE(text->backgroundFillOn());
  EXPECT_EQ(text->backgroundFillColor().colorIndex(), 5);
  EXPECT_EQ(text->backgroundScaleFactor(), 1.25);
  EXPECT_EQ(text->backgroundTransparency(), 0x020000FFu);
  EXPECT_EQ(text->columnType(), 2);
  EXPECT_EQ(text->columnWidth(), 8.0);
  EXPECT_EQ(text->columnGutter(), 1.0);
  EXPECT_EQ(text->columnCount(), 2);
  EXPECT_EQ(text->columnHeight(1), 7.0);
  EXPECT_EQ(text->layerId(), m->layerId());

  // The underline code leads the text only for a horizontal leader
  // attached under the whole text.
  const struct {
    int direction, left, right;
    bool underlined;
  } cases[] = {{0, 8, 1, true}, {0, 1, 8, true}, {0, 1, 1, false}, {1, 8, 8, false}};
  for (const auto& k : cases) {
    d->textAttachmentDirection = static_cast<std::int16_t>(k.direction);
    c.textLeftAttachment = static_cast<std::int16_t>(k.left);
    c.textRightAttachment = static_cast<std::int16_t>(k.right);
    const QeString contents = d->mtextFromContent(c)->contents();
    EXPECT_EQ(contents.left(2) == QeString(u"\\L"), k.underlined) << k.direction << " " << k.left << " " << k.right;
  }

  // Values a multiline text refuses leave its own; the record still draws.
  t->lineSpacingFactor = 9.0;
  t->flowDirection = 2;
  t->columnType = 1;
  QeSmartPtr<QeDbMText> odd;
  ASSERT_NO_THROW(odd = d->mtextFromContent(c));
  EXPECT_EQ(odd->lineSpacingFactor(), plain->lineSpacingFactor());
  EXPECT_EQ(odd->flowDirection(), plain->flowDirection());
  EXPECT_EQ(odd->columnType(), 1);

  // Back into a record on a plane lifted by 2: the location lands on the
  // plane, the base point stands off it by the gap and half the height.
  c.planeOrigin = QeGePoint3d(0.0, 0.0, 2.0);
  c.planeXAxis = QeGeVector3d(1.0, 0.0, 0.0);
  c.planeYAxis = QeGeVector3d(0.0, 1.0, 0.0);
  d->textAttachmentDirection = 1;
  text->setLocation(QeGePoint3d(3.0, 4.0, 7.0));
  text->setContents(QeString(u"BACK"));
  d->setTextContentFromMText(c, text.get());
  EXPECT_EQ(t->text, QeString(u"BACK"));
  EXPECT_EQ(t->attachment, 3);
  EXPECT_EQ(t->flowDirection, 3);
  EXPECT_EQ(t->lineSpacingFactor, 1.5);
  EXPECT_EQ(t->lineSpacingStyle, 2);
  EXPECT_EQ(t->color.colorIndex(), 3);
  EXPECT_EQ(t->backgroundColor.colorIndex(), 5);
  EXPECT_EQ(t->backgroundScaleFactor, 1.25);
  EXPECT_EQ(t->backgroundTransparency, 0x020000FFu);
  EXPECT_TRUE(t->backgroundFillOn);
  EXPECT_EQ(c.textHeight, 2.5);
  EXPECT_EQ(d->textStyleId, text->textStyle());
  EXPECT_TRUE(t->location.isEqualTo(QeGePoint3d(3.0, 4.0, 2.0)));
  // Direction +Y, so "up" (normal x direction) is -X.
  EXPECT_TRUE(c.contentBasePoint.isEqualTo(QeGePoint3d(3.0 + 1.25, 4.0 - 0.5, 2.0)));
}

TEST_F(MLeaderTest, StyleRestoreAndVersionMarker) {
  QeDbMLeaderStyle* style = add(QeDbMLeaderStyle::createObject());
  db->addRegAppName(QeString(u"ACAD_MLEADERVER"));
  style->setExtendedData(chainOf({rbString(1001, u"ACAD_MLEADERVER"), rbInt16(1070, 1)}).get());
  qedbWriteRoundTrip(style, chainOf({rbString(102, u"ACAD_ROUNDTRIP_2010_MLEADER_STYLE"), rbInt16(272, 1),
                                 rbInt16(273, 10), rbInt16(274, 2), rbString(102, u"ACAD_ROUNDTRIP_2012_MLEADER_STYLE"),
                                 QeResBuf::newBool(298, true)}).get());
  style->styleImpl()->restoreRoundTripData(style, 0, 27);
  const QeDbMLeaderStyleImpl* s = style->styleImpl();
  EXPECT_EQ(s->textAttachmentDirection, 1);
  EXPECT_EQ(s->textBottomAttachment, 10);
  EXPECT_EQ(s->textTopAttachment, 2);
  EXPECT_TRUE(s->extendLeaderToText);
  EXPECT_FALSE(qedbReadRoundTrip(style));
  // Twice: one marker, holding 2.
  qedbSetMLeaderVersionXData(style);
  QeResBufPtr marker = style->xdataFor(QeString(u"ACAD_MLEADERVER"));
  ASSERT_TRUE(marker && marker->next());
  EXPECT_EQ(marker->next()->getInt16(), 2);
  EXPECT_FALSE(marker->next()->next());
}

// A 2004 file holds the text angle type and the left alignment only when
// the style carries the version marker. A recover that lost the record of
// the marker's application keeps its data under a name made from the
// handle: the data then tell the marker, or the fields after read out of step.
TEST_F(MLeaderTest, AStyleKnowsItsVersionMarkerByItsDataWhenTheApplicationWasLost) {
  QeDbMLeaderStylePtr written = QeDbMLeaderStyle::createObject();
  written->styleImpl()->textAngleType = 2;
  written->styleImpl()->textAlignAlwaysLeft = true;
  FileDwgFiler dwg;
  dwg.version = 25;
  written->writeDwgFields(&dwg);
  const std::size_t full = dwg.bytes.size();
  struct Case {
    const char16_t* app;
    std::vector<QeResBufPtr> data;
    bool marker;
  };
  const Case cases[] = {
      {u"ACAD_MLEADERVER", {rbInt16(1070, 2)}, true},
      {u"_APP107", {rbInt16(1070, 2)}, true},
      {u"_APP3e", {rbInt16(1070, 1)}, true},
      {u"_APP107", {rbInt16(1070, 7)}, false},
      {u"_APP107", {rbInt16(1070, 2), rbString(1000, u"more")}, false},
      {u"_APP107", {rbString(1000, u"2")}, false},
      {u"_APPX1", {rbInt16(1070, 2)}, false},
      {u"OTHER", {rbInt16(1070, 2)}, false},
      {u"_APP", {rbInt16(1070, 2)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.app).toUtf8());
    QeDbMLeaderStyle* style = add(QeDbMLeaderStyle::createObject());
    db->addRegAppName(QeString(c.app));
    QeResBufPtr head = rbString(1001, c.app);
    QeResBufPtr tail = head;
    for (const QeResBufPtr& item : c.data) {
      tail->setNext(item.get());
      tail = item;
    }
    style->setExtendedData(head.get());
    dwg.rewind();
    style->readDwgFields(&dwg);
    EXPECT_EQ(dwg.pos == full, c.marker);
    EXPECT_EQ(style->styleImpl()->textAngleType, c.marker ? 2 : 1);
    EXPECT_EQ(style->styleImpl()->textAlignAlwaysLeft, c.marker);
  }
}

// What a multileader draws, piece by piece, with the marker it drew under.
class PieceRecorder : public BlkWorldRecorder {
public:
  struct Piece {
    std::string kind;
    std::int32_t marker;
    std::vector<QeGePoint3d> points;
  };
  class Traits : public QeGiDrawableTraits {
  public:
    std::int32_t marker = 0;
    void setSelectionMarker(std::int32_t m) override { marker = m; }
  };
  mutable Traits markers;
  std::vector<Piece> pieces;

  QeGiSubEntityTraits& subEntityTraits() const override { return markers; }
  void polyline(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, std::int32_t) override {
    if (depth == 0) pieces.push_back({"polyline", markers.marker, std::vector<QeGePoint3d>(p, p + n)});
  }
  void polygon(std::int32_t n, const QeGePoint3d* p) override {
    if (depth == 0) pieces.push_back({"polygon", markers.marker, std::vector<QeGePoint3d>(p, p + n)});
  }
  // A curve as its two ends.
  void nurbs(const QeGeNurbCurve3d& curve) override {
    if (depth == 0) pieces.push_back({"nurbs", markers.marker, {curve.startPoint(), curve.endPoint()}});
  }
  bool draw(const QeGiDrawable* drawable) override {
    pieces.push_back({"content", markers.marker, {}});
    return BlkWorldRecorder::draw(drawable);
  }
  int count(const std::string& kind) const {
    int n = 0;
    for (const Piece& piece : pieces) n += piece.kind == kind ? 1 : 0;
    return n;
  }
};

// One text multileader: a leader of two straight lines with a dog-leg.
QeDbMLeader* textMLeader(QeDbMLeader* m) {
  QeDbMLeaderImpl* d = m->mleaderImpl();
  d->doglegLength = 2.0;
  d->overrideFlags = kMLeaderTextColor;
  QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
  c.arrowheadSize = 0.5;
  c.textHeight = 1.0;
  c.landingGap = 0.25;
  c.setContentKind(2);
  c.textContent()->text = QeString(u"NOTE");
  c.textContent()->location = QeGePoint3d(12.5, 10.5, 0.0);
  c.textContent()->direction = QeGeVector3d(1.0, 0.0, 0.0);
  MLLeader& l = c.appendLeader();
  l.leaderIndex = 0;
  l.connectionPoint = QeGePoint3d(12.0, 10.0, 0.0);
  l.doglegVector = QeGeVector3d(-1.0, 0.0, 0.0);
  l.doglegLength = 2.0;
  l.appendLine().vertices = {QeGePoint3d(0.0, 0.0, 0.0)};
  l.lines[0].lineIndex = 0;
  l.appendLine().vertices = {QeGePoint3d(0.0, 20.0, 0.0), QeGePoint3d(5.0, 15.0, 0.0)};
  l.lines[1].lineIndex = 1;
  return m;
}

// The audit reports a leader linetype and a text style that open as
// something else (or not at all), and fixing leaves nothing to report.
TEST_F(MLeaderTest, AuditSetsLinetypeAndTextStyleThatDoNotOpen) {
  QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
  QeDbMLeaderImpl* d = m->mleaderImpl();
  d->contentType = 2;
  d->leaderLinetypeId = db->layerTableId();  // not a linetype
  m->defaultContextForWrite().textContent()->textStyleId = QeDbObjectId();
  {
    CountingAudit look;
    d->audit(&look);
    EXPECT_EQ(look.errorsFound(), 2);
    EXPECT_EQ(look.errorsFixed(), 0);
    EXPECT_EQ(d->leaderLinetypeId, db->layerTableId());
  }
  CountingAudit fix;
  fix.setFixing(true);
  d->audit(&fix);
  ASSERT_EQ(fix.reports.size(), 2u);
  EXPECT_EQ(fix.reports[0], "LineType Id " + db->layerTableId().handle().toString().toUtf8() +
                                "|Invalid|Set to default LineType \"ByLayer\"");
  EXPECT_EQ(fix.reports[1], "TextStyle (0)|Invalid|Set to Default");
  EXPECT_EQ(fix.errorsFixed(), 2);
  EXPECT_EQ(d->leaderLinetypeId, db->byLayerLinetypeId());
  EXPECT_EQ(m->defaultContext().textContent()->textStyleId, db->getTEXTSTYLE());
  CountingAudit again;
  d->audit(&again);
  EXPECT_EQ(again.errorsFound(), 0);
  // Block content has no text style to check.
  d->contentType = 1;
  d->leaderLinetypeId = db->byLayerLinetypeId();
  m->defaultContextForWrite().textContent()->textStyleId = QeDbObjectId();
  CountingAudit block;
  d->audit(&block);
  EXPECT_EQ(block.errorsFound(), 0);
}

TEST_F(MLeaderTest, DrawsContentLinesArrowheadsAndDoglegs) {
  QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
  PieceRecorder draw;
  draw.db = db.get();
  ASSERT_TRUE(m->drawWorldImpl(&draw));
  ASSERT_FALSE(draw.pieces.empty());
  EXPECT_EQ(draw.pieces[0].kind, "content");
  EXPECT_EQ(draw.pieces[0].marker, 15001);
  EXPECT_EQ(draw.count("polygon"), 2);  // one built-in arrow per line
  std::vector<const PieceRecorder::Piece*> lines, doglegs;
  for (const PieceRecorder::Piece& piece : draw.pieces) {
    if (piece.kind == "polyline" && piece.marker > 5000 && piece.marker < 10001) lines.push_back(&piece);
    if (piece.kind == "polyline" && piece.marker == 10001) doglegs.push_back(&piece);
  }
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(doglegs.size(), 1u);
  // The line starts at the arrowhead's back and ends at the landing.
  const QeGeVector3d along = QeGeVector3d(12, 10, 0).normal();
  EXPECT_TRUE(lines[0]->points.front().isEqualTo(QeGePoint3d(0, 0, 0) + along * 0.5));
  EXPECT_TRUE(lines[0]->points.back().isEqualTo(QeGePoint3d(12, 10, 0)));
  EXPECT_EQ(lines[1]->points.size(), 3u);
  EXPECT_TRUE(doglegs[0]->points.back().isEqualTo(QeGePoint3d(10, 10, 0)));

  // No leaders when the leader type is invisible.
  m->mleaderImpl()->leaderLineType = 0;
  PieceRecorder none;
  none.db = db.get();
  m->drawWorldImpl(&none);
  EXPECT_EQ(none.count("polyline") + none.count("polygon"), 0);
}

// Indexes past their band (as a file may hold them) draw under no
// marker, and no marker names their pieces: a marker never names a piece
// of another band.
TEST_F(MLeaderTest, IndexesPastTheirBandDrawUnderNoMarker) {
  QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
  MLLeader& leader = m->defaultContextForWrite().leaders[0];
  leader.leaderIndex = 5000;
  leader.lines[1].lineIndex = 5000;
  PieceRecorder draw;
  draw.db = db.get();
  ASSERT_TRUE(m->drawWorldImpl(&draw));
  std::vector<std::int32_t> lineMarkers;
  for (const PieceRecorder::Piece& piece : draw.pieces) {
    if (piece.kind == "content") continue;
    EXPECT_TRUE(piece.marker == 0 || piece.marker == 1 || piece.marker == 5001) << piece.kind << " " << piece.marker;
    if (piece.kind == "polyline") lineMarkers.push_back(piece.marker);
  }
  // The first line's own markers; the second line's and the dog-leg's none.
  EXPECT_EQ(lineMarkers, (std::vector<std::int32_t>{5001, 0, 0}));
  // Nor is a marker read back as such a piece: 10001 is no line's.
  std::vector<QeDbFullSubentPath> paths;
  EXPECT_EQ(m->subentPathsAtGsMarkerImpl(5, 10001, QeGePoint3d(), QeGeMatrix3d(), paths, nullptr), eQeInvalidInput);
  EXPECT_EQ(m->subentPathsAtGsMarkerImpl(5, 5001, QeGePoint3d(), QeGeMatrix3d(), paths, nullptr), 0);
}

TEST_F(MLeaderTest, OddLeaderLinesStillDraw) {
  QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
  QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
  MLLeaderLine& third = c.leaders[0].appendLine();
  third.lineIndex = 2;
  third.vertices = {QeGePoint3d(0.0, -10.0, 0.0), QeGePoint3d(6.0, 2.0, 0.0)};
  third.lineType = 2;
  third.lineOverrideFlags = kMLLineType;
  // A line of its own invisible type and one vertex: no arrowhead, no line,
  // and no failure.
  MLLeaderLine& lone = c.leaders[0].lines[0];
  lone.lineType = 0;
  lone.lineOverrideFlags = kMLLineType;
  // A spline whose last vertex sits on the landing passes twice through
  // one point: not drawn, though its arrowhead is.
  MLLeaderLine& curve = c.leaders[0].lines[1];
  curve.lineType = 2;
  curve.lineOverrideFlags = kMLLineType;
  curve.vertices.push_back(QeGePoint3d(12.0, 10.0, 0.0));
  PieceRecorder draw;
  draw.db = db.get();
  ASSERT_NO_THROW(m->drawWorldImpl(&draw));
  int splineLines = 0;
  for (const PieceRecorder::Piece& piece : draw.pieces) {
    EXPECT_NE(piece.marker, 5001) << piece.kind;
    EXPECT_NE(piece.marker, 5002) << piece.kind;
    EXPECT_FALSE(piece.kind == "polyline" && piece.marker == 5003);
    if (piece.kind == "nurbs" && piece.marker == 5003) {
      ++splineLines;
      EXPECT_TRUE(piece.points.back().isEqualTo(QeGePoint3d(12.0, 10.0, 0.0)));
    }
  }
  // Drawn as a curve, not as points sampled from it.
  EXPECT_EQ(splineLines, 1);
  EXPECT_EQ(draw.count("polygon"), 2);
}

// What goes with the text: a frame, an underline on the side of a leader
// that attaches under the text, the edge a vertical leader meets, and a
// spline leader's frame when SPLFRAME is on (never in an explode).
TEST_F(MLeaderTest, TextFrameUnderlinesAndSplineFrame) {
  struct Case {
    const char* name;
    std::function<void(QeDbMLeader*)> prepare;
    QeGiRegenType regen;
    std::vector<std::size_t> decoration;  // point counts of the pieces under the frame marker
    int splineFramePieces;                // extra polylines of the second line; -1 no lines
  };
  const auto spline = [](QeDbMLeader* m) {
    MLLeaderLine& curve = m->defaultContextForWrite().leaders[0].lines[1];
    curve.lineType = 2;
    curve.lineOverrideFlags = kMLLineType;
    curve.vertices.push_back(QeGePoint3d(8.0, 12.0, 0.0));
  };
  const Case cases[] = {
      {"frame", [](QeDbMLeader* m) { m->mleaderImpl()->enableFrameText = true; }, kQeGiStandardDisplay, {5}, 0},
      {"no leaders, no frame",
       [](QeDbMLeader* m) {
         m->mleaderImpl()->enableFrameText = true;
         m->mleaderImpl()->leaderLineType = 0;
       },
       kQeGiStandardDisplay, {}, -1},
      {"underline of the right side", [](QeDbMLeader* m) { m->defaultContextForWrite().textRightAttachment = 8; },
       kQeGiStandardDisplay, {2}, 0},
      {"an attachment that draws no line", [](QeDbMLeader* m) { m->defaultContextForWrite().textRightAttachment = 2; },
       kQeGiStandardDisplay, {}, 0},
      {"top edge of a vertical leader above the text",
       [](QeDbMLeader* m) {
         QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
         c.leaders[0].attachmentDirection = 1;
         c.leaders[0].connectionPoint = QeGePoint3d(13.0, 100.0, 0.0);
         c.textTopAttachment = 10;
       },
       kQeGiStandardDisplay, {2}, 0},
      {"spline frame", [&](QeDbMLeader* m) {
         spline(m);
         recordsHeader(db.get()).m_SPLFRAME = true;
       },
       kQeGiStandardDisplay, {}, 1},
      {"spline frame left out of an explode", [&](QeDbMLeader* m) {
         spline(m);
         recordsHeader(db.get()).m_SPLFRAME = true;
       },
       kQeGiForExplode, {}, 0},
      {"spline without SPLFRAME", spline, kQeGiStandardDisplay, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recordsHeader(db.get()).m_SPLFRAME = false;
    QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
    c.prepare(m);
    PieceRecorder draw;
    draw.db = db.get();
    draw.regen = c.regen;
    ASSERT_NO_THROW(m->drawWorldImpl(&draw));
    std::vector<std::size_t> decoration;
    int lineTwo = 0;
    for (const PieceRecorder::Piece& piece : draw.pieces) {
      if (piece.kind != "polyline" && piece.kind != "nurbs") continue;
      if (piece.marker == QeDbMLeaderImpl::kFrameMarker) decoration.push_back(piece.points.size());
      if (piece.marker == QeDbMLeaderImpl::kLineMarker + 1) ++lineTwo;
    }
    EXPECT_EQ(decoration, c.decoration);
    EXPECT_EQ(lineTwo, 1 + c.splineFramePieces);
  }
  // The underline runs from the dog-leg's end along it by the text's width
  // and the gap; the frame stands off the text box by the gap.
  QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
  m->defaultContextForWrite().textRightAttachment = 8;
  const double width = m->currentContentText()->measuredWidth();
  PieceRecorder draw;
  draw.db = db.get();
  m->drawWorldImpl(&draw);
  for (const PieceRecorder::Piece& piece : draw.pieces) {
    if (piece.marker != QeDbMLeaderImpl::kFrameMarker) continue;
    EXPECT_TRUE(piece.points[0].isEqualTo(QeGePoint3d(10.0, 10.0, 0.0)));
    EXPECT_NEAR(piece.points[0].distanceTo(piece.points[1]), width + 0.25, 1e-9);
  }
  m->defaultContextForWrite().textRightAttachment = 0;
  m->mleaderImpl()->enableFrameText = true;
  const std::array<QeGePoint3d, 4> box = QeDbMLeaderImpl::getTextBoxCorners(m->currentContentText().get());
  PieceRecorder framed;
  framed.db = db.get();
  m->drawWorldImpl(&framed);
  for (const PieceRecorder::Piece& piece : framed.pieces) {
    if (piece.marker != QeDbMLeaderImpl::kFrameMarker) continue;
    EXPECT_TRUE(piece.points[0].isEqualTo(box[0] + QeGeVector3d(-0.25, 0.25, 0.0), QeGeTolerance(1e-9, 1e-9)));
    EXPECT_TRUE(piece.points[2].isEqualTo(box[2] + QeGeVector3d(0.25, -0.25, 0.0), QeGeTolerance(1e-9, 1e-9)));
  }
}

TEST_F(MLeaderTest, TransformKeepsLengthsAndIsWholeOrNothing) {
  QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
  QeGeExtents3d before;
  ASSERT_EQ(m->geomExtentsImpl(before), 0);
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(0, 20, 0), QeGePoint3d(12, 10, 0)})
    EXPECT_TRUE(before.contains(p));
  EXPECT_GT(before.maxPoint().x, 12.5);  // the text beyond the landing

  ASSERT_EQ(m->transformByImpl(QeGeMatrix3d::scaling(2.0)), 0);
  const QeDbMLeaderAnnotContextImpl& c = m->defaultContext();
  EXPECT_TRUE(c.leaders[0].connectionPoint.isEqualTo(QeGePoint3d(24, 20, 0)));
  EXPECT_TRUE(c.leaders[0].lines[1].vertices[1].isEqualTo(QeGePoint3d(10, 30, 0)));
  EXPECT_TRUE(c.textContent()->location.isEqualTo(QeGePoint3d(25, 21, 0)));
  EXPECT_EQ(c.leaders[0].doglegLength, 2.0);
  EXPECT_EQ(c.landingGap, 0.25);
  EXPECT_EQ(c.arrowheadSize, 0.5);
  EXPECT_NEAR(c.textContent()->direction.length(), 1.0, 1e-12);

  QeGeMatrix3d uneven = QeGeMatrix3d::scaling(QeGeScale3d(1.0, 2.0, 1.0));
  EXPECT_EQ(m->transformByImpl(uneven), eQeCannotScaleNonUniformly);
  QeDbEntityPtr copy;
  EXPECT_EQ(m->transformedCopyImpl(uneven, copy), eQeExplodeBeforeTransform);

  // A record claiming text without its text: nothing moves.
  m->defaultContextForWrite().content.reset();
  EXPECT_EQ(m->transformByImpl(QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0))), eQeNotApplicable);
  EXPECT_TRUE(m->defaultContext().leaders[0].connectionPoint.isEqualTo(QeGePoint3d(24, 20, 0)));
}

// A block content moved by a matrix is placed as the matrix moves its
// placement: a mirror is a negative X scale, not the block turned over, and
// the matrix the content files says what its scale, rotation and normal say,
// in the DWG and DXF forms as well.
TEST_F(MLeaderTest, ATransformedBlockContentKeepsItsMatrixAndFieldsAgreed) {
  QeSmartPtr<QeDbLine> mark = QeDbLine::createObject();
  mark->setEndPoint(QeGePoint3d(4.0, 2.0, 0.0));
  const QeDbObjectId blockId = addBlock(u"MARK", mark.get());
  mark = nullptr;
  const double degree = M_PI / 180.0;
  const QeGeVector3d z(0, 0, 1);
  // The axes of a placement, as a block reference makes them.
  const auto axesOf = [](const QeGeVector3d& scale, double rotation, const QeGeVector3d& normal) {
    return QeGeMatrix3d::rotation(rotation, normal) * QeGeMatrix3d::planeToWorld(normal) *
           QeGeMatrix3d::scaling(QeGeScale3d(scale.x, scale.y, scale.z));
  };
  const auto sameAxes = [](QeGeMatrix3d a, QeGeMatrix3d b) {
    for (QeGeMatrix3d* m : {&a, &b}) m->entry[0][3] = m->entry[1][3] = m->entry[2][3] = 0.0;
    return a.isEqualTo(b, QeGeTolerance(1e-9, 1e-9));
  };
  const auto sameAngle = [](double a, double b) { return std::fabs(std::remainder(a - b, 2.0 * M_PI)) < 1e-9; };
  const QeGeMatrix3d mirrorX = QeGeMatrix3d::mirroring(QeGePlane(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0)));
  const QeGeMatrix3d mirrorY = QeGeMatrix3d::mirroring(QeGePlane(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 1, 0)));
  struct Case {
    const char* name;
    QeGeVector3d scale;  // before
    double rotation;     // before, degrees
    QeGeMatrix3d matrix;
    int rc;
    QeGeVector3d wantScale;
    double wantRotation;  // degrees
    QeGeVector3d wantNormal;
  };
  const Case cases[] = {
      {"mirror in x", {1, 1, 1}, 0, mirrorX, 0, {-1, 1, 1}, 0, z},
      {"mirror in x at 30 degrees", {1, 1, 1}, 30, mirrorX, 0, {-1, 1, 1}, 330, z},
      {"mirror in y", {1, 1, 1}, 0, mirrorY, 0, {-1, 1, 1}, 180, z},
      {"mirror in y at 30 degrees", {1, 1, 1}, 30, mirrorY, 0, {-1, 1, 1}, 150, z},
      {"a quarter turn", {1, 1, 1}, 30, QeGeMatrix3d::rotation(M_PI / 2, z), 0, {1, 1, 1}, 120, z},
      {"an uneven content, turned", {2, 1, 1}, 30, QeGeMatrix3d::rotation(M_PI / 2, z), 0, {2, 1, 1}, 120, z},
      {"an uneven content, mirrored", {2, 1, 1}, 30, mirrorX, 0, {-2, 1, 1}, 330, z},
      {"twice the size", {1, 1, 1}, 30, QeGeMatrix3d::scaling(2.0), 0, {2, 2, 2}, 30, z},
      {"tipped over about X", {1, 1, 1}, 0, QeGeMatrix3d::rotation(M_PI / 2, QeGeVector3d(1, 0, 0)), 0, {1, 1, 1}, 0,
       {0, -1, 0}},
      {"uneven scaling is refused", {1, 1, 1}, 30, QeGeMatrix3d::scaling(QeGeScale3d(1, 2, 1)),
       eQeCannotScaleNonUniformly, {1, 1, 1}, 30, z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbMLeader* m = add(QeDbMLeader::createObject());
    m->mleaderImpl()->contentType = 1;
    m->mleaderImpl()->overrideFlags = kMLeaderBlockScale | kMLeaderBlockRotation | kMLeaderBlockColor;
    QeDbMLeaderAnnotContextImpl& record = m->defaultContextForWrite();
    record.setContentKind(1);
    MLContent_Block& b = *record.blockContent();
    b.blockRecordId = blockId;
    b.location = QeGePoint3d(20, 0, 0);
    b.scale = c.scale;
    b.rotation = c.rotation * degree;
    MLLeader& l = record.appendLeader();
    l.doglegVector = QeGeVector3d(1, 0, 0);
    l.doglegLength = 2.0;
    l.appendLine().vertices = {QeGePoint3d(5, 0, 0)};
    m->mleaderImpl()->recomputeLayout(record);
    ASSERT_TRUE(sameAxes(b.transform, axesOf(c.scale, b.rotation, z)));
    const QeGeMatrix3d placedBefore = axesOf(b.scale, b.rotation, b.normal);

    ASSERT_EQ(m->transformByImpl(c.matrix), c.rc);
    EXPECT_TRUE(b.scale.isEqualTo(c.wantScale, QeGeTolerance(1e-9, 1e-9)))
        << b.scale.x << " " << b.scale.y << " " << b.scale.z;
    EXPECT_TRUE(sameAngle(b.rotation, c.wantRotation * degree)) << b.rotation / degree;
    EXPECT_TRUE(b.normal.isEqualTo(c.wantNormal, QeGeTolerance(1e-9, 1e-9)));
    if (c.rc != 0) continue;
    // Placed where the matrix takes it, the filed matrix saying the same.
    const QeGeMatrix3d placed = axesOf(b.scale, b.rotation, b.normal);
    EXPECT_TRUE(sameAxes(placed, c.matrix * placedBefore));
    EXPECT_TRUE(sameAxes(b.transform, placed));
    QeDbBlockPlacement filed;
    ASSERT_TRUE(qedbDecomposeBlockTransform(b.transform, filed));
    EXPECT_TRUE(QeGeVector3d(filed.scale.sx, filed.scale.sy, filed.scale.sz).isEqualTo(b.scale,
                                                                                      QeGeTolerance(1e-9, 1e-9)));
    EXPECT_TRUE(sameAngle(filed.rotation, b.rotation));
    // The layout the next close runs builds the same axes from the fields.
    m->mleaderImpl()->recomputeLayout(record);
    EXPECT_TRUE(sameAxes(b.transform, placed));
    // Through the files' forms.
    const MLContent_Block* dwg = throughDwg(m, 31)->defaultContext().blockContent();
    const MLContent_Block* dxfBack = nullptr;
    FileDxfFiler dxf;
    dxf.version = 31;
    m->writeDxfFields(&dxf);
    dxf.pos = 0;
    QeDbMLeader* fromDxf = add(QeDbMLeader::createObject());
    ASSERT_EQ(fromDxf->readDxfFields(&dxf), 0);
    dxfBack = fromDxf->defaultContext().blockContent();
    for (const MLContent_Block* back : {dwg, dxfBack}) {
      ASSERT_NE(back, nullptr);
      EXPECT_TRUE(back->scale.isEqualTo(b.scale, QeGeTolerance(1e-9, 1e-9)));
      EXPECT_TRUE(sameAngle(back->rotation, b.rotation));
      EXPECT_TRUE(back->normal.isEqualTo(b.normal, QeGeTolerance(1e-9, 1e-9)));
      EXPECT_TRUE(sameAxes(back->transform, placed));
    }
  }
}

// The extents hold what is drawn: a frame stands off the text by the
// landing gap on all four sides (without one, only along the text), and a
// block arrowhead counts by its block, not as the built-in triangle.
TEST_F(MLeaderTest, ExtentsHoldTheTextFrameAndBlockArrowheads) {
  QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
  m->defaultContextForWrite().leaders.clear();
  QeGeExtents3d text;
  ASSERT_EQ(m->currentContentText()->getGeomExtents(text), 0);
  for (bool frame : {false, true}) {
    SCOPED_TRACE(frame);
    m->mleaderImpl()->enableFrameText = frame;
    QeGeExtents3d box;
    ASSERT_EQ(m->geomExtentsImpl(box), 0);
    EXPECT_NEAR(box.maxPoint().x, text.maxPoint().x + 0.25, 1e-9);
    EXPECT_NEAR(box.minPoint().x, text.minPoint().x - 0.25, 1e-9);
    EXPECT_NEAR(box.maxPoint().y, text.maxPoint().y + (frame ? 0.25 : 0.0), 1e-9);
    EXPECT_NEAR(box.minPoint().y, text.minPoint().y - (frame ? 0.25 : 0.0), 1e-9);
  }

  // A dot of radius 1 as the arrowhead, at the tip (0, 0), size 0.5.
  QeSmartPtr<QeDbCircle> circle = QeDbCircle::createObject();
  circle->setRadius(1.0);
  const QeDbObjectId dot = addBlock(u"_DotBlank", circle.get());
  circle = nullptr;
  QeDbMLeader* arrowed = textMLeader(add(QeDbMLeader::createObject()));
  arrowed->mleaderImpl()->arrowheadId = dot;
  QeGeExtents3d box;
  ASSERT_EQ(arrowed->geomExtentsImpl(box), 0);
  // The dot reaches half a unit round its tip (the triangle would point
  // inwards from it, along the line).
  EXPECT_LE(box.minPoint().x, -0.5 + 1e-9);
  EXPECT_LE(box.minPoint().y, -0.5 + 1e-9);
}

// A block content counts in the extents at the scale and rotation it is
// drawn and exploded with: the style's unless the entity overrides them,
// its own when it has no style.
TEST_F(MLeaderTest, ExtentsOfBlockContentTakeTheScaleAndRotationItIsDrawnWith) {
  QeSmartPtr<QeDbLine> mark = QeDbLine::createObject();
  mark->setEndPoint(QeGePoint3d(4.0, 2.0, 0.0));
  const QeDbObjectId blockId = addBlock(u"MARK", mark.get());
  mark = nullptr;
  QeDbMLeaderStyle* style = add(QeDbMLeaderStyle::createObject());
  style->styleImpl()->blockScale = QeGeVector3d(3, 3, 3);
  style->styleImpl()->blockRotation = M_PI / 2;
  struct Case {
    const char* name;
    bool styled;
    std::uint32_t flags;
    QeGePoint3d min, max;
  };
  const Case cases[] = {
      {"no style: its own", false, 0, {20, 0, 0}, {24, 2, 0}},
      {"the style's scale and rotation", true, 0, {14, 0, 0}, {20, 12, 0}},
      {"its own scale", true, kMLeaderBlockScale, {18, 0, 0}, {20, 4, 0}},
      {"its own rotation", true, kMLeaderBlockRotation, {20, 0, 0}, {32, 6, 0}},
      {"both its own", true, kMLeaderBlockScale | kMLeaderBlockRotation, {20, 0, 0}, {24, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbMLeader* m = add(QeDbMLeader::createObject());
    m->mleaderImpl()->contentType = 1;
    m->mleaderImpl()->styleId = c.styled ? style->objectId() : QeDbObjectId();
    m->mleaderImpl()->overrideFlags = c.flags;
    QeDbMLeaderAnnotContextImpl& record = m->defaultContextForWrite();
    record.setContentKind(1);
    record.blockContent()->blockRecordId = blockId;
    record.blockContent()->location = QeGePoint3d(20, 0, 0);
    QeGeExtents3d box;
    ASSERT_EQ(m->geomExtentsImpl(box), 0);
    EXPECT_TRUE(box.minPoint().isEqualTo(c.min)) << box.minPoint().x << " " << box.minPoint().y;
    EXPECT_TRUE(box.maxPoint().isEqualTo(c.max)) << box.maxPoint().x << " " << box.maxPoint().y;
    std::vector<QeDbEntityPtr> pieces;
    ASSERT_EQ(m->explodeImpl(pieces), 0);
    ASSERT_EQ(pieces.size(), 1u);
    QeGeExtents3d exploded;
    ASSERT_EQ(pieces[0]->getGeomExtents(exploded), 0);
    EXPECT_TRUE(exploded.minPoint().isEqualTo(box.minPoint()));
    EXPECT_TRUE(exploded.maxPoint().isEqualTo(box.maxPoint()));
  }
}

TEST_F(MLeaderTest, ExplodesIntoWhatItDraws) {
  QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(m->explode(pieces), 0);
  std::map<std::string, int> kinds;
  for (const QeDbEntityPtr& piece : pieces) ++kinds[piece->classDescriptor()->className().toUtf8()];
  std::string all;
  for (const auto& [kind, n] : kinds) all += kind + "=" + std::to_string(n) + " ";
  EXPECT_EQ(kinds["AcDbMText"], 1) << all;
  EXPECT_EQ(kinds["AcDbSolid"], 2) << all;
  EXPECT_EQ(pieces.size(), 6u) << all;  // the text, two arrowheads, two lines, the dog-leg
}

// The built-in arrowhead is a triangle filled as FILLMODE says, drawn with
// draw flag 16; what follows it keeps the traits it had.
TEST_F(MLeaderTest, BuiltInArrowheadsFillAsFillmodeSays) {
  struct KeptTraits : QeGiDrawableTraits {
    std::int32_t fill = kQeGiFillNever;
    std::uint32_t flags = 0;
    void setFillType(std::int32_t type) override { fill = type; }
    void setDrawFlags(std::uint32_t value) override { flags = value; }
    std::int32_t fillType() const override { return fill; }
    std::uint32_t drawFlags() const override { return flags; }
  };
  struct Recorder : BlkViewportRecorder {
    mutable KeptTraits kept;
    std::vector<std::pair<std::int32_t, std::uint32_t>> polygons;
    QeGiSubEntityTraits& subEntityTraits() const override { return kept; }
    void polygon(std::int32_t, const QeGePoint3d*) override { polygons.emplace_back(kept.fill, kept.flags); }
  };
  for (const bool fillmode : {true, false}) {
    SCOPED_TRACE(fillmode ? "FILLMODE on" : "FILLMODE off");
    db->setFILLMODE(fillmode);
    QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
    Recorder draw;
    draw.db = db.get();
    m->drawViewportImpl(&draw);
    const std::pair<std::int32_t, std::uint32_t> filled{fillmode ? kQeGiFillAlways : kQeGiFillNever, 16u};
    EXPECT_EQ(draw.polygons, (std::vector<std::pair<std::int32_t, std::uint32_t>>{filled, filled}));
    EXPECT_EQ(draw.kept.fill, kQeGiFillNever);
    EXPECT_EQ(draw.kept.flags, 0u);
  }
}

// The leader receiver gets the leaders (it keeps spline leaders splines);
// without leader lines the text alone is the explode, and a text frame or
// underline comes along as drawn.
TEST_F(MLeaderTest, ExplodeKeepsTheTextFrameAndSplinesAndNeedsNoLeaderLines) {
  struct SplineFactory : QeGiExplodeReceiverFactory {
    struct Receiver : QeGiDrawObjectForExplode {
      explicit Receiver(int* splines) : splines(splines) {}
      void nurbs(const QeGeNurbCurve3d& curve) override {
        ++*splines;
        QeGiDrawObjectForExplode::nurbs(curve);
      }
      int* splines;
    };
    std::unique_ptr<QeGiDrawObjectForExplode> newReceiver(QeGiExplodeKind kind) const override {
      if (kind != QeGiExplodeKind::kLeader) return QeGiExplodeReceiverFactory::newReceiver(kind);
      return std::make_unique<Receiver>(&splines);
    }
    mutable int splines = 0;
  };
  struct Case {
    const char* name;
    std::int16_t lineType;
    bool frame;
    std::size_t pieces;  // 0: as many as the receiver makes of the curves
    int splines;
  };
  const Case cases[] = {
      {"no leader lines: the text alone", 0, false, 1, 0},
      {"framed: the frame is a piece too", 1, true, 7, 0},
      {"spline leaders reach the leader receiver", 2, false, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplineFactory factory;
    qeGiSetExplodeReceiverFactory(&factory);
    QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
    m->mleaderImpl()->leaderLineType = c.lineType;
    m->mleaderImpl()->enableFrameText = c.frame;
    std::vector<QeDbEntityPtr> pieces;
    const int rc = m->explode(pieces);
    qeGiSetExplodeReceiverFactory(nullptr);
    ASSERT_EQ(rc, 0);
    std::string all;
    for (const QeDbEntityPtr& piece : pieces) all += piece->classDescriptor()->className().toUtf8() + " ";
    if (c.pieces) {
      EXPECT_EQ(pieces.size(), c.pieces) << all;
    }
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [](const QeDbEntityPtr& p) { return QeDbMText::cast(p.get()); }))
        << all;
    EXPECT_EQ(factory.splines, c.splines);
  }
}

// A spline multileader as a drawing holds it (one text, one leader of one
// line, no dog-leg drawn for a spline) with the line's vertices given.
Groups splineLeaderFixture(const std::vector<QeGePoint3d>& vertices) {
  Groups g;
  opening(g, true);
  g(300, u"CONTEXT_DATA{")(40, 1.0).point(10, 1083.68, 23.24, 0)(41, 0.18)(140, 0.18)(145, 0.09);
  g(174, 1)(175, 1)(176, 0)(177, 0)(290, 1);
  g(304, u"MLeader text").point(11, 0, 0, 1)(340, u"11").point(12, 1083.77, 23.35, 0).point(13, 1, 0, 0);
  g(42, 0.0)(43, 1.45)(44, 0.0)(45, 1.0)(170, 1)(90, std::int64_t(0xC0000000))(171, 1)(172, 5);
  g(91, std::int64_t(0xC0000000))(141, 0.0)(92, 0)(291, 0)(292, 0)(173, 0)(293, 0)(142, 0.0)(143, 0.0);
  g(294, 0)(295, 0)(296, 0);
  g.point(110, 1050.24, 8.18, 0).point(111, 1, 0, 0).point(112, 0, 1, 0)(297, 0);
  g(302, u"LEADER{")(290, 1)(291, 1).point(10, 1083.32, 23.24, 0).point(11, 1, 0, 0)(90, 0)(40, 0.36);
  g(304, u"LEADER_LINE{");
  for (const QeGePoint3d& p : vertices) g.point(10, p.x, p.y, p.z);
  g(91, 0)(305, u"}")(271, 0)(303, u"}");
  g(272, 9)(273, 9)(301, u"}");
  g(340, u"D8")(90, 279552)(170, 2)(91, std::int64_t(0xC1000000))(341, u"14")(171, -2)(290, 1)(291, 1);
  g(41, 0.36)(42, 0.18)(172, 2)(343, u"11")(173, 1)(95, 1)(174, 1)(175, 0)(92, std::int64_t(0xC1000000))(292, 0);
  g(93, std::int64_t(0xC1000000)).point(10, 1, 1, 1)(43, 0.0)(176, 0)(293, 0)(294, 0)(178, 0)(179, 1)(45, 1.0);
  g(271, 0)(272, 9)(273, 9)(295, 0);
  return g;
}

// A spline cannot pass twice through one point: a leader line whose points
// (its end included) hold a repeat is not drawn, not exploded and not made
// as a sub-entity; its arrowhead goes by the points as they are.
TEST_F(MLeaderTest, ASplineLeaderThroughARepeatedPointIsNotDrawn) {
  const QeGePoint3d start(1050.24, 8.18, 0);
  const QeGePoint3d lineEnd(1083.68, 23.24, 0);  // the landing's far end: no dog-leg for a spline
  struct Case {
    const char* name;
    std::vector<QeGePoint3d> vertices;
    bool arrowhead;
    bool curve;
  };
  const Case cases[] = {
      {"first vertex doubled", {start, start}, false, false},
      {"last vertex on the line's end", {start, QeGePoint3d(1060, 20, 0), lineEnd}, true, false},
      {"no repeat", {start, QeGePoint3d(1060, 20, 0)}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Groups g = splineLeaderFixture(c.vertices);
    int rc = -1;
    QeDbMLeader* m = fromGroups(g, 27, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(m->defaultContext().leaders.size(), 1u);
    PieceRecorder draw;
    draw.db = db.get();
    ASSERT_TRUE(m->drawWorldImpl(&draw));
    int arrows = 0, curves = 0;
    for (const PieceRecorder::Piece& piece : draw.pieces) {
      arrows += piece.kind == "polygon" && piece.marker == 1 ? 1 : 0;
      curves += piece.kind == "nurbs" && piece.marker == 5001 ? 1 : 0;
    }
    EXPECT_EQ(arrows, c.arrowhead ? 1 : 0);
    EXPECT_EQ(curves, c.curve ? 1 : 0);

    std::vector<QeDbEntityPtr> pieces;
    ASSERT_EQ(m->explode(pieces), 0);
    std::map<std::string, int> made;
    for (const QeDbEntityPtr& piece : pieces) ++made[piece->classDescriptor()->className().toUtf8()];
    EXPECT_EQ(made["AcDbMText"], 1);
    // The curve as the receiver makes it (without the program's, as lines).
    const int curvePieces = static_cast<int>(pieces.size()) - made["AcDbMText"] - made["AcDbSolid"];
    EXPECT_EQ(curvePieces > 0, c.curve) << curvePieces;
    EXPECT_EQ(made["AcDbSolid"], c.arrowhead ? 1 : 0);

    const QeDbEntityPtr line = m->subentityAt(QeDbFullSubentPath{{m->objectId()}, 5, 5001});
    EXPECT_EQ(line != nullptr, c.curve);
  }
}

// The end tangent of a spline leader is a direction, the same whatever
// the length of the last segment it is taken from.
TEST_F(MLeaderTest, ASplineLeaderEndsAlongItsLastSegmentWhateverItsLength) {
  for (double reach : {1.0, 50.0}) {
    QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
    m->mleaderImpl()->leaderLineType = 2;
    MLLeader& leader = m->defaultContextForWrite().leaders[0];
    leader.attachmentDirection = 1;  // vertical: the end tangent comes from the points
    leader.lines.resize(1);
    leader.lines[0].vertices = {QeGePoint3d(0, 0, 0), QeGePoint3d(5, 5, 0), QeGePoint3d(12, 10 - reach, 0)};
    leader.connectionPoint = QeGePoint3d(12, 10, 0);
    struct CurveRecorder : PieceRecorder {
      void nurbs(const QeGeNurbCurve3d& curve) override {
        QeGeVector3d start, end;
        if (curve.getFitTangents(start, end)) tangents.push_back(end);
      }
      std::vector<QeGeVector3d> tangents;
    } draw;
    draw.db = db.get();
    ASSERT_TRUE(m->drawWorldImpl(&draw));
    ASSERT_EQ(draw.tangents.size(), 1u);
    EXPECT_NEAR(draw.tangents[0].length(), 1.0, 1e-12);
    EXPECT_TRUE(draw.tangents[0].isEqualTo(QeGeVector3d(0, 1, 0)));
  }
}

// ---------------------------------------------------------------------------
// Layout update

// "NOTE", 1 high, left-attached at (10, 10): one leader of the given dog-leg
// direction whose lines end at the given points.
QeDbMLeader* layoutText(QeDbMLeader* m, const QeGeVector3d& dogleg, std::vector<QeGePoint3d> ends, int index = 0) {
  QeDbMLeaderImpl* d = m->mleaderImpl();
  d->contentType = 2;
  d->doglegLength = 2.0;
  QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
  c.textHeight = 1.0;
  c.landingGap = 0.5;
  c.textLeftAttachment = 0;
  c.textRightAttachment = 0;
  c.setContentKind(2);
  c.textContent()->text = QeString(u"NOTE");
  c.textContent()->attachment = 1;
  c.textContent()->location = QeGePoint3d(10.0, 10.0, 0.0);
  c.textContent()->direction = QeGeVector3d(1.0, 0.0, 0.0);
  MLLeader& l = c.appendLeader();
  l.leaderIndex = index;
  l.doglegVector = dogleg;
  l.doglegLength = 2.0;
  int n = 0;
  for (const QeGePoint3d& end : ends) {
    MLLeaderLine& line = l.appendLine();
    line.lineIndex = n++;
    line.vertices = {QeGePoint3d(end.x, end.y - 3.0, 0.0), end};
  }
  return m;
}

struct TextBox {
  std::array<QeGePoint3d, 4> corners;
  double width = 0.0;
  double height = 0.0;
};

TextBox textBoxOf(QeDbMLeader* m) {
  QeSmartPtr<QeDbMText> text = qedbMLeaderContentText(m->mleaderImpl(), m->defaultContext());
  return {QeDbMLeaderImpl::getTextBoxCorners(text.get()), text->measuredWidth(), text->measuredHeight()};
}

TEST_F(MLeaderTest, LayoutPlacesEachLandingAgainstTheTextBox) {
  struct Case {
    const char* name;
    int attachmentDirection;
    QeGeVector3d dogleg;
    // Expected connection point from the text's top-left corner, width and height.
    QeGePoint3d (*expected)(const TextBox&);
  };
  const Case cases[] = {
      // Top-left corner back along the dog-leg by its length and the gap.
      {"left", 0, QeGeVector3d(1, 0, 0), [](const TextBox&) { return QeGePoint3d(7.5, 10, 0); }},
      {"right", 0, QeGeVector3d(-1, 0, 0),
       [](const TextBox& b) { return QeGePoint3d(10 + b.width + 2.5, 10, 0); }},
      // Vertical: a dog-leg across the direction counts as the first side,
      // under the box by the gap.
      {"below", 1, QeGeVector3d(0, 1, 0),
       [](const TextBox& b) { return QeGePoint3d(10 + b.width / 2, 10 - b.height - 0.5, 0); }},
      {"above", 1, QeGeVector3d(-1, -1, 0).normal(),
       [](const TextBox& b) { return QeGePoint3d(10 + b.width / 2, 10.5, 0); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QeDbMLeader* m = layoutText(add(QeDbMLeader::createObject()), test.dogleg, {});
    m->mleaderImpl()->textAttachmentDirection = static_cast<std::int16_t>(test.attachmentDirection);
    m->defaultContextForWrite().leaders[0].lines.push_back(MLLeaderLine{});  // keeps the leader
    const TextBox box = textBoxOf(m);
    ASSERT_GT(box.width, 0.5);
    EXPECT_TRUE(box.corners[0].isEqualTo(QeGePoint3d(10, 10, 0)));
    m->mleaderImpl()->recomputeLayout(m->defaultContextForWrite());
    const QeGePoint3d at = m->defaultContext().leaders.at(0).connectionPoint;
    const QeGePoint3d want = test.expected(box);
    EXPECT_LT(at.distanceTo(want), 1e-9) << at.x << "," << at.y << " want " << want.x << "," << want.y;
  }
}

TEST_F(MLeaderTest, LandingDropsToTheLineTheAttachmentNames) {
  QeDbMLeader* m = layoutText(add(QeDbMLeader::createObject()), QeGeVector3d(1, 0, 0), {});
  QeSmartPtr<QeDbMText> text = qedbMLeaderContentText(m->mleaderImpl(), m->defaultContext());
  const double h = text->firstLineAscent(), g = text->lastLineDescent(), H = text->measuredHeight();
  ASSERT_GT(h, 0.0);
  ASSERT_EQ(g, 0.0);  // capitals reach nothing below the baseline
  const QeGeVector3d up(0, 1, 0);
  const std::pair<int, double> drops[] = {{0, 0.0}, {1, 0.6 * h}, {2, H / 2}, {3, H - 0.6 * h},
                                          {4, H + 0.2 * h}, {5, H + 0.2 * h}, {6, 1.2 * h}, {8, 1.2 * h},
                                          {9, 0.0}, {-1, 0.0}};
  for (const auto& [type, drop] : drops) {
    const QeGePoint3d p = qedbMLeaderOffsetByTextAttachment(text.get(), QeGePoint3d(0, 0, 0), up, type);
    EXPECT_NEAR(p.y, -drop, 1e-12) << "type " << type;
  }
}

TEST_F(MLeaderTest, LayoutMovesCrossedLinesToALeaderOnTheirSide) {
  // Leader 1 on the left of the text holds a line ending left of the text,
  // one ending right of it, one without vertices and one ending right on
  // the centre line.
  QeDbMLeader* m =
      layoutText(add(QeDbMLeader::createObject()), QeGeVector3d(1, 0, 0), {QeGePoint3d(0, 5, 0), QeGePoint3d(30, 5, 0)}, 1);
  const TextBox box = textBoxOf(m);
  const double centreX = (box.corners[0].x + box.corners[2].x) * 0.5;
  QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
  c.leaders[0].lines.push_back(MLLeaderLine{});
  c.leaders[0].lines.back().lineIndex = 2;
  MLLeaderLine& onCentre = c.leaders[0].appendLine();
  onCentre.lineIndex = 3;
  onCentre.vertices = {QeGePoint3d(centreX, 0, 0)};
  m->mleaderImpl()->recomputeLayout(c);

  ASSERT_EQ(c.leaders.size(), 2u);
  const MLLeader& left = c.leaders[0];
  std::vector<int> kept;
  for (const MLLeaderLine& line : left.lines) kept.push_back(line.lineIndex);
  EXPECT_EQ(kept, (std::vector<int>{0, 2, 3}));
  // The new leader takes the smallest free index and points back at the text.
  const MLLeader& right = c.leaders[1];
  EXPECT_EQ(right.leaderIndex, 0);
  EXPECT_TRUE(right.doglegVector.isEqualTo(QeGeVector3d(-1, 0, 0)));
  EXPECT_TRUE(right.hasConnectionPoint);
  EXPECT_EQ(right.doglegLength, 2.0);
  ASSERT_EQ(right.lines.size(), 1u);
  EXPECT_EQ(right.lines[0].lineIndex, 1);
  EXPECT_EQ(right.lines[0].leaderIndex, 0);
  EXPECT_LT(right.connectionPoint.distanceTo(QeGePoint3d(10 + box.width + 2.5, 10, 0)), 1e-9);

  // A leader whose every line crossed over is gone.
  QeDbMLeader* crossed = layoutText(add(QeDbMLeader::createObject()), QeGeVector3d(1, 0, 0), {QeGePoint3d(30, 5, 0)}, 0);
  QeDbMLeaderAnnotContextImpl& k = crossed->defaultContextForWrite();
  crossed->mleaderImpl()->recomputeLayout(k);
  ASSERT_EQ(k.leaders.size(), 1u);
  EXPECT_EQ(k.leaders[0].leaderIndex, 1);  // 0 was still taken when the new leader came
  EXPECT_TRUE(k.leaders[0].doglegVector.isEqualTo(QeGeVector3d(-1, 0, 0)));
}

TEST_F(MLeaderTest, LayoutOfBlockContentUsesTheBlockExtents) {
  // A block of one line from (0, 0) to (4, 2).
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  line->setEndPoint(QeGePoint3d(4.0, 2.0, 0.0));
  const QeDbObjectId blockId = addBlock(u"MARK", line.get());
  line = nullptr;
  auto blockMLeader = [&](int connection, double rotation) {
    QeDbMLeader* m = add(QeDbMLeader::createObject());
    m->mleaderImpl()->contentType = 1;
    m->mleaderImpl()->overrideFlags = kMLeaderBlockScale | kMLeaderBlockRotation | kMLeaderBlockColor;
    QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
    c.blockConnectionType = static_cast<std::int16_t>(connection);
    c.setContentKind(1);
    c.blockContent()->blockRecordId = blockId;
    c.blockContent()->location = QeGePoint3d(20, 0, 0);
    c.blockContent()->rotation = rotation;
    MLLeader& l = c.appendLeader();
    l.doglegVector = QeGeVector3d(1, 0, 0);
    l.doglegLength = 2.0;
    l.appendLine().vertices = {QeGePoint3d(5, 0, 0)};
    m->mleaderImpl()->recomputeLayout(c);
    return m;
  };
  // To the insertion point: the location back by the dog-leg.
  EXPECT_TRUE(blockMLeader(1, 0.0)->defaultContext().leaders[0].connectionPoint.isEqualTo(QeGePoint3d(18, 0, 0)));
  // To the extents: their centre back by the dog-leg and half their width.
  QeDbMLeader* m = blockMLeader(0, 0.0);
  EXPECT_TRUE(m->defaultContext().leaders[0].connectionPoint.isEqualTo(QeGePoint3d(18, 1, 0)));
  EXPECT_TRUE(m->defaultContext().blockContent()->transform.isEqualTo(QeGeMatrix3d::kIdentity));
  // A turned block: the matrix turns, then keeps the left middle of the
  // block's box where it was.
  const QeGeMatrix3d& turned = blockMLeader(0, M_PI / 2)->defaultContext().blockContent()->transform;
  QeGePoint3d origin(0, 0, 0), x(1, 0, 0);
  origin.transformBy(turned);
  x.transformBy(turned);
  EXPECT_TRUE(origin.isEqualTo(QeGePoint3d(1, 1, 0)));
  EXPECT_TRUE(x.isEqualTo(QeGePoint3d(1, 2, 0)));

  // A block that opens nothing leaves the record alone.
  QeDbMLeader* lost = add(QeDbMLeader::createObject());
  lost->mleaderImpl()->contentType = 1;
  QeDbMLeaderAnnotContextImpl& c = lost->defaultContextForWrite();
  c.setContentKind(1);
  MLLeader& l = c.appendLeader();
  l.connectionPoint = QeGePoint3d(3, 3, 0);
  l.doglegVector = QeGeVector3d(1, 0, 0);
  lost->mleaderImpl()->recomputeLayout(c);
  ASSERT_EQ(c.leaders.size(), 1u);  // not even the empty leader goes
  EXPECT_TRUE(c.leaders[0].connectionPoint.isEqualTo(QeGePoint3d(3, 3, 0)));
}

TEST_F(MLeaderTest, CloseUpdatesTheLayoutOnlyAfterAChange) {
  QeDbMLeader* m = layoutText(add(QeDbMLeader::createObject()), QeGeVector3d(1, 0, 0), {QeGePoint3d(0, 5, 0)});
  const QeDbObjectId id = m->objectId();
  held.clear();
  m = nullptr;
  // Opens, runs, closes.
  auto with = [&](QeDb::OpenMode mode, auto&& body) {
    QeDbObjectPtr o = id.openObjectOrThrow(mode);
    body(static_cast<QeDbMLeader*>(o.get()));
    o->closeObject();
  };
  auto landing = [&] {
    QeGePoint3d at;
    with(QeDb::kForRead, [&](QeDbMLeader* r) { at = r->defaultContext().leaders.at(0).connectionPoint; });
    return at;
  };
  // A new multileader is stamped and laid out when first closed.
  EXPECT_TRUE(landing().isEqualTo(QeGePoint3d(7.5, 10, 0)));
  with(QeDb::kForRead, [&](QeDbMLeader* r) {
    QeResBufPtr marker = r->xdataFor(QeString(u"ACAD_MLEADERVER"));
    ASSERT_TRUE(marker && marker->next());
    EXPECT_EQ(marker->next()->getInt16(), 2);
  });
  // Opened for write and closed unchanged: nothing is recomputed.
  with(QeDb::kForWrite, [&](QeDbMLeader* w) {
    w->mleaderImpl()->defaultContext.leaders[0].connectionPoint = QeGePoint3d(1, 1, 0);
  });
  EXPECT_TRUE(landing().isEqualTo(QeGePoint3d(1, 1, 0)));
  // A copy keeps the layout it was copied with.
  {
    QeDbObjectIdArray ids;
    ids.append(id);
    QeDbIdMapping map;
    db->deepCloneObjects(ids, db->modelSpaceId(), map);
    QeDbIdPair pair(id);
    ASSERT_TRUE(map.compute(pair));
    QeDbObjectPtr copy = pair.value().openObjectOrThrow(QeDb::kForRead);
    EXPECT_TRUE(static_cast<QeDbMLeader*>(copy.get())->defaultContext().leaders.at(0).connectionPoint.isEqualTo(
        QeGePoint3d(1, 1, 0)));
  }
  // Changed through a setter: recomputed.
  with(QeDb::kForWrite, [&](QeDbMLeader* w) {
    w->defaultContextForWrite().textContent()->location = QeGePoint3d(10, 20, 0);
  });
  EXPECT_TRUE(landing().isEqualTo(QeGePoint3d(7.5, 20, 0)));
}

// ---------------------------------------------------------------------------
// Effective style, database defaults, style names and colours

// A style's own groups (not its reactors).
std::vector<std::string> styleGroups(const QeDbMLeaderStyle* style) {
  std::vector<std::string> lines = groupsOf(style, 31);
  std::erase_if(lines, [](const std::string& line) { return line.rfind("102=", 0) == 0; });
  return lines;
}

TEST_F(MLeaderTest, NewMultileaderMakesStandardCurrentOnce) {
  ASSERT_TRUE(db->getCMLEADERSTYLE().isNull());
  QeDbMLeader* first = add(QeDbMLeader::createObject());
  first->setDatabaseDefaults(db.get());
  const QeDbObjectId standard = db->getCMLEADERSTYLE();
  ASSERT_FALSE(standard.isNull());
  EXPECT_EQ(first->styleId(), standard);
  {
    QeDbObjectPtr o = standard.openObjectOrThrow(QeDb::kForRead);
    auto* style = static_cast<QeDbMLeaderStyle*>(o.get());
    EXPECT_EQ(style->getName(), QeString(u"Standard"));
    EXPECT_EQ(style->description(), QeString(u"Standard"));
  }
  // The style's values reached the entity (metric drawing).
  EXPECT_EQ(first->mleaderImpl()->doglegLength, 8.0);
  EXPECT_EQ(first->defaultContext().textHeight, 4.0);
  QeDbMLeader* second = add(QeDbMLeader::createObject());
  second->setDatabaseDefaults(db.get());
  EXPECT_EQ(second->styleId(), standard);
  QeDbObjectPtr dictionary = db->mleaderStyleDictionaryId().openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(static_cast<QeDbDictionary*>(dictionary.get())->entryCount(), 1);
}

TEST_F(MLeaderTest, EffectiveStyleIsTheCurrentStyleWithTheOverrides) {
  add(QeDbMLeader::createObject())->setDatabaseDefaults(db.get());  // makes "Standard" current
  QeDbObjectPtr opened = db->getCMLEADERSTYLE().openObjectOrThrow(QeDb::kForRead);
  const auto* standard = static_cast<QeDbMLeaderStyle*>(opened.get());

  QeDbMLeader* m = add(QeDbMLeader::createObject());
  QeDbMLeaderImpl* d = m->mleaderImpl();
  // Bits that stand for no property change nothing.
  d->overrideFlags = 0x4000000u | 0x80000000u;
  d->leaderLineType = 2;
  EXPECT_EQ(styleGroups(QeDbMLeaderImpl::effectiveStyle(m).get()), styleGroups(standard));

  d->overrideFlags = kMLeaderLineType | kMLeaderEnableDogleg | kMLeaderDoglegLength | kMLeaderTextHeight |
                     kMLeaderTextRightAttachment | kMLeaderBlockRotation;
  d->enableDogleg = true;
  d->doglegLength = 0.0;  // a dog-leg of no length is no dog-leg
  d->blockRotation = 0.75;
  d->defaultContext.textHeight = 3.0;
  d->defaultContext.textRightAttachment = 4;
  QeSmartPtr<QeDbMLeaderStyle> effective = QeDbMLeaderImpl::effectiveStyle(m);
  const QeDbMLeaderStyleImpl* e = effective->styleImpl();
  EXPECT_EQ(e->leaderLineType, 2);
  EXPECT_FALSE(e->enableDogleg);
  EXPECT_EQ(e->doglegLength, 0.0);
  EXPECT_EQ(e->textHeight, 3.0);
  EXPECT_EQ(e->textRightAttachment, 4);
  EXPECT_EQ(e->blockRotation, 0.75);  // no block content: the entity's own
  EXPECT_EQ(e->landingGap, standard->styleImpl()->landingGap);
  EXPECT_FALSE(effective->objectId().isNull() == false);

  // With a block content in the current record its values win.
  d->defaultContext.setContentKind(1);
  d->defaultContext.blockContent()->rotation = 1.5;
  d->defaultContext.blockContent()->scale = QeGeVector3d(2, 2, 2);
  EXPECT_EQ(m->resolvedBlockRotation(), 1.5);
  EXPECT_TRUE(m->resolvedBlockScale().isEqualTo(QeGeVector3d(2, 2, 2)));
  EXPECT_EQ(QeDbMLeaderImpl::effectiveStyle(m)->styleImpl()->blockRotation, 1.5);
  d->defaultContext.setContentKind(2);
  EXPECT_EQ(m->resolvedBlockRotation(), 0.75);
}

TEST_F(MLeaderTest, StyleNamesAndColoursAreChecked) {
  QeDbMLeaderStylePtr a = QeDbMLeaderStyle::createObject();
  QeDbMLeaderStylePtr b = QeDbMLeaderStyle::createObject();
  a->postMLeaderStyleToDb(db.get(), QeString(u"A"));
  const QeDbObjectId posted = b->postMLeaderStyleToDb(db.get(), QeString(u"B"));
  EXPECT_FALSE(posted.isNull());
  EXPECT_EQ(posted, b->objectId());
  EXPECT_EQ(b->postMLeaderStyleToDb(db.get(), QeString(u"Other")), posted);  // keeps its id
  EXPECT_THROW(QeDbMLeaderStyle::createObject()->postMLeaderStyleToDb(db.get(), QeString()), QeError);

  const std::pair<QeString, int> names[] = {
      {QeString(u"Callouts 2"), 0}, {QeString(u"a,b"), eQeInvalidInput}, {QeString(u"a+b"), eQeInvalidInput},
      {QeString(), eQeInvalidInput},  {QeString(u"B"), eQeInvalidInput},   {QeString(std::u16string(255, u'x').c_str()), eQeInvalidInput},
      {QeString(std::u16string(254, u'x').c_str()), 0},
      // The style's own name is one its dictionary holds.
      {QeString(std::u16string(254, u'x').c_str()), eQeInvalidInput}};
  for (const auto& [name, code] : names) {
    int got = 0;
    try {
      a->setName(name);
    } catch (const QeError& error) {
      got = error.code();
    }
    EXPECT_EQ(got, code) << name.toUtf8();
    if (code == 0) {
      EXPECT_EQ(a->getName(), name);
    }
  }
  {
    QeDbObjectPtr dictionary = db->mleaderStyleDictionaryId().openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(static_cast<QeDbDictionary*>(dictionary.get())->entryCount(), 2);
  }
  int got = 0;
  try {
    QeDbMLeaderStyle::createObject()->setName(QeString(u"Loose"));
  } catch (const QeError& error) {
    got = error.code();
  }
  EXPECT_EQ(got, eQeOwnerNotSet);

  // A raw index colour past the palette reads as ByLayer (what an audit
  // would make of it) instead of failing the record.
  Groups g;
  g(100, u"AcDbMLeaderStyle")(93, std::int64_t(0xC300012C))(91, std::int64_t(0xC3000101))(94, std::int64_t(0xC3000005));
  g.filer.version = 31;
  QeDbMLeaderStylePtr read = QeDbMLeaderStyle::createObject();
  ASSERT_EQ(read->readDxfFields(&g.filer), 0);
  EXPECT_TRUE(read->styleImpl()->textColor.isByLayer());
  EXPECT_TRUE(read->styleImpl()->leaderLineColor.isNone());  // 257
  EXPECT_EQ(read->styleImpl()->blockColor.colorIndex(), 5);
}

// ---------------------------------------------------------------------------
// Sub-entities and attribute values

TEST_F(MLeaderTest, MarkersNameThePiecesOfTheCurrentRecord) {
  QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
  const std::pair<std::int32_t, int> markers[] = {
      {1, 0},     {2, 0},     {3, eQeInvalidInput},     {5001, 0},  {5002, 0},
      {5003, eQeInvalidInput}, {10001, 0}, {10002, eQeInvalidInput}, {15001, 0}, {15002, 0},
      {15003, eQeInvalidInput}, {15004, eQeInvalidInput}, {-1, eQeInvalidInput}};
  for (const auto& [marker, code] : markers) {
    std::vector<QeDbFullSubentPath> paths;
    EXPECT_EQ(m->subentPathsAtGsMarkerImpl(5, marker, QeGePoint3d(), QeGeMatrix3d(), paths, nullptr), code) << marker;
    ASSERT_EQ(paths.size(), code == 0 ? 1u : 0u) << marker;
    if (code) continue;
    EXPECT_EQ(paths[0].objectIds, std::vector<QeDbObjectId>{m->objectId()});
    EXPECT_EQ(paths[0].subentType, 5);
    std::vector<std::int32_t> back;
    EXPECT_EQ(m->gsMarkersAtSubentPathImpl(paths[0], back), 0);
    EXPECT_EQ(back, std::vector<std::int32_t>{marker});
  }
  // No dog-leg without its length: its marker names nothing.
  m->defaultContextForWrite().leaders[0].doglegLength = 0.0;
  std::vector<QeDbFullSubentPath> paths;
  EXPECT_EQ(m->subentPathsAtGsMarkerImpl(5, 10001, QeGePoint3d(), QeGeMatrix3d(), paths, nullptr), eQeInvalidInput);
  EXPECT_EQ(m->subentPathsAtGsMarkerImpl(5, 0, QeGePoint3d(), QeGeMatrix3d(), paths, nullptr), 0);
  EXPECT_TRUE(paths.empty());
  EXPECT_EQ(m->subentPathsAtGsMarkerImpl(4, 1, QeGePoint3d(), QeGeMatrix3d(), paths, nullptr), eQeWrongSubentityType);
  // Through an insert stack (innermost first): outermost first, the entity last.
  const std::vector<QeDbObjectId> stack{db->modelSpaceId(), db->blockTableId()};
  ASSERT_EQ(m->subentPathsAtGsMarkerImpl(5, 1, QeGePoint3d(), QeGeMatrix3d(), paths, &stack), 0);
  EXPECT_EQ(paths[0].objectIds, (std::vector<QeDbObjectId>{db->blockTableId(), db->modelSpaceId(), m->objectId()}));
  std::vector<std::int32_t> none{7};
  EXPECT_EQ(m->gsMarkersAtSubentPathImpl(QeDbFullSubentPath{}, none), eQeNotApplicable);
  EXPECT_TRUE(none.empty());
}

TEST_F(MLeaderTest, DeletingALeaderLineRemovesTheLeaderItNames) {
  // Leaders 0 and 1; line 0 belongs to leader 1 and line 1 to leader 0.
  QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
  QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
  MLLeader& second = c.appendLeader();
  second.leaderIndex = 1;
  second.lines.push_back(c.leaders[0].lines[0]);
  second.lines[0].leaderIndex = 1;
  c.leaders[0].lines.erase(c.leaders[0].lines.begin());
  auto path = [&](std::int32_t marker, QeDbObjectId last) {
    return QeDbFullSubentPath{{db->modelSpaceId(), last}, 5, marker};
  };
  // Other entities' paths and markers of other pieces change nothing.
  EXPECT_EQ(m->deleteSubentPaths({path(5001, db->modelSpaceId()), path(10001, m->objectId()), path(1, m->objectId()),
                                  path(5009, m->objectId())}),
            0);
  ASSERT_EQ(c.leaders.size(), 2u);
  EXPECT_EQ(m->deleteSubentPaths({path(5001, m->objectId())}), 0);
  ASSERT_EQ(c.leaders.size(), 1u);
  EXPECT_EQ(c.leaders[0].leaderIndex, 0);
  // A line naming a leader that is not there, and a path without ids.
  c.leaders[0].lines[0].leaderIndex = 7;
  EXPECT_THROW(m->deleteSubentPaths({path(5002, m->objectId())}), QeError);
  EXPECT_THROW(m->deleteSubentPaths({QeDbFullSubentPath{}}), QeError);
}

TEST_F(MLeaderTest, SubentitiesAreNewEntitiesOfEachPiece) {
  QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
  auto at = [&](std::int32_t marker) { return m->subentityAt(QeDbFullSubentPath{{m->objectId()}, 5, marker}); };
  auto className = [](const QeDbEntityPtr& e) { return e ? e->classDescriptor()->className().toUtf8() : std::string("-"); };
  // Line 0 has one vertex: with the landing, a line; line 1 has two: a
  // polyline of three vertices; the dog-leg a line; the frame nothing.
  EXPECT_EQ(className(at(5001)), "AcDbLine");
  EXPECT_EQ(className(at(5002)), "AcDb2dPolyline");
  EXPECT_EQ(className(at(10001)), "AcDbLine");
  EXPECT_EQ(className(at(15001)), "AcDbMText");
  for (std::int32_t none : {1, 15002, 15004, 5003, 10002}) EXPECT_EQ(className(at(none)), "-") << none;
  QeDbEntityPtr dogleg = at(10001);
  auto* line = static_cast<QeDbLine*>(dogleg.get());
  EXPECT_TRUE(line->startPoint().isEqualTo(QeGePoint3d(12, 10, 0)));
  EXPECT_TRUE(line->endPoint().isEqualTo(QeGePoint3d(10, 10, 0)));
  QeDbEntityPtr polyline = at(5002);
  int vertices = 0;
  for (QeDbObjectIteratorPtr it = static_cast<QeDb2dPolyline*>(polyline.get())->vertexIterator(); !it->done();
       it->step())
    ++vertices;
  EXPECT_EQ(vertices, 3);
  // A line that returns to its start closes without the repeated point.
  QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
  c.leaders[0].lines[1].vertices = {QeGePoint3d(12, 10, 0), QeGePoint3d(5, 15, 0), QeGePoint3d(5, 12, 0)};
  QeDbEntityPtr closed = at(5002);
  ASSERT_EQ(className(closed), "AcDb2dPolyline");
  EXPECT_TRUE(static_cast<QeDb2dPolyline*>(closed.get())->isClosed());
  // Spline leaders: a spline, or nothing when two points coincide.
  m->mleaderImpl()->leaderLineType = 2;
  EXPECT_EQ(className(at(10001)), "-");  // no dog-leg drawn for a spline
  c.leaders[0].lines[1].vertices = {QeGePoint3d(0, 20, 0), QeGePoint3d(5, 15, 0)};
  EXPECT_EQ(className(at(5002)), "AcDbSpline");
  c.leaders[0].lines[1].vertices.push_back(QeGePoint3d(5, 15, 0));
  EXPECT_EQ(className(at(5002)), "-");
}

// Records the attribute texts of each block reference drawn.
class ReferenceRecorder : public PieceRecorder {
public:
  std::vector<std::vector<std::string>> attributes;
  bool draw(const QeGiDrawable* drawable) override {
    if (const auto* reference = dynamic_cast<const QeDbBlockReference*>(drawable); reference && depth == 0) {
      std::vector<std::string>& texts = attributes.emplace_back();
      for (QeDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step()) {
        QeDbObjectPtr a = it->entity();
        if (auto* attribute = dynamic_cast<QeDbAttribute*>(a.get())) texts.push_back(attribute->textString().toUtf8());
      }
    }
    return PieceRecorder::draw(drawable);
  }
};

TEST_F(MLeaderTest, BlockContentCarriesItsAttributeValues) {
  // A block of two attribute definitions around a line.
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  record->setName(QeString(u"TAGGED"));
  QeDbObjectId blockId;
  {
    QeDbObjectPtr table = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    blockId = static_cast<QeDbSymbolTable*>(table.get())->add(record.get());
    for (const char16_t* tag : {u"NO", u"LINE", u"SIZE"}) {
      if (tag[0] == u'L') {
        QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
        line->setEndPoint(QeGePoint3d(4.0, 0.0, 0.0));
        qedbblock::appendEntity(record.get(), line.get());
        continue;
      }
      QeDbAttributeDefinitionPtr definition = QeDbAttributeDefinition::createObject();
      definition->setTag(QeString(tag));
      definition->setTextString(QeString(u"0"));
      definition->setHeight(1.0);
      qedbblock::appendEntity(record.get(), definition.get());
    }
  }
  record = nullptr;
  QeDbMLeader* m = add(QeDbMLeader::createObject());
  QeDbMLeaderImpl* d = m->mleaderImpl();
  d->contentType = 1;
  d->rebuildBlockAttributes(blockId);
  ASSERT_EQ(d->blockAttributes.size(), 2u);
  EXPECT_EQ(d->blockAttributes[0].index, 1);
  EXPECT_EQ(d->blockAttributes[1].index, 2);
  EXPECT_EQ(d->blockAttributes[1].text, QeString(u"0"));
  d->blockAttributes[0].text = QeString(u"42");
  // An id that opens no block record leaves the values alone.
  d->rebuildBlockAttributes(m->objectId());
  d->rebuildBlockAttributes(QeDbObjectId());
  EXPECT_EQ(d->blockAttributes.size(), 2u);

  QeDbMLeaderAnnotContextImpl& c = m->defaultContextForWrite();
  c.setContentKind(1);
  c.blockContent()->blockRecordId = blockId;
  c.blockContent()->location = QeGePoint3d(20, 0, 0);
  ReferenceRecorder draw;
  draw.db = db.get();
  ASSERT_TRUE(m->drawWorldImpl(&draw));
  ASSERT_EQ(draw.attributes.size(), 1u);
  EXPECT_EQ(draw.attributes[0], (std::vector<std::string>{"42", "0"}));
  EXPECT_TRUE(std::any_of(draw.pieces.begin(), draw.pieces.end(),
                          [](const PieceRecorder::Piece& p) { return p.kind == "content" && p.marker == 15004; }));
  EXPECT_TRUE(QeDbMLeaderImpl::isValidMarker(m, 15006));
  EXPECT_FALSE(QeDbMLeaderImpl::isValidMarker(m, 15007));

  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(m->explode(pieces), 0);
  ASSERT_FALSE(pieces.empty());
  auto* reference = dynamic_cast<QeDbBlockReference*>(pieces[0].get());
  ASSERT_NE(reference, nullptr);
  int attributes = 0;
  for (QeDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step()) ++attributes;
  EXPECT_EQ(attributes, 2);
}

// ---------------------------------------------------------------------------
// Per-scale records

class ScaledMLeaderTest : public MLeaderTest {
protected:
  void SetUp() override {
    MLeaderTest::SetUp();
    qedbAnnotativeInitClasses();
    qedbCreateDefaultScaleList(db.get());
    db->setCannoscaleObject(scale(u"1:1"));
  }
  // The extensions go with the classes they were attached to.
  void TearDown() override {
    held.clear();
    db = nullptr;
    qedbAnnotativeUninitClasses();
    MLeaderTest::TearDown();
  }
  QeDbObjectContext* scale(const char16_t* name) {
    return db->objectContextManager()
        ->contextCollection(QeString(kQeDbAnnotationScales))
        ->contextByName(QeString(name))
        .get();
  }
  // The record of the multileader's data at a scale.
  QeDbMLeaderAnnotContextImpl* recordAt(QeDbMLeader* m, const char16_t* name) {
    QeSmartPtr<QeDbObjectContextData> data = m->contextDataForDraw(scale(name));
    return data ? QeDbMLeaderImpl::recordOfContextData(m, data.get()) : nullptr;
  }
  // The text multileader, annotative, with data at 1:1 and 1:2 whose
  // leader's landing sits at (12, 10) and (24, 20).
  QeDbMLeader* annotative() {
    QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
    m->mleaderImpl()->enableAnnotationScale = true;
    for (const char16_t* name : {u"1:1", u"1:2"}) {
      EXPECT_EQ(qedbObjectContextPE(m)->addContext(m, scale(name)), 0);
      QeDbMLeaderAnnotContextImpl* record = recordAt(m, name);
      EXPECT_NE(record, nullptr);
      if (!record) continue;
      *record = m->defaultContext();
      if (name[2] == u'2') record->leaders[0].connectionPoint = QeGePoint3d(24, 20, 0);
    }
    return m;
  }
};

class LineViewportRecorder : public BlkViewportRecorder {
public:
  std::vector<std::vector<QeGePoint3d>> lines;
  void polyline(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, std::int32_t) override {
    if (depth == 0) lines.emplace_back(p, p + n);
  }
};

TEST_F(ScaledMLeaderTest, AnnotativeMultileaderWorksOnTheRecordOfTheCurrentScale) {
  QeDbMLeader* m = annotative();
  ASSERT_NE(recordAt(m, u"1:2"), nullptr);
  EXPECT_EQ(&QeDbMLeaderImpl::currentContext(m), recordAt(m, u"1:1"));
  db->setCannoscaleObject(scale(u"1:2"));
  EXPECT_EQ(&QeDbMLeaderImpl::currentContext(m), recordAt(m, u"1:2"));

  // A display asks for the viewport draw, which shows the current scale's
  // record: its dog-leg ends at that record's landing.
  PieceRecorder world;
  world.db = db.get();
  EXPECT_FALSE(m->drawWorldImpl(&world));
  LineViewportRecorder viewport;
  m->drawViewportImpl(&viewport);
  ASSERT_FALSE(viewport.lines.empty());
  EXPECT_TRUE(viewport.lines.back().front().isEqualTo(QeGePoint3d(24, 20, 0)));
  // A scale without data draws nothing, unless every scale is to be shown:
  // then the default data shows.
  db->setCannoscaleObject(scale(u"1:4"));
  db->setANNOALLVISIBLE(false);
  LineViewportRecorder none;
  m->drawViewportImpl(&none);
  EXPECT_TRUE(none.lines.empty());
  db->setANNOALLVISIBLE(true);
  LineViewportRecorder shownAll;
  m->drawViewportImpl(&shownAll);
  ASSERT_FALSE(shownAll.lines.empty());
  EXPECT_TRUE(shownAll.lines.back().front().isEqualTo(QeGePoint3d(12, 10, 0)));
  // Without data for the scale the requests work on the default data.
  EXPECT_NE(&QeDbMLeaderImpl::currentContext(m), &m->mleaderImpl()->defaultContext);

  // A move reaches every record.
  ASSERT_EQ(m->transformByImpl(QeGeMatrix3d::translation(QeGeVector3d(1, 1, 0))), 0);
  EXPECT_TRUE(m->defaultContext().leaders[0].connectionPoint.isEqualTo(QeGePoint3d(13, 11, 0)));
  EXPECT_TRUE(recordAt(m, u"1:1")->leaders[0].connectionPoint.isEqualTo(QeGePoint3d(13, 11, 0)));
  EXPECT_TRUE(recordAt(m, u"1:2")->leaders[0].connectionPoint.isEqualTo(QeGePoint3d(25, 21, 0)));

  // The layout update of the default data's record (the first scale's) is
  // copied into the entity's own record; that of another scale is not.
  m->mleaderImpl()->contentType = 2;
  db->setCannoscaleObject(scale(u"1:2"));
  QeDbMLeaderAnnotContextImpl& other = QeDbMLeaderImpl::currentContext(m);
  ASSERT_FALSE(QeDbMLeaderImpl::isDefaultRecord(m, other));
  m->mleaderImpl()->recomputeLayout(other, false);
  EXPECT_TRUE(m->defaultContext().leaders[0].connectionPoint.isEqualTo(QeGePoint3d(13, 11, 0)));
  db->setCannoscaleObject(scale(u"1:1"));
  QeDbMLeaderAnnotContextImpl& first = QeDbMLeaderImpl::currentContext(m);
  ASSERT_TRUE(QeDbMLeaderImpl::isDefaultRecord(m, first));
  m->mleaderImpl()->recomputeLayout(first, true);
  EXPECT_FALSE(first.leaders[0].connectionPoint.isEqualTo(QeGePoint3d(13, 11, 0)));
  EXPECT_TRUE(m->defaultContext().leaders[0].connectionPoint.isEqualTo(first.leaders[0].connectionPoint));
}

// In a layout each viewport shows the multileader at its own scale, not
// at the drawing's current one.
TEST_F(ScaledMLeaderTest, ALayoutViewportDrawsTheRecordOfItsOwnScale) {
  QeDbMLeader* m = annotative();
  struct ViewportOf : LineViewportRecorder {
    QeOpaqueId viewportObjectId() const override { return id; }
    QeDbObjectId id;
  };
  if (!QeDbViewport::desc()) qedbViewportInitClasses();
  QeDbViewportPtr half = QeDbViewport::createObject();
  const QeDbObjectId halfId = db->addObject(half.get());
  ASSERT_EQ(half->setAnnotationScale(scale(u"1:2")), 0);
  half.release();
  db->setCannoscaleObject(scale(u"1:1"));
  db->headerUnits().tilemode = false;
  struct Case {
    const char* name;
    QeDbObjectId viewport;
    QeGePoint3d landing;
  };
  for (const Case& c : {Case{"the 1:2 viewport", halfId, QeGePoint3d(24, 20, 0)},
                        Case{"no viewport: the current scale", QeDbObjectId(), QeGePoint3d(12, 10, 0)}}) {
    SCOPED_TRACE(c.name);
    ViewportOf draw;
    draw.id = c.viewport;
    m->drawViewportImpl(&draw);
    ASSERT_FALSE(draw.lines.empty());
    EXPECT_TRUE(draw.lines.back().front().isEqualTo(c.landing));
  }
  db->headerUnits().tilemode = true;
}

TEST_F(ScaledMLeaderTest, TurningAnnotationScalingOnGivesDataForTheCurrentScale) {
  db->setCannoscaleObject(scale(u"1:2"));
  QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
  m->setEnableAnnotationScale(true);
  EXPECT_TRUE(m->mleaderImpl()->enableAnnotationScale);
  QeDbMLeaderAnnotContextImpl* record = recordAt(m, u"1:2");
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(QeDbMLeaderImpl::isDefaultRecord(m, *record));
  ASSERT_EQ(record->leaders.size(), 1u);
  EXPECT_TRUE(record->leaders[0].connectionPoint.isEqualTo(QeGePoint3d(12, 10, 0)));
  EXPECT_EQ(&QeDbMLeaderImpl::currentContext(m), record);
  m->setEnableAnnotationScale(false);
  EXPECT_EQ(recordAt(m, u"1:2"), nullptr);
  EXPECT_EQ(&QeDbMLeaderImpl::currentContext(m), &m->mleaderImpl()->defaultContext);

  QeDbMLeaderPtr loose = QeDbMLeader::createObject();
  int code = 0;
  try {
    loose->setEnableAnnotationScale(true);
  } catch (const QeError& error) {
    code = error.code();
  }
  EXPECT_EQ(code, eQeNoDatabase);
  EXPECT_FALSE(loose->mleaderImpl()->enableAnnotationScale);
}

// The annotative protocol answers and switches the multileader's own
// per-scale records.
TEST_F(ScaledMLeaderTest, TheAnnotativeProtocolSwitchesPerScaleRecords) {
  qedbMLeaderAttachAnnotativePE();
  QeDbMLeader* m = textMLeader(add(QeDbMLeader::createObject()));
  QeRxObjectPtr found(m->queryProtocol(QeDbAnnotativeObjectPE::desc()), kQeAdoptRef);
  auto* pe = dynamic_cast<QeDbAnnotativeObjectPE*>(found.get());
  ASSERT_TRUE(pe);
  EXPECT_FALSE(pe->isAnnotative(m));
  EXPECT_EQ(pe->setAnnotative(m, true), 0);
  EXPECT_TRUE(m->isAnnotative());
  EXPECT_TRUE(pe->isAnnotative(m));
  EXPECT_NE(recordAt(m, u"1:1"), nullptr);
  bool answer = true;
  EXPECT_EQ(pe->reservedQuery(m, answer), eQeNotImplementedYet);
  EXPECT_FALSE(answer);
  EXPECT_EQ(pe->setAnnotative(m, false), 0);
  EXPECT_FALSE(m->isAnnotative());
  EXPECT_EQ(recordAt(m, u"1:1"), nullptr);
  qedbMLeaderDetachAnnotativePE();
}

// Which axis a mirror turns back is read against the current UCS: with the
// UCS turned a quarter, the same mirror that turns the X axis back in the
// world turns the Y axis back instead and leaves the text direction flag.
TEST_F(ScaledMLeaderTest, AMirrorIsReadAgainstTheCurrentUcs) {
  struct Case {
    const char* name;
    QeGeVector3d ucsX, ucsY;
    QeGeVector3d planeX, planeY;
    bool negative;
  } cases[] = {
      {"world", {1, 0, 0}, {0, 1, 0}, {0.6, -0.8, 0}, {0.8, 0.6, 0}, true},
      {"quarter-turned UCS", {0, 1, 0}, {-1, 0, 0}, {-0.6, 0.8, 0}, {-0.8, -0.6, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db->setUCSXDIR(c.ucsX);
    db->setUCSYDIR(c.ucsY);
    QeDbMLeader* m = add(QeDbMLeader::createObject());
    m->mleaderImpl()->contentType = 1;
    QeDbMLeaderAnnotContextImpl& record = m->defaultContextForWrite();
    record.setContentKind(1);
    record.planeXAxis = QeGeVector3d(0.6, 0.8, 0.0);
    record.planeYAxis = QeGeVector3d(-0.8, 0.6, 0.0);
    ASSERT_EQ(m->transformByImpl(QeGeMatrix3d::mirroring(QeGePlane(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0)))), 0);
    EXPECT_TRUE(m->defaultContext().planeXAxis.isEqualTo(c.planeX));
    EXPECT_TRUE(m->defaultContext().planeYAxis.isEqualTo(c.planeY));
    EXPECT_EQ(m->mleaderImpl()->textDirectionNegative, c.negative);
  }
}

TEST_F(ScaledMLeaderTest, AMirrorTurnsTheTextDirectionFlagOnceForAllRecords) {
  QeDbMLeader* m = add(QeDbMLeader::createObject());
  m->mleaderImpl()->contentType = 1;
  m->defaultContextForWrite().setContentKind(1);
  m->mleaderImpl()->enableAnnotationScale = true;
  // Two records: a flag turned per record would end where it began.
  ASSERT_EQ(qedbObjectContextPE(m)->addContext(m, scale(u"1:2")), 0);
  *recordAt(m, u"1:2") = m->defaultContext();
  ASSERT_EQ(m->transformByImpl(QeGeMatrix3d::mirroring(QeGePlane(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0)))), 0);
  EXPECT_TRUE(m->mleaderImpl()->textDirectionNegative);
  const QeDbMLeaderAnnotContextImpl* scaled = recordAt(m, u"1:2");
  for (const QeDbMLeaderAnnotContextImpl* c : {&m->defaultContext(), scaled})
    EXPECT_TRUE(c->planeXAxis.isEqualTo(QeGeVector3d(1, 0, 0)));
}

}  // namespace
