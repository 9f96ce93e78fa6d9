// Multilines: their miters and element parameters, the DWG and DXF forms,
// a DXF reader that keeps to its own groups, and what they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "BlockReferenceTestSupport.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/simple/QeDbMline.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/tables/QeDbMlineStyle.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePlane.h"

namespace {

// Builds multilines over a style with lines at 0.5 and -0.5 and checks what is computed,
// transformed, cloned, filed, audited and drawn. Closing a modified multiline is what computes its
// miters and element parameters, so addMline closes and reopens it, and tests that need fresh
// values after an edit do the same. Other tests write straight into the vertices or the
// implementation object to set up states that the setters would not give. Drawing is judged from
// the calls that MlineRecorder collects, and filing by reading the written data into a second
// multiline.
constexpr double kPi = 3.14159265358979323846;

// The arguments of one circularArc call. The sweep is in radians, from the start direction about
// the normal, and type 1 is counted as a filled sector by the cap test.
struct Arc {
  QeGePoint3d center;
  double radius;
  QeGeVector3d normal;
  QeGeVector3d start;
  double sweep;
  int type;
};

// Keeps a copy of the points of each call. Order is kept within a list but not between lists, so a
// test can tell which line was drawn first, but not whether a fill came before the lines.
class MlineRecorder : public BlkWorldRecorder {
public:
  std::vector<std::vector<QeGePoint3d>> polylines;
  std::vector<std::vector<QeGePoint3d>> polygons;
  std::vector<Arc> arcs;

  void polyline(std::int32_t n, const QeGePoint3d* points, const QeGeVector3d*, std::int32_t) override {
    polylines.emplace_back(points, points + n);
  }
  void polygon(std::int32_t n, const QeGePoint3d* points) override { polygons.emplace_back(points, points + n); }
  void circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal, const QeGeVector3d& start,
                   double sweep, std::int32_t type) override {
    arcs.push_back({center, radius, normal, start, sweep, type});
  }
};

// The limit is absolute, not relative to size. It absorbs the rounding that square roots and sines
// bring in; where a test needs exact values it compares with == instead.
bool near(const QeGePoint3d& a, const QeGePoint3d& b) { return a.distanceTo(b) < 1e-9; }
bool near(const QeGeVector3d& a, const QeGeVector3d& b) { return (a - b).length() < 1e-9; }

class MlineTest : public BlockReferenceTest {
protected:
  // The order matters: addStyle needs the database from the base fixture and the classes
  // registered before it can create a style. Element 0 is the line at 0.5 and element 1 the one at
  // -0.5, and the tests index parameters and polylines by that order.
  void SetUp() override {
    BlockReferenceTest::SetUp();
    qedbSimpleInitClasses();
    standard = addStyle(u"Standard", {0.5, -0.5});
  }

  // A style with elements at the offsets, all colour 256, kept in the
  // database's multiline style dictionary.
  QeDbObjectId addStyle(const char16_t* name, const std::vector<double>& offsets, std::uint16_t flags = 0) {
    QeDbMlineStylePtr style = QeDbMlineStyle::createObject();
    style->setName(QeString(name));
    // A right angle at both ends puts the miter of an open end square to the line, so offsets
    // there equal the style's own, with no factor from a slant.
    style->setStartAngle(kPi / 2);
    style->setEndAngle(kPi / 2);
    style->setFlags(flags);
    for (double o : offsets) style->appendElement({QeCmColor(), QeDbObjectId(), o});
    QeDbObjectPtr object = db->mlineStyleDictionaryId(true).openObjectOrThrow(QeDb::kForWrite);
    QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
    // The dictionary is made with a "Standard" of its own: ours takes its place.
    if (!dictionary->getIdAt(QeString(name)).isNull()) dictionary->remove(QeString(name));
    return dictionary->putByName(QeString(name), style.get());
  }

  // A multiline in model space through the points, closed once (so that
  // its miters and parameters are computed), opened again for write.
  QeDbMlinePtr addMline(const std::vector<QeGePoint3d>& points, const QeDbObjectId& style = QeDbObjectId()) {
    QeDbMlinePtr m = QeDbMline::createObject();
    // A null id stands for the fixture's style, so a multiline made here is never left to find a
    // style by itself.
    m->setStyle(style.isNull() ? standard : style);
    for (const QeGePoint3d& p : points) m->appendVertex(p);
    const QeDbObjectId id = db->addObject(m.get(), modelSpace->objectId());
    m->closeObject();
    return open<QeDbMline>(id, QeDb::kForWrite);
  }

  QeDbObjectId standard;
};

// A run of 10 along the x axis, so the two lines of the standard style lie at y = 0.5 and y =
// -0.5.
const std::vector<QeGePoint3d> kTwoPoints{QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0)};

// ---------------------------------------------------------------------------
// Recomputation

TEST_F(MlineTest, DirectionsMitersAndDefaultParameters) {
  QeDbMlinePtr m = addMline({QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0), QeGePoint3d(10, 10, 0)});
  ASSERT_EQ(m->numVertices(), 3);
  EXPECT_EQ(m->lineCount(), 2);
  // Open ends: the direction turned by the style's angles (pi/2).
  EXPECT_TRUE(near(m->vertexAt(0).miter, QeGeVector3d(0, 1, 0)));
  // The last vertex has no segment leaving it and takes the direction of the one arriving, (0, 1,
  // 0); turned left by a right angle that gives the miter (-1, 0, 0).
  EXPECT_TRUE(near(m->vertexAt(2).direction, QeGeVector3d(0, 1, 0)));
  EXPECT_TRUE(near(m->vertexAt(2).miter, QeGeVector3d(-1, 0, 0)));
  // The corner's miter bisects the turn, on the left of the direction.
  const QeGeVector3d corner = m->vertexAt(1).miter;
  // The square miters of the two segments are (0, 1, 0) and (-1, 0, 0); their sum (-1, 1, 0) has
  // length sqrt(2), hence the factor.
  EXPECT_TRUE(near(corner, QeGeVector3d(-1, 1, 0) * (1 / std::sqrt(2.0))));
  // Offsets measured along the miter: 0.5 / sin(45 degrees) at the corner.
  const auto& params = m->vertexAt(1).elements;
  ASSERT_EQ(params.size(), 2u);
  EXPECT_NEAR(params[0].segmentParams[0], 0.5 * std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(params[1].segmentParams[0], -0.5 * std::sqrt(2.0), 1e-12);
  EXPECT_EQ(params[0].segmentParams[1], 0.0);

  // Degenerate runs: one vertex, and coincident vertices.
  QeDbMlinePtr one = addMline({QeGePoint3d(1, 1, 0)});
  // A single vertex has no segment to take a direction from and falls back on the y axis, while
  // coincident vertices below fall back on the x axis. The two cases must not be merged.
  EXPECT_EQ(one->vertexAt(0).direction, QeGeVector3d(0, 1, 0));
  EXPECT_EQ(one->vertexAt(0).miter, QeGeVector3d(0, -1, 0));
  QeDbMlinePtr same = addMline({QeGePoint3d(2, 2, 0), QeGePoint3d(2, 2, 0)});
  EXPECT_EQ(same->vertexAt(0).direction, QeGeVector3d(1, 0, 0));
  EXPECT_EQ(same->vertexAt(1).direction, QeGeVector3d(1, 0, 0));

  // Justification top moves the bundle below the vertices.
  QeDbMlinePtr top = addMline(kTwoPoints);
  top->setJustification(0);
  const QeDbObjectId topId = top->objectId();
  // The new justification reaches the parameters through the close. With top, the highest line
  // lies on the vertices, so the offsets 0.5 and -0.5 both drop by 0.5, to 0 and -1.
  top->closeObject();
  top = open<QeDbMline>(topId);
  EXPECT_NEAR(top->vertexAt(0).elements[0].segmentParams[0], 0.0, 1e-12);
  EXPECT_NEAR(top->vertexAt(0).elements[1].segmentParams[0], -1.0, 1e-12);
}

TEST_F(MlineTest, MirrorAndScaleCarryTheParameters) {
  QeDbMlinePtr m = addMline(kTwoPoints);
  QeGeMatrix3d mirror;
  // The mirror plane contains the x axis, so the vertices stay where they are and only the side of
  // the lines changes. That side is carried by the sign of the scale.
  mirror.setToMirroring(QeGePlane(QeGePoint3d(), QeGeVector3d(0, 1, 0)));
  ASSERT_EQ(m->transformBy(mirror), 0);
  EXPECT_EQ(m->scale(), -1.0);
  // Read without closing first, so the transform itself must have updated the parameters: 0.5
  // times -1 here, and -0.5 times 2 after the scaling below.
  EXPECT_NEAR(m->vertexAt(0).elements[0].segmentParams[0], -0.5, 1e-12);
  ASSERT_EQ(m->transformBy(QeGeMatrix3d::scaling(2.0)), 0);
  EXPECT_EQ(m->scale(), -2.0);
  EXPECT_NEAR(m->vertexAt(0).elements[0].segmentParams[0], -1.0, 1e-12);
  EXPECT_TRUE(near(m->vertexAt(1).position, QeGePoint3d(20, 0, 0)));
  QeGeMatrix3d squash = QeGeMatrix3d::scaling(2.0);
  // Now x and z grow by 2 but y by 1, which a single scale value cannot express. The transform in
  // place and the transformed copy refuse it with different codes.
  squash(1, 1) = 1.0;
  EXPECT_EQ(m->transformBy(squash), eQeCannotScaleNonUniformly);
  QeDbEntityPtr copy;
  EXPECT_EQ(m->getTransformedCopy(squash, copy), eQeExplodeBeforeTransform);
}

// Miters as another program stored them (off from ours in the last digits)
// survive a copy; an edit of the copy computes them anew.
TEST_F(MlineTest, ACloneKeepsItsSourcesMitersUntilItIsEdited) {
  QeDbMlinePtr m = addMline({QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0), QeGePoint3d(10, 10, 0)});
  // The x of about 1e-16 is far inside the tolerance of near but is not equal to the computed one,
  // so an exact comparison tells a stored miter from a recomputed one.
  const QeGeVector3d stored(1.2246467991473532e-16, 1.0, 0.0);
  m->mlineImpl()->m_vertices[0].miter = stored;
  // With the flag left set, the close below would compute the miters again and overwrite the
  // stored value before the clone is made.
  m->impl()->setFlag(QeDbObjectFlags::kGraphicsModified, false);
  const QeDbObjectId id = m->objectId();
  m->closeObject();
  m = QeDbMlinePtr();
  ASSERT_EQ(open<QeDbMline>(id)->vertexAt(0).miter.x, stored.x);

  QeDbObjectIdArray ids;
  ids.append(id);
  QeDbIdMapping map;
  db->deepCloneObjects(ids, modelSpace->objectId(), map);
  // The pair goes in with the source id as its key, and compute fills in the id of the clone.
  QeDbIdPair pair(id);
  ASSERT_TRUE(map.compute(pair));
  const QeDbObjectId copyId = pair.value();
  ASSERT_FALSE(copyId.isNull());
  EXPECT_EQ(open<QeDbMline>(copyId)->vertexAt(0).miter.x, stored.x);

  {
    QeDbMlinePtr copy = open<QeDbMline>(copyId, QeDb::kForWrite);
    // The multiline is already open-ended, so no shape changes, yet the call counts as an edit.
    // The end of the scope closes the copy, which brings on the computation before the next open.
    copy->setClosed(false);
  }
  const QeGeVector3d computed = open<QeDbMline>(copyId)->vertexAt(0).miter;
  EXPECT_NE(computed.x, stored.x);
  EXPECT_TRUE(near(computed, stored));
}

// ---------------------------------------------------------------------------
// Filing

void expectSameVertices(const QeDbMline* a, const QeDbMline* b) {
  ASSERT_EQ(a->numVertices(), b->numVertices());
  for (int i = 0; i < a->numVertices(); ++i) {
    const QeDbMlineVertex& va = a->vertexAt(i);
    const QeDbMlineVertex& vb = b->vertexAt(i);
    EXPECT_TRUE(near(va.position, vb.position)) << i;
    EXPECT_TRUE(near(va.direction, vb.direction)) << i;
    EXPECT_TRUE(near(va.miter, vb.miter)) << i;
    ASSERT_EQ(va.elements.size(), vb.elements.size()) << i;
    for (std::size_t k = 0; k < va.elements.size(); ++k) {
      EXPECT_EQ(va.elements[k].segmentParams, vb.elements[k].segmentParams) << i << "/" << k;
      EXPECT_EQ(va.elements[k].areaFillParams, vb.elements[k].areaFillParams) << i << "/" << k;
    }
  }
}

TEST_F(MlineTest, DwgAndDxfFormsKeepEveryVertexAndWriteTheFlagsAsFiled) {
  QeDbMlinePtr m = addMline({QeGePoint3d(0, 0, 0), QeGePoint3d(4, 0, 0), QeGePoint3d(4, 3, 0)});
  m->vertices()[1].elements[0].areaFillParams = {0.25};
  // Lists of unequal length, some with area fills and some without, make sure that each element is
  // filed with its own counts and not with one shared by all.
  m->vertices()[1].elements[1].segmentParams = {-0.5, 0.0, 1.0, 2.0, 3.0};
  m->setClosed(true);
  // These bits exist only in memory; both the object read back from DWG and the DXF group 71 must
  // show 0x3 without them.
  m->mlineImpl()->m_flags |= 0x8010;  // not filed
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 23);
  m->writeDwgFields(&dwg);
  dwg.rewind();
  QeDbMlinePtr back = QeDbMline::createObject();
  db->addObject(back.get(), modelSpace->objectId());
  back->readDwgFields(&dwg);
  expectSameVertices(m.get(), back.get());
  EXPECT_EQ(back->flags(), 0x3);
  EXPECT_EQ(back->style(), standard);
  EXPECT_EQ(back->lineCount(), 2);

  BlkDxfFiler dxf;
  dxf.db = db.get();
  m->writeDxfFields(&dxf);
  int flags = -1;
  QeString name;
  // A later group overwrites an earlier one with the same code, so the values checked are those of
  // the last 71 and the last 2 written.
  for (const auto& g : dxf.groups) {
    if (g.code == 71) flags = static_cast<int>(std::get<std::int64_t>(g.value));
    if (g.code == 2) name = std::get<QeString>(g.value);
  }
  EXPECT_EQ(flags, 0x3);
  EXPECT_EQ(name, QeString(u"Standard"));
  dxf.pos = 0;
  QeDbMlinePtr fromDxf = QeDbMline::createObject();
  db->addObject(fromDxf.get(), modelSpace->objectId());
  ASSERT_EQ(fromDxf->readDxfFields(&dxf), 0);
  expectSameVertices(m.get(), fromDxf.get());

  // Nothing at all for release 12.
  BlkDxfFiler old;
  old.version = 16;
  m->writeDxfFields(&old);
  EXPECT_TRUE(old.groups.empty());
}

TEST_F(MlineTest, DxfListsTakeOnlyTheirOwnGroups) {
  QeDbMlinePtr m = QeDbMline::createObject();
  db->addObject(m.get(), modelSpace->objectId());
  BlkDxfFiler in;
  in.db = db.get();
  in.addText(100, u"AcDbEntity");
  in.addText(100, u"AcDbMline");
  in.addInt(73, 2);
  in.addInt(72, 30000);  // room only: no allocation of that size
  in.point(11, 1, 2, 0);
  in.point(12, 1, 0, 0);
  in.point(13, 0, 1, 0);
  // A list of five that holds two: the 75 after it is still read as itself.
  in.addInt(74, 5);
  in.add(41, 0.5);
  in.add(41, 0.0);
  // This group cuts the list short at two values and has to open the area fill list, or the 7.0
  // after it would be lost.
  in.addInt(75, 1);
  in.add(42, 7.0);
  in.addInt(74, 2);
  in.add(41, -0.5);
  in.add(41, 0.0);
  in.addInt(75, 0);
  in.point(11, 5, 2, 0);
  in.point(12, 1, 0, 0);
  in.point(13, 0, 1, 0);
  // A huge count at the end of the record stops at the extended data.
  in.addInt(74, 32000);
  in.add(41, 0.25);
  in.addText(1001, u"ACAD");
  // Three counts promise more than follows (30000 vertices, then 5 and 32000 values), and reading
  // still succeeds: the groups present decide what is kept, so the second vertex ends with one
  // element holding one value.
  ASSERT_EQ(m->readDxfFields(&in), 0);
  ASSERT_EQ(m->numVertices(), 2);
  const auto& first = m->vertexAt(0).elements;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].segmentParams, (std::vector<double>{0.5, 0.0}));
  EXPECT_EQ(first[0].areaFillParams, (std::vector<double>{7.0}));
  EXPECT_EQ(first[1].segmentParams, (std::vector<double>{-0.5, 0.0}));
  const auto& second = m->vertexAt(1).elements;
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].segmentParams, (std::vector<double>{0.25}));
  // The extended data is left for the object's own reader.
  ASSERT_LT(in.pos, in.groups.size());
  EXPECT_EQ(in.groups[in.pos].code, 1001);
  // Read without a style: the "Standard" one.
  EXPECT_EQ(m->style(), standard);

  // With no multiline marker in the data, reading succeeds and the defaults remain, among them
  // justification 1, which leaves the lines on both sides of the vertices.
  QeDbMlinePtr bare = QeDbMline::createObject();
  BlkDxfFiler none;
  none.addText(100, u"AcDbEntity");
  ASSERT_EQ(bare->readDxfFields(&none), 0);
  EXPECT_EQ(bare->numVertices(), 0);
  EXPECT_EQ(bare->scale(), 1.0);
  EXPECT_EQ(bare->justification(), 1);
  EXPECT_EQ(bare->normal(), QeGeVector3d(0, 0, 1));
}

TEST_F(MlineTest, DwgCountsBeyondTheDataFailTheObject) {
  // A vertex count that no data can hold fails before anything is sized.
  struct Hostile : BlkDwgFiler {
    using BlkDwgFiler::BlkDwgFiler;
    // Only reading is changed: the record is written correctly, and then each 32-bit integer read
    // comes back as 2147483632.
    std::int32_t rdInt32() override { return 0x7FFFFFF0; }
  };
  QeDbMlinePtr m = addMline(kTwoPoints);
  Hostile hostile(db.get(), QeDbFilerType::kFile, 23);
  // Writing and reading both go through the field list directly, so the two sides cover the same
  // fields. The failure must then be the end of the data, not an attempt to allocate.
  qedbFieldsWriteDwg(QeDbMline::dwgFieldList(), m.get(), &hostile);
  hostile.rewind();
  QeDbMlinePtr back = addMline(kTwoPoints);
  EXPECT_EQ(blkErrorCode([&] { qedbFieldsReadDwg(QeDbMline::dwgFieldList(), back.get(), &hostile); }),
            eQeEndOfFile);
}

TEST_F(MlineTest, AuditRepairsJustificationAndLineCount) {
  QeDbMlinePtr m = addMline(kTwoPoints);
  // Set past the setters: 7 is no valid justification, and 5 disagrees with the two elements of
  // the style. Closing leaves both in place, as the reports below still name them.
  m->mlineImpl()->m_justification = 7;
  m->mlineImpl()->m_lineCount = 5;
  const QeDbObjectId id = m->objectId();
  m->closeObject();
  m = open<QeDbMline>(id, QeDb::kForWrite);
  BlkAudit audit;
  m->audit(&audit);
  // The multiline's own two reports (the entity part may add its own).
  const std::vector<QeString> expected{QeString(u"Justification (7)"),
                                       QeString(u"The number of elements in MLineStyle (5)")};
  std::vector<QeString> own;
  // The filter keeps order and repeats, so the comparison also requires the justification report
  // to come first and each report to appear once.
  for (const QeString& v : audit.values)
    if (std::find(expected.begin(), expected.end(), v) != expected.end()) own.push_back(v);
  EXPECT_EQ(own, expected);
  EXPECT_EQ(audit.errorsFixed(), audit.errorsFound());
  // The repair goes to 0, not to the 1 that a new multiline starts with.
  EXPECT_EQ(m->justification(), 0);
  EXPECT_EQ(m->lineCount(), 2);
  EXPECT_EQ(m->vertexAt(0).elements.size(), 2u);
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(MlineTest, TwoLinesRunThroughTheLinePoints) {
  QeDbMlinePtr m = addMline(kTwoPoints);
  MlineRecorder draw;
  EXPECT_TRUE(m->drawWorld(&draw));
  // One polyline for each element, in the order of the style. With only two vertices there is no
  // corner to change the offsets.
  ASSERT_EQ(draw.polylines.size(), 2u);
  EXPECT_TRUE(near(draw.polylines[0][0], QeGePoint3d(0, 0.5, 0)));
  EXPECT_TRUE(near(draw.polylines[0][1], QeGePoint3d(10, 0.5, 0)));
  EXPECT_TRUE(near(draw.polylines[1][0], QeGePoint3d(0, -0.5, 0)));
  EXPECT_TRUE(near(draw.polylines[1][1], QeGePoint3d(10, -0.5, 0)));
  EXPECT_TRUE(draw.arcs.empty());
  EXPECT_TRUE(draw.polygons.empty());
}

TEST_F(MlineTest, PiecesStopWhereTheParametersSay) {
  QeDbMlinePtr m = addMline({QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0), QeGePoint3d(20, 0, 0)});
  // Line 0 stops one unit after the first vertex and starts again at the
  // second; line 1 runs unbroken.
  m->vertices()[0].elements[0].segmentParams = {0.5, 0.0, 1.0};
  MlineRecorder draw;
  m->drawWorld(&draw);
  ASSERT_EQ(draw.polylines.size(), 3u);
  EXPECT_EQ(draw.polylines[0], (std::vector<QeGePoint3d>{QeGePoint3d(0, 0.5, 0), QeGePoint3d(1, 0.5, 0)}));
  EXPECT_EQ(draw.polylines[1], (std::vector<QeGePoint3d>{QeGePoint3d(10, 0.5, 0), QeGePoint3d(20, 0.5, 0)}));
  EXPECT_EQ(draw.polylines[2].size(), 3u);

  // For explode every run comes in two-point pieces.
  MlineRecorder exploded;
  exploded.regen = kQeGiForExplode;
  m->drawWorld(&exploded);
  EXPECT_EQ(exploded.polylines.size(), 4u);
  for (const auto& piece : exploded.polylines) EXPECT_EQ(piece.size(), 2u);

  // A vertex with more records than lines: the extra one is not drawn and
  // nothing fails.
  m->vertices()[1].elements.push_back({{}, {3.0, 0.0}});
  MlineRecorder extra;
  EXPECT_NO_THROW(m->drawWorld(&extra));
  EXPECT_EQ(extra.polylines.size(), 3u);
}

TEST_F(MlineTest, CapsJointsAndFillFollowTheStyle) {
  using namespace QeDbMlineStyleFlags;
  struct Case {
    const char* name;
    std::uint16_t flags;
    std::size_t polylines, arcs, sectors, polygons;
  };
  // Each square cap adds one polyline, so 2 + 2 = 4, and each round cap adds one arc. Fill adds a
  // sector behind each round cap and one polygon for the band between. Joints add nothing here
  // because two vertices leave no inner one.
  const Case cases[] = {
      {"Plain", 0, 2, 0, 0, 0},
      {"JointsInnerOnly", kDisplayMiters, 2, 0, 0, 0},
      {"SquareCaps", kStartSquareCap | kEndSquareCap, 4, 0, 0, 0},
      {"RoundCaps", kStartRoundCap | kEndRoundCap, 2, 2, 0, 0},
      {"RoundCapsFilled", kStartRoundCap | kEndRoundCap | kFillOn, 2, 2, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QeDbObjectId style = addStyle(QeString(c.name).c_str(), {0.5, -0.5}, c.flags);
    QeDbMlinePtr m = addMline(kTwoPoints, style);
    MlineRecorder draw;
    m->drawWorld(&draw);
    std::size_t sectors = 0;
    // Sectors are counted apart, so the arcs column stands for cap outlines only and stays at 2
    // when the fill is on.
    for (const Arc& a : draw.arcs) sectors += a.type == 1 ? 1 : 0;
    EXPECT_EQ(draw.polylines.size(), c.polylines);
    EXPECT_EQ(draw.arcs.size() - sectors, c.arcs);
    EXPECT_EQ(sectors, c.sectors);
    EXPECT_EQ(draw.polygons.size(), c.polygons);
  }
  // The round start cap: a half circle between the outer lines, behind
  // the start.
  const QeDbObjectId round = addStyle(u"Round", {0.5, -0.5}, kStartRoundCap);
  QeDbMlinePtr m = addMline(kTwoPoints, round);
  MlineRecorder draw;
  m->drawWorld(&draw);
  ASSERT_EQ(draw.arcs.size(), 1u);
  const Arc& a = draw.arcs[0];
  EXPECT_TRUE(near(a.center, QeGePoint3d(0, 0, 0)));
  EXPECT_DOUBLE_EQ(a.radius, 0.5);
  EXPECT_DOUBLE_EQ(a.sweep, kPi);
  // Centre, radius and sweep would be the same for a half circle bulging into the line. Turning
  // the start direction by half the sweep gives the middle of the arc, which must point along -x,
  // whichever outer line the arc starts from.
  QeGeVector3d middle = a.start;
  middle.rotateBy(kPi / 2, a.normal);
  EXPECT_TRUE(near(middle, QeGeVector3d(-1, 0, 0)));
}

}  // namespace
