// The graphics saver as a world draw, the replay of stored graphics, the
// fast extents calculator and the geometry helpers of the receivers.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/database/entities/EntityGraphicsDataSupport.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// The padding counts a closing zero: at version 25 "ABCD" takes 4 + 1 = 5 bytes and rounds up to
// 8, while the empty string takes 1 and rounds up to 4. At version 31 characters and the closing
// zero take two bytes each, so "AB" needs 6 and also ends at 8.
TEST(EntityDrawSaver, StringsArePaddedToFourBytes) {
  // Text record: 8 header + 24 * 3 + 8 * 3 = 104 bytes before the string.
  struct Case {
    const char16_t* text;
    int version;
    std::size_t size;
  } cases[] = {
      {u"ABCD", 25, 104 + 8},   // 4 bytes, then 4 zero bytes
      {u"ABCDE", 25, 104 + 8},  // 5 bytes, then 3
      {u"", 25, 104 + 4},
      {u"AB", 31, 104 + 8},  // UTF-16: 4 bytes, then 4
      {u"ABC", 31, 104 + 8},  // 6 bytes, then 2
  };
  for (const Case& c : cases) {
    QeGrDataSaver saver(c.version);
    saver.text(QeGePoint3d(), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 1.0, 1.0, 0.0, QeString(c.text));
    const auto records = entDrawRecords(saver.blob());
    ASSERT_FALSE(records.empty());
    // The versions used, 25 and 31, lie on either side of 26, where the record type and the
    // character width change together.
    EXPECT_EQ(records.back().type, c.version >= 26 ? QeGrRecord::kUnicodeText : QeGrRecord::kText);
    EXPECT_EQ(records.back().size, c.size) << static_cast<int>(c.version);
  }
}

TEST(EntityDrawSaver, MeshShellAndClipRecords) {
  QeGrDataSaver saver(31);
  // 2 x 3 mesh: 3 + 4 = 7 edges (odd), 2 faces.
  std::vector<QeGePoint3d> grid;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) grid.emplace_back(c, r, 0);
  // One colour per edge. The odd count matters: 7 * 2 = 14 bytes is no multiple of four, so the
  // two padding bytes show up in the record size.
  const std::int16_t colors[7] = {1, 2, 3, 4, 5, 6, 7};
  QeGiEdgeData edges;
  edges.colors = colors;
  saver.mesh(2, 3, grid.data(), &edges, nullptr, nullptr);
  auto records = entDrawRecords(saver.blob());
  ASSERT_FALSE(records.empty());
  // 8 + 8 + 6 * 24 + (4 + 7 * 2 + 2 padding) + 4 + 4
  EXPECT_EQ(records.back().type, QeGrRecord::kMesh);
  // Adds up to 184 bytes. The last 8 are the face and vertex blocks, which shrink to 4 bytes each
  // when their data is null.
  EXPECT_EQ(records.back().size, 8u + 8u + 144u + 20u + 8u);

  // A shell: one square face and one hole loop.
  const QeGePoint3d square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Each loop is a point count followed by that many vertex indices, and a negative count marks a
  // hole. The 9 handed to the shell call is the length of this whole list, not a number of faces.
  const std::int32_t faces[] = {4, 0, 1, 2, 3, -3, 0, 1, 2};
  // Two normals for one face and one hole: the expected size holds 2 * 24 bytes of them, so the
  // hole loop takes an entry of its own. An array with a single normal would be too short.
  const QeGeVector3d normals[2] = {{0, 0, 1}, {0, 0, 1}};
  QeGiFaceData faceData;
  faceData.normals = normals;
  saver.shell(4, square, 9, faces, nullptr, &faceData, nullptr);
  records = entDrawRecords(saver.blob());
  EXPECT_EQ(records.back().type, QeGrRecord::kShell);
  // 8 + 4 + 96 + 4 + 36 + edge 4 + face (4 + 2 * 24) + vertex 4
  EXPECT_EQ(records.back().size, 8u + 4u + 96u + 4u + 36u + 4u + 52u + 4u);

  QeGiClipBoundary clip;
  clip.points = {{0, 0}, {1, 0}, {1, 1}};
  saver.pushClipBoundary(&clip);
  saver.popClipBoundary();
  records = entDrawRecords(saver.blob());
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[records.size() - 2].type, QeGrRecord::kPushClip);
  // Each clip point is two doubles, 16 bytes, on top of a fixed part of 344, which makes 392 for
  // three points.
  EXPECT_EQ(records[records.size() - 2].size, 344u + 16u * 3u);
  EXPECT_EQ(records.back().type, QeGrRecord::kPopClip);
  EXPECT_EQ(records.back().size, 8u);
}

TEST(EntityDrawSaver, StyledTextPatchesItsSize) {
  QeGiTextStyle style;
  style.fileName = QeString(u"txt");
  style.typeface = QeString(u"Arial");
  style.styleFlags = 0x80 | 0x02;
  for (int version : {25, 31}) {
    QeGrDataSaver saver(version);
    saver.textStyled(QeGePoint3d(1, 2, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), QeString(u"Hello"), -1,
                     false, style);
    const QeBinaryData blob = saver.blob();
    const auto records = entDrawRecords(blob);
    ASSERT_FALSE(records.empty());
    const EntDrawRecord& r = records.back();
    EXPECT_EQ(r.type, version >= 26 ? QeGrRecord::kUnicodeTextStyled : QeGrRecord::kTextStyled);
    // The record is the last one, so its stored size must end exactly where the blob ends. With
    // several strings of varying length in the record, a wrong size would show here.
    EXPECT_EQ(r.offset + r.size, blob.size());
    // The replay reads the same style back.
    EntDrawLog log;
    // The replay gets the version the blob was saved with, because the two versions store styled
    // text under different record types. Both must arrive at the same textStyled call.
    EXPECT_TRUE(qeGrDataDraw(blob.data(), blob.size(), &log, version));
    ASSERT_EQ(log.calls, std::vector<std::string>{"textStyled"});
  }
}

TEST(EntityDrawSaver, DrawnThroughTheGeometryInterface) {
  QeGrDataSaver saver(31);
  QeGiWorldGeometry& geometry = saver.geometry();
  // Set before the marker, yet the marker is the first record: a line weight waits in the saver's
  // traits until geometry is drawn, whereas a marker goes straight into the blob.
  saver.subEntityTraits().setLineWeight(50);
  saver.subEntityTraits().setSelectionMarker(7);  // written at once
  const QeGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
  geometry.polyline(2, line);
  const std::vector<std::int32_t> types = entDrawTypes(saver.blob());
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(types.front(), QeGrRecord::kSelectionMarker);
  EXPECT_EQ(types.back(), QeGrRecord::kPolyline);
  EXPECT_EQ(saver.traits().lineWeight, 50);

  // R14: geometry under a pushed transform is written transformed, with no
  // transform record.
  QeGrDataSaverR14 old;
  old.geometry().pushModelTransform(QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0)));
  old.geometry().circle(QeGePoint3d(), 1.0, QeGeVector3d(0, 0, 1));
  old.geometry().popModelTransform();
  const QeBinaryData blob = old.blob();
  // Types 29 to 31 are the transform records, so none of them may turn up in this blob.
  for (std::int32_t t : entDrawTypes(blob)) EXPECT_TRUE(t < 29 || t > 31) << t;
  QeGeExtents3d extents;
  ASSERT_TRUE(qeGrDataExtents(blob.data(), blob.size(), extents));
  // The centre moves from 0 to 10 and the radius is 1, so the left edge lies at 9. The extents are
  // read from the blob alone, which shows that the shift is in the stored circle itself.
  EXPECT_DOUBLE_EQ(extents.minPoint().x, 9.0);
}

namespace {

// Turns a plain number into an id. No stub exists at that address, so such an id is good for
// comparing and must not be opened.
QeOpaqueId stubId(std::uintptr_t n) { return QeOpaqueId(reinterpret_cast<QeDbStub*>(n)); }

// Sets its own layer, and reads it back while it draws.
class TraitsReader : public QeGiDrawable {
public:
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    traits->setLayer(stubId(0x90));
    traits->setLineWeight(9);
    return kDrawableNone;
  }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    // Sees the drawable's own layer only if setTraitsImpl has run on the same traits before the
    // drawing starts.
    seenLayer = draw->subEntityTraits().layer();
    return true;
  }
  // Mutable because drawWorldImpl is const and still has to note what it saw.
  mutable QeOpaqueId seenLayer;
};

}  // namespace

// A draw's traits answer what a drawable set through them, also after a
// nested drawable set its own.
TEST(EntityDrawTraits, WhatIsSetReadsBack) {
  QeGiWorldDrawImpl draw;
  QeGiSubEntityTraits& traits = draw.subEntityTraits();
  EXPECT_EQ(traits.mapper(), nullptr);
  // The values set below differ from one trait to the next wherever the type allows, so a getter
  // that answers for the wrong trait is noticed.
  QeGiMapper mapper;
  mapper.projection = 3;
  traits.setColor(5);
  traits.setLayer(stubId(0x10));
  traits.setLineType(stubId(0x20));
  traits.setLineTypeScale(2.5);
  traits.setThickness(1.25);
  traits.setLineWeight(35);
  traits.setPlotStyleName(1, stubId(0x30));
  traits.setMaterial(stubId(0x40));
  traits.setMapper(&mapper);
  traits.setVisualStyle(stubId(0x50));
  traits.setTransparency(0x02000040u);
  traits.setShadowFlags(0x00012345u);
  traits.setSelectionFlags(0x12);
  traits.setSelectionGeom(true);
  traits.setSectionable(true);
  // Cleared after sectionable was set: turning one switch off must leave the other one on.
  traits.setSelectionGeom(false);
  // Runs twice with the same expectations, and the trace text tells which pass failed. The lambda
  // returns nothing, as ASSERT_NE needs, and a failed assert leaves only the lambda, not the test.
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(traits.colorIndex(), 5);
    EXPECT_EQ(traits.layer().stub(), stubId(0x10).stub());
    EXPECT_EQ(traits.lineType().stub(), stubId(0x20).stub());
    EXPECT_EQ(traits.lineTypeScale(), 2.5);
    EXPECT_EQ(traits.thickness(), 1.25);
    EXPECT_EQ(traits.lineWeight(), 35);
    EXPECT_EQ(traits.plotStyleNameType(), 1);
    EXPECT_EQ(traits.plotStyleNameId().stub(), stubId(0x30).stub());
    EXPECT_EQ(traits.material().stub(), stubId(0x40).stub());
    ASSERT_NE(traits.mapper(), nullptr);
    EXPECT_EQ(traits.mapper()->projection, 3);
    EXPECT_EQ(traits.visualStyle().stub(), stubId(0x50).stub());
    EXPECT_EQ(traits.transparency(), 0x02000040u);
    EXPECT_EQ(traits.shadowFlags(), 0x00012345u);
    EXPECT_EQ(traits.selectionFlags(), 0x12);
    EXPECT_FALSE(traits.selectionGeom());
    EXPECT_TRUE(traits.sectionable());
  };
  check("as set");
  TraitsReader nested;
  // The nested drawable sets layer 0x90 and line weight 9 on the way. The second check expects
  // 0x10 and 35 again, so the draw has to put the outer traits back afterwards.
  draw.geometry().draw(&nested);
  EXPECT_EQ(nested.seenLayer.stub(), stubId(0x90).stub());
  check("after a nested drawable");
  traits.setMapper(nullptr);
  EXPECT_EQ(traits.mapper(), nullptr);
}

TEST(EntityDrawReplay, RoundTripAndDamage) {
  QeGrDataSaver saver(31);
  saver.pushModelTransform(QeGeMatrix3d::translation(QeGeVector3d(0, 0, 5)));
  saver.circle(QeGePoint3d(1, 1, 0), 2.0, QeGeVector3d(0, 0, 1));
  saver.polyline({QeGePoint3d(0, 0, 0), QeGePoint3d(3, 0, 0), QeGePoint3d(3, 3, 0)});
  saver.popModelTransform();
  saver.text(QeGePoint3d(4, 4, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 1.0, 1.0, 0.0, QeString(u"T"));
  const QeBinaryData blob = saver.blob();

  // Replaying into a second saver gives the same geometry records.
  QeGrDataSaver again(31);
  EXPECT_TRUE(qeGrDataDraw(blob.data(), blob.size(), &again, 31));
  // Compares types without the trait records, so a difference in traits alone does not count. Push
  // and pop of the transform are not filtered out and must match too.
  EXPECT_EQ(entDrawGeometryTypes(again.blob()), entDrawGeometryTypes(blob));

  EntDrawLog log;
  EXPECT_TRUE(qeGrDataDraw(blob.data(), blob.size(), &log, 31));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"circle", "polyline3", "text"}));
  ASSERT_FALSE(log.points.empty());
  EXPECT_DOUBLE_EQ(log.points.front().z, 5.0);  // under the pushed transform
  EXPECT_DOUBLE_EQ(log.points.back().z, 0.0);   // after the pop

  // A point count beyond its record: the replay stops, nothing is read past
  // the data, and a push left open is popped.
  std::vector<std::uint8_t> bytes(blob.data(), blob.data() + blob.size());
  const auto records = entDrawRecords(blob);
  for (const EntDrawRecord& r : records)
    if (r.type == QeGrRecord::kPolyline) bytes[r.offset + 8] = 0x7F;
  EntDrawLog damaged;
  EXPECT_FALSE(qeGrDataDraw(bytes.data(), bytes.size(), &damaged, 31));
  // The circle before the damaged record has already been drawn and stays in the log; the text
  // after it is never reached.
  EXPECT_EQ(damaged.calls, std::vector<std::string>{"circle"});
  EXPECT_FALSE(damaged.hasModelTransform());
  // Sizes beyond the data and short blobs.
  bytes.assign(blob.data(), blob.data() + blob.size());
  // The blob's first four bytes hold its total size, and this raises it above the bytes handed
  // over.
  bytes[0] = 0xFF;
  EXPECT_FALSE(qeGrDataDraw(bytes.data(), bytes.size(), &damaged, 31));
  // Four bytes are less than the 8-byte blob header, so not even the record count can be read.
  EXPECT_FALSE(qeGrDataDraw(bytes.data(), 4, &damaged, 31));
}

TEST(EntityDrawExtents, CurvesTextAndTransforms) {
  struct Case {
    const char* what;
    std::function<void(QeGiWorldGeometry&)> draw;
    QeGePoint3d lo, hi;
  };
  const Case cases[] = {
      {"quarter arc", [](QeGiWorldGeometry& g) {
         g.circularArc(QeGePoint3d(0, 0, 0), 2.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), kPi / 2);
       }, {0, 0, 0}, {2, 2, 0}},
      {"arc across the top", [](QeGiWorldGeometry& g) {
         // Both ends lie at y = 0, at x = 1 and x = -1. The top at y = 1 is found only if the
         // calculator looks at the quarter points inside the sweep as well.
         g.circularArc(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), kPi);
       }, {-1, 0, 0}, {1, 1, 0}},
      {"clockwise arc", [](QeGiWorldGeometry& g) {
         // A negative sweep runs from (1, 0) down to (0, -1); taken as positive it would give a
         // box above the x axis.
         g.circularArc(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), -kPi / 2);
       }, {0, -1, 0}, {1, 0, 0}},
      {"circle about x", [](QeGiWorldGeometry& g) { g.circle(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d(1, 0, 0)); },
       {0, -1, -1}, {0, 1, 1}},
      {"circle through three points", [](QeGiWorldGeometry& g) {
         // All three points have y >= 0, but the full circle is meant, so the box must reach down
         // to y = -1.
         g.circle3p(QeGePoint3d(1, 0, 0), QeGePoint3d(0, 1, 0), QeGePoint3d(-1, 0, 0));
       }, {-1, -1, 0}, {1, 1, 0}},
      {"moved and scaled", [](QeGiWorldGeometry& g) {
         // The scaling acts first, then the translation: (1, 1) becomes (2, 2) and then (12, 2).
         // In the other order the x value would be 22.
         g.pushModelTransform(QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0)) * QeGeMatrix3d::scaling(2.0));
         g.polyline({QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 0)});
         g.popModelTransform();
       }, {10, 0, 0}, {12, 2, 0}},
      {"text cell", [](QeGiWorldGeometry& g) {
         // Two characters at height 2.0 and width factor 0.5 give 2 * 2.0 * 0.5 = 2 across and 2
         // up.
         g.text(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 2.0, 0.5, 0.0, QeString(u"ab"));
       }, {0, 0, 0}, {2, 2, 0}},
  };
  for (const Case& c : cases) {
    // A fresh calculator for each case, so that no box grows out of the one before.
    QeGiFastExtCalc calc;
    c.draw(calc.geometry());
    ASSERT_TRUE(calc.hasExtents()) << c.what;
    const QeGeExtents3d& e = calc.extents();
    EXPECT_NEAR(e.minPoint().x, c.lo.x, 1e-9) << c.what;
    EXPECT_NEAR(e.minPoint().y, c.lo.y, 1e-9) << c.what;
    EXPECT_NEAR(e.minPoint().z, c.lo.z, 1e-9) << c.what;
    EXPECT_NEAR(e.maxPoint().x, c.hi.x, 1e-9) << c.what;
    EXPECT_NEAR(e.maxPoint().y, c.hi.y, 1e-9) << c.what;
    EXPECT_NEAR(e.maxPoint().z, c.hi.z, 1e-9) << c.what;
  }
  QeGiFastExtCalc empty;
  EXPECT_FALSE(empty.hasExtents());
}

TEST(EntityDrawExtents, WorldToModelIsTheCachedInverse) {
  QeGiFastExtCalc calc;
  EXPECT_EQ(calc.getModelToWorldTransform(), QeGeMatrix3d());
  const QeGeMatrix3d m = QeGeMatrix3d::translation(QeGeVector3d(1, 2, 3)) * QeGeMatrix3d::scaling(4.0);
  calc.pushModelTransform(m);
  EXPECT_EQ(calc.getModelToWorldTransform(), m);
  // Asking for the inverse while the matrix is pushed matters for the last check: an inverse kept
  // from here and not renewed by the pop would fail it.
  EXPECT_EQ(calc.getWorldToModelTransform() * m, QeGeMatrix3d());
  calc.popModelTransform();
  calc.popModelTransform();  // one pop too many is ignored
  EXPECT_EQ(calc.getWorldToModelTransform(), QeGeMatrix3d());
}

TEST(EntityDrawHelpers, ArcThroughThreePoints) {
  QeGePoint3d center;
  double radius = 0.0, sweep = 0.0;
  QeGeVector3d normal, start;
  // The points lie at 0, 90 and 180 degrees on the unit circle, in counterclockwise order. That
  // gives a sweep of half a turn and a normal along +z.
  ASSERT_TRUE(qegi::arcThrough(QeGePoint3d(1, 0, 0), QeGePoint3d(0, 1, 0), QeGePoint3d(-1, 0, 0), center, radius,
                               normal, start, sweep));
  EXPECT_NEAR(center.distanceTo(QeGePoint3d(0, 0, 0)), 0.0, 1e-12);
  EXPECT_NEAR(radius, 1.0, 1e-12);
  EXPECT_NEAR(sweep, kPi, 1e-12);
  EXPECT_NEAR(normal.z, 1.0, 1e-12);
  // Collinear points make no circle.
  EXPECT_FALSE(qegi::circleThrough(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1), QeGePoint3d(2, 2, 2), center, radius,
                                   normal));
}
