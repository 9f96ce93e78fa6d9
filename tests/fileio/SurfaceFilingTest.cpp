// Surfaces: isoline counts, the creation data of extruded, revolved, swept
// and lofted surfaces with their embedded entities through DXF and DWG, the
// NURBS surface's newer fields and its record through older files, the
// marker extruded and swept surfaces carry, and the SAT text of 3D
// polylines.

#include "DwgLoadSupport.h"
#include "tests/database/core/CoreTestFilers.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbHelix.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/entities/solids/QeDbPolylineSat.h"
#include "database/entities/solids/QeDbSurface.h"
#include "database/tables/QeDbBlockTableRecord.h"

namespace {

// The recording DXF filer with binary chunks.
class BinaryDxfFiler : public MemoryDxfFiler {
public:
  // The bytes of each binary group, keyed by the index of that group in groups; the group itself
  // holds just the length.
  std::map<std::size_t, std::vector<std::uint8_t>> chunks;
  // The key is taken before add, when groups.size() is still the index the new group will get.
  // With six groups written, the chunk goes under 6 and its group becomes groups[6]; adding first
  // would shift the key by one.
  void wrBinaryChunk(int code, const std::uint8_t* bytes, std::size_t count) override {
    chunks[groups.size()] = std::vector<std::uint8_t>(bytes, bytes + count);
    add(code, std::int64_t(count));
  }
  // Relies on pos standing one past the group being read. A group that was added without a chunk
  // has no entry, and at then throws std::out_of_range.
  QeBinaryData rdBinaryChunk() override {
    const std::vector<std::uint8_t>& bytes = chunks.at(pos - 1);
    return QeBinaryData(bytes.data(), bytes.size());
  }
  // The codes in written order, for tests that check the sequence of groups and not their values.
  std::vector<int> codes() const {
    std::vector<int> out;
    for (const DxfGroup& g : groups) out.push_back(g.code);
    return out;
  }
};

// Sixteen different numbers row by row, so a swapped or lost entry can be seen: sample(1) runs
// from 1 to 16 and has 15 at [3][2]. The last row is not 0 0 0 1, so this is a pattern for storage
// tests and no real placement.
QeGeMatrix3d sample(double base) {
  QeGeMatrix3d m;
  for (int k = 0; k < 16; ++k) m.entry[k / 4][k % 4] = base + k;
  return m;
}

// The normal points along y and not along the usual z axis, so a normal dropped on the way changes
// the text of describe.
QeDbEntityPtr line(const QeGePoint3d& a, const QeGePoint3d& b) {
  QeSmartPtr<QeDbLine> l = QeDbLine::createObject();
  l->setStartPoint(a);
  l->setEndPoint(b);
  l->setNormal(QeGeVector3d(0, 1, 0));
  return QeDbEntityPtr(l.get());
}

// The transform test counts on this centre: moved by 10 along x it must be at (11, 2, 3).
QeDbEntityPtr circle(double radius) {
  QeSmartPtr<QeDbCircle> c = QeDbCircle::createObject();
  c->setCenter(QeGePoint3d(1, 2, 3));
  c->setRadius(radius);
  return QeDbEntityPtr(c.get());
}

// Vertices on a parabola with a bulge at the odd ones: four vertices are (0,0), (1,1), (2,4),
// (3,9) with bulges 0, 0.5, 0, 0.5. The count sets the size of the filed data, which the 310 group
// test uses to get several pieces.
QeDbEntityPtr lwPolyline(int vertices) {
  QeSmartPtr<QeDbPolyline> p = QeDbPolyline::createObject();
  for (int i = 0; i < vertices; ++i)
    p->addVertexAt(static_cast<unsigned>(i), QeGePoint2d(i, i * i), i % 2 ? 0.5 : 0.0, -1.0, -1.0);
  p->setClosed(true);
  return QeDbEntityPtr(p.get());
}

// Serves both as the input of samples and as the yardstick in stateOf, which calls it again and
// compares the data. It must therefore give the same values on each call. Scale 2 and miter 3
// differ from the defaults of 1, so an option that is not read shows.
QeSweepSurfaceOptions sweepOptions() {
  QeSweepSurfaceOptions o;
  o.setDraftAngle(0.1);
  o.setScaleFactor(2.0);
  o.setAlign(2);
  o.setMiterOption(3);
  o.setBank(true);
  o.setTwistRefVector(QeGeVector3d(0, 0, 1));
  o.setSweepEntityTransform(sample(100));
  o.setSolid(true);
  return o;
}

// The groups of an entity's blob: a line keeps its points and normal.
std::string describe(const QeDbEntity* e) {
  // A missing profile or path becomes a word of its own, so an entity that is lost or wrongly
  // created changes the text.
  if (!e) return "none";
  if (const auto* l = dynamic_cast<const QeDbLine*>(e)) {
    const QeGePoint3d s = l->startPoint(), t = l->endPoint();
    const QeGeVector3d n = l->normal();
    return "line " + std::to_string(s.x) + "," + std::to_string(t.y) + "," + std::to_string(n.y);
  }
  if (const auto* c = dynamic_cast<const QeDbCircle*>(e)) return "circle " + std::to_string(c->radius());
  if (const auto* p = dynamic_cast<const QeDbPolyline*>(e)) {
    std::string text = "lwpolyline " + std::to_string(p->vertexCount()) + (p->isClosed() ? " closed" : "");
    // The bulges go into the text but the vertex positions do not; where positions matter, the DWG
    // byte comparison covers them.
    for (unsigned i = 0; i < p->vertexCount(); ++i) text += " " + std::to_string(p->bulgeAt(i));
    return text;
  }
  // Other classes are told apart by name alone, so two splines of different shape read the same
  // here.
  return e->classDescriptor()->className().toUtf8();
}

// Everything a creation-data surface keeps, as text.
std::string stateOf(const QeDbSurface* s) {
  // The two isoline counts come first, "0/12" for the extruded sample. A surface of none of the
  // four classes below gets no more text than this.
  std::string out = std::to_string(s->uIsolineDensity()) + "/" + std::to_string(s->vIsolineDensity());
  // One entry stands for the whole matrix. For sample(base) it is base + 14, so the swept sample
  // shows 17 for its profile and 18 for its path, and exchanging the two changes the text.
  const auto matrix = [&](const QeGeMatrix3d& m) { out += " m" + std::to_string(m.entry[3][2]); };
  if (const auto* e = dynamic_cast<const QeDbExtrudedSurface*>(s)) {
    const QeDbExtrudedSurfaceImpl* d = e->extrudedImpl();
    out += " " + describe(d->profile.get()) + " v" + std::to_string(d->sweepVector.z);
    matrix(d->profileTransform);
    // The options are compared as a whole with a fresh sweepOptions(), so one differing field
    // turns the word into "other options". It does not say which field it was.
    out += d->options.data == sweepOptions().data ? " options" : " other options";
  }
  if (const auto* r = dynamic_cast<const QeDbRevolvedSurface*>(s)) {
    const QeDbRevolvedSurfaceImpl* d = r->revolvedImpl();
    // A letter before each number keeps the values apart, so two exchanged fields cannot cancel
    // out. The sample gives a1.25 s0.5 p3 d1 e4 t0.75 (with six decimals), followed by close and
    // solid.
    out += " " + describe(d->profile.get()) + " a" + std::to_string(d->revolveAngle) + " s" +
           std::to_string(d->startAngle) + " p" + std::to_string(d->axisPoint.x) + " d" +
           std::to_string(d->axisDirection.y) + " e" + std::to_string(d->endDraftDistance) + " t" +
           std::to_string(d->options.twistAngle()) + (d->options.closeToAxis() ? " close" : "") +
           (d->solid ? " solid" : "");
    matrix(d->profileTransform);
  }
  if (const auto* w = dynamic_cast<const QeDbSweptSurface*>(s)) {
    const QeDbSweptSurfaceImpl* d = w->sweptImpl();
    out += " " + describe(d->profile.get()) + " " + describe(d->path.get());
    matrix(d->profileTransform);
    matrix(d->pathTransform);
    out += d->options.data == sweepOptions().data ? " options" : " other options";
  }
  if (const auto* l = dynamic_cast<const QeDbLoftedSurface*>(s)) {
    const QeDbLoftedSurfaceImpl* d = l->loftedImpl();
    // The prefixes x, g and p separate sections, guides and path, so a guide that is read back as
    // a section changes the text even though the entity is the same.
    for (const QeDbEntityPtr& e : d->crossSections) out += " x:" + describe(e.get());
    for (const QeDbEntityPtr& e : d->guides) out += " g:" + describe(e.get());
    out += " p:" + describe(d->path.get());
    matrix(d->transform);
    const QeLoftSurfaceOptions::Data& o = d->options.data;
    // The flags are written as digits without a gap, in the order of this expression. The lofted
    // sample gives "flags10111011": arc length 1, no twist 0, align 1, solid 1, simplify 1, closed
    // 0, ruled 1, virtual guide 1.
    out += " n" + std::to_string(o.normal) + " " + std::to_string(o.startDraftAngle) + " " +
           std::to_string(o.endDraftMagnitude) + " flags" + std::to_string(o.arcLengthParam) +
           std::to_string(o.noTwist) + std::to_string(o.alignDirection) + std::to_string(d->solid) +
           std::to_string(o.simplify) + std::to_string(o.closed) + std::to_string(o.ruled) +
           std::to_string(o.virtualGuide);
  }
  return out;
}

// The tests on this fixture mostly file a surface's own field list through filers in memory that
// have no database. samples supplies the input, fresh an empty surface to read into, and dwgBytes
// the record as bytes for comparison.
class SurfaceFiling : public DwgLoadTest {
protected:
  // One surface of each creation-data class, filled with what each keeps.
  static std::vector<QeDbSurfacePtr> samples() {
    // The order is part of the contract, since tests pick by index: 0 extruded, 1 revolved, 2
    // swept, 3 lofted.
    std::vector<QeDbSurfacePtr> out;
    QeDbExtrudedSurfacePtr e = QeDbExtrudedSurface::createObject();
    // Neither 0 nor 12 is the default count of 6, so a count that is not read back shows in
    // stateOf.
    e->setUIsolineDensity(0);
    e->setVIsolineDensity(12);
    e->extrudedImpl()->profile = line(QeGePoint3d(1, 2, 3), QeGePoint3d(4, 5, 6));
    e->extrudedImpl()->sweepVector = QeGeVector3d(0, 0, 7);
    e->extrudedImpl()->profileTransform = sample(1);
    e->extrudedImpl()->options = sweepOptions();
    out.emplace_back(e.get());

    QeDbRevolvedSurfacePtr r = QeDbRevolvedSurface::createObject();
    QeDbRevolvedSurfaceImpl* rd = r->revolvedImpl();
    rd->profile = circle(2.5);
    rd->revolveAngle = 1.25;
    rd->startAngle = 0.5;
    rd->axisPoint = QeGePoint3d(3, 0, 0);
    rd->axisDirection = QeGeVector3d(0, 1, 0);
    rd->endDraftDistance = 4.0;
    rd->options.setTwistAngle(0.75);
    rd->options.setCloseToAxis(true);
    rd->solid = true;
    rd->profileTransform = sample(2);
    out.emplace_back(r.get());

    QeDbSweptSurfacePtr w = QeDbSweptSurface::createObject();
    w->sweptImpl()->profile = circle(1.5);
    w->sweptImpl()->path = lwPolyline(4);
    w->sweptImpl()->profileTransform = sample(3);
    w->sweptImpl()->pathTransform = sample(4);
    w->sweptImpl()->options = sweepOptions();
    out.emplace_back(w.get());

    QeDbLoftedSurfacePtr l = QeDbLoftedSurface::createObject();
    QeDbLoftedSurfaceImpl* ld = l->loftedImpl();
    // Three circles as sections, one line as guide and no path: the group order test counts the
    // sections and guides, and stateOf must give "p:none".
    for (double radius : {1.0, 2.0, 3.0}) ld->crossSections.push_back(circle(radius));
    ld->guides.push_back(line(QeGePoint3d(0, 0, 0), QeGePoint3d(0, 0, 9)));
    ld->transform = sample(5);
    ld->options.setNormal(4);
    ld->options.setStartDraftAngle(0.25);
    ld->options.setEndDraftMagnitude(3.5);
    // These three flags are set against their defaults (arc length and ruled start off, no twist
    // starts on), so a flag that is not filed falls back and shows in the text.
    ld->options.setArcLengthParam(true);
    ld->options.setNoTwist(false);
    ld->options.setRuled(true);
    ld->solid = true;
    out.emplace_back(l.get());
    return out;
  }

  // Goes through the class descriptor, so the new surface has the same class as the given one
  // while holding nothing but defaults. What a test finds in it afterwards came from the reader.
  static QeDbSurfacePtr fresh(const QeDbSurface* like) {
    QeRxObjectPtr made = like->classDescriptor()->newInstance();
    return QeDbSurface::cast(made.get());
  }

  // Asked of the object itself, so a pointer to the base class still leads to the fields of the
  // derived one.
  static const QeDbFieldStepList& listOf(const QeDbSurface* s) { return s->ownFieldList(); }

  // The own fields without the modeler data, written at release 8 of the given version. Byte
  // vectors are comparable just for equal versions, as the version can change which fields are
  // written.
  static std::vector<std::uint8_t> dwgBytes(const QeDbSurface* s, int version) {
    QeDbCopyFiler filer(nullptr, QeDbFilerType::kFile);
    filer.setVersion(version, 8);
    qedbFieldsWriteDwg(listOf(s), s, &filer);
    return filer.bytes();
  }
};

TEST_F(SurfaceFiling, IsolineCountsFromDxfGroups) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> groups;  // after the marker
    bool marker;
    int u, v;
  } cases[] = {
      {"none", {}, true, 6, 6},
      {"either order, other groups skipped", {{72, 12}, {99, 5}, {71, 0}}, true, 0, 12},
      {"no marker keeps the counts", {{71, 3}, {72, 4}}, false, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbSurfacePtr s = QeDbSurface::createObject();
    // Pins the default, so that the 6 expected in the rows without counts or marker means that
    // nothing was changed.
    EXPECT_EQ(s->uIsolineDensity(), 6);
    MemoryDxfFiler in;
    // The marker opens the part that belongs to the surface. In the second row 72 sets v to 12, 99
    // is passed over and 71 sets u to 0; in the third row the same kind of groups without the
    // marker leave both counts at 6.
    if (c.marker) in.add(100, QeString(u"AcDbSurface"));
    for (const auto& [code, value] : c.groups) in.add(code, std::int64_t(value));
    qedbFieldsReadDxf(QeDbSurface::fieldList(), s.get(), &in);
    EXPECT_EQ(s->uIsolineDensity(), c.u);
    EXPECT_EQ(s->vIsolineDensity(), c.v);
  }
}

// Each sample makes one trip through DXF and one through DWG at versions 27 and 31, into a new
// surface each time. The state text compares the chosen fields, and the bytes of the second DWG
// write also cover what stateOf leaves out.
TEST_F(SurfaceFiling, CreationDataComesBackFromDxfAndDwg) {
  for (const QeDbSurfacePtr& s : samples()) {
    SCOPED_TRACE(s->classDescriptor()->className().toUtf8());
    const std::string expected = stateOf(s.get());
    BinaryDxfFiler dxf;
    qedbFieldsWriteDxf(listOf(s.get()), s.get(), &dxf);
    QeDbSurfacePtr fromDxf = fresh(s.get());
    // The same filer is read straight after writing: writing appends to groups, while reading goes
    // by the separate position pos.
    ASSERT_TRUE(qedbFieldsReadDxf(listOf(s.get()), fromDxf.get(), &dxf));
    EXPECT_EQ(stateOf(fromDxf.get()), expected);
    for (int version : {27, 31}) {
      const std::vector<std::uint8_t> first = dwgBytes(s.get(), version);
      QeDbCopyFiler in(nullptr, QeDbFilerType::kFile);
      in.setVersion(version, 8);
      // The bytes are put into a filer of the same version as they were written for; the reader
      // decides by the version which fields to expect.
      in.wrBytes(first.data(), static_cast<std::uint32_t>(first.size()));
      in.rewind();
      QeDbSurfacePtr fromDwg = fresh(s.get());
      qedbFieldsReadDwg(listOf(s.get()), fromDwg.get(), &in);
      // Bytes left over would mean that the reader stopped before the end of what the writer put
      // out, even if the compared state looked right.
      EXPECT_EQ(in.bytesRemaining(), 0);
      EXPECT_EQ(stateOf(fromDwg.get()), expected);
      EXPECT_EQ(dwgBytes(fromDwg.get(), version), first);
    }
  }
}

// The groups of an extruded surface in order: the profile under 90 (a
// curve: its bit count under 90 and its bytes under 310), the vector, the
// matrix, then the options from 42 to 11.
TEST_F(SurfaceFiling, ExtrudedAndLoftedGroupOrder) {
  const std::vector<QeDbSurfacePtr> all = samples();
  BinaryDxfFiler dxf;
  qedbFieldsWriteDxf(QeDbExtrudedSurface::fieldList(), all[0].get(), &dxf);
  std::vector<int> codes = dxf.codes();
  // The counts with their marker, the second marker, then the type of the profile and its size in
  // bits, both under 90.
  std::vector<int> expected = {100, 71, 72, 100, 90, 90};
  // The number of 310 groups depends on the size of the profile's data, so as many are taken over
  // from the real codes as stand there. Here at is 6, the index where the first one must be.
  std::size_t at = expected.size();
  while (at < codes.size() && codes[at] == 310) expected.push_back(codes[at++]);
  expected.push_back(10);
  // This form of insert takes the count before the value: sixteen groups of code 40, one for each
  // matrix entry.
  expected.insert(expected.end(), 16, 40);
  for (int c : {42, 43, 44, 45, 48, 49}) expected.push_back(c);
  expected.insert(expected.end(), 16, 46);
  expected.insert(expected.end(), 16, 47);
  for (int c : {290, 70, 71, 292, 293, 294, 295, 296, 11}) expected.push_back(c);
  EXPECT_EQ(codes, expected);
  // The 310 groups were copied from the result, so the comparison above would also hold with none;
  // at beyond 6 proves there was at least one.
  EXPECT_GT(at, 6u);

  // Lofted: no counts, one type group per element, the solid flag as 295.
  BinaryDxfFiler lofted;
  qedbFieldsWriteDxf(QeDbLoftedSurface::fieldList(), all[3].get(), &lofted);
  codes = lofted.codes();
  int sections = 0, guides = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // 18 is the type code of a circle, and the three sections are circles. Sizes also come under
    // 90, but they are multiples of 16 bits and so cannot be mistaken for 18.
    if (codes[i] == 90 && std::get<std::int64_t>(lofted.groups[i].value) == 18) ++sections;
    if (codes[i] == 91) ++guides;
  }
  EXPECT_EQ(sections, 3);
  EXPECT_EQ(guides, 1);
  // Counted from the end, because the number of 310 groups ahead of the options depends on the
  // size of the embedded curves.
  const std::vector<int> tail(codes.end() - 13, codes.end());
  EXPECT_EQ(tail, (std::vector<int>{70, 41, 42, 43, 44, 290, 291, 292, 293, 294, 295, 296, 297}));
}

// A matrix whose sixteen groups are interrupted fails the record with
// eQeBadDxfSequence in all four readers (the revolved one included); so does a
// curve without its size group.
TEST_F(SurfaceFiling, BrokenMatricesAndCurvesAnswer69) {
  // classIndex is a place in samples(). The swept surface has two rows because it holds two
  // matrices, the one under 40 and the other under 41.
  struct Case {
    int classIndex;
    int matrixCode;
  } cases[] = {{0, 40}, {1, 42}, {2, 40}, {2, 41}, {3, 40}};
  const std::vector<QeDbSurfacePtr> all = samples();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matrixCode);
    const QeDbSurface* s = all[static_cast<std::size_t>(c.classIndex)].get();
    BinaryDxfFiler dxf;
    qedbFieldsWriteDxf(listOf(s), s, &dxf);
    // Cut the matrix after its fifth value by a group of another code.
    int seen = 0;
    for (std::size_t i = 0; i < dxf.groups.size(); ++i)
      if (dxf.groups[i].code == c.matrixCode && ++seen == 6) {
        // The sixth group is overwritten and not erased. The run of sixteen is broken after five
        // values, but the later groups keep their indices, and the chunks are looked up by index.
        dxf.groups[i].code = 1;
        dxf.groups[i].value = QeString(u"x");
        break;
      }
    // Makes sure that the cut took place; without it, a wrong code in the table would leave a
    // whole record and blur what the result below means.
    ASSERT_EQ(seen, 6);
    QeDbSurfacePtr back = fresh(s);
    // The record reader reports the broken sequence by throwing. If nothing is thrown, rc stays 0
    // and the check below fails.
    int rc = 0;
    try {
      qedbFieldsReadDxf(listOf(s), back.get(), &dxf);
    } catch (const QeError& e) {
      rc = e.resultCode();
    }
    EXPECT_EQ(rc, eQeBadDxfSequence);
  }
  QeDbEntityPtr holder;
  MemoryDxfFiler noSize;
  // The type group of a circle is followed directly by 310, where the group 90 with the size in
  // bits is expected.
  noSize.add(90, std::int64_t(18));
  noSize.add(310, std::int64_t(0));
  // Makes the type group the current one, which is where the reading function starts; the long
  // polyline further down is read in the same way.
  noSize.nextItem();
  // At this level the error comes back as a result code and is not thrown, and the holder stays
  // null.
  EXPECT_EQ(qedbReadEmbeddedEntityDxf(&noSize, holder, 90), eQeBadDxfSequence);
  EXPECT_FALSE(holder);
}

TEST_F(SurfaceFiling, EmbeddedCurvesAndStoredCopies) {
  // A circle: type 18, a bit count of whole 16-bit words, 0xCC after its
  // fields when they end inside a word.
  QeDbEntityPtr c = circle(2.0);
  EXPECT_EQ(qedbEmbeddedEntityTypeCode(c.get()), 18);
  const std::vector<std::uint8_t> blob = qedbEncodeCurveBlob(c.get(), 18, 31);
  EXPECT_EQ(blob.size() % 2, 0u);
  QeDbCopyFiler out(nullptr, QeDbFilerType::kFile);
  out.setVersion(31, 8);
  qedbWriteEmbeddedEntityDwg(&out, c.get());
  out.rewind();
  EXPECT_EQ(out.rdInt32(), 18);
  // The size is filed in bits, so a blob of 40 bytes is announced as 320. The filer and the blob
  // both use version 31, or the two sizes might differ.
  EXPECT_EQ(out.rdInt32(), static_cast<std::int32_t>(blob.size() * 8));

  // A long polyline goes in 310 groups of 127 bytes and the rest.
  QeDbEntityPtr p = lwPolyline(40);
  BinaryDxfFiler dxf;
  qedbWriteEmbeddedEntityDxf(&dxf, 90, p.get(), 90);
  const std::size_t size = qedbEncodeCurveBlob(p.get(), 77, 31).size();
  // More than 254 bytes means at least three pieces, so the test sees two full ones and a last
  // one. A shorter blob would not show how the splitting goes on.
  ASSERT_GT(size, 254u);
  std::vector<std::size_t> pieces;
  // The map is ordered by group index, so the pieces come in the order in which they were written.
  for (const auto& [index, bytes] : dxf.chunks) pieces.push_back(bytes.size());
  // Division rounded up: 300 bytes give 426 / 127 = 3 pieces.
  ASSERT_EQ(pieces.size(), (size + 126) / 127);
  EXPECT_EQ(pieces.front(), 127u);
  // The last piece takes what is left, 46 bytes out of 300. When the size is a multiple of 127
  // this gives a full 127 and not an empty piece.
  EXPECT_EQ(pieces.back(), size - 127 * (pieces.size() - 1));
  dxf.nextItem();
  QeDbEntityPtr back;
  ASSERT_EQ(qedbReadEmbeddedEntityDxf(&dxf, back, 90), 0);
  EXPECT_EQ(describe(back.get()), describe(p.get()));

  // Flags of a plain lightweight polyline: none of 1, 2, 4, 8.
  QeSmartPtr<QeDbPolyline> plain = QeDbPolyline::createObject();
  plain->addVertexAt(0, QeGePoint2d(0, 0));
  plain->addVertexAt(1, QeGePoint2d(1, 0));
  const std::vector<std::uint8_t> bits = qedbEncodeCurveBlob(plain.get(), 77, 31);
  QeSmartPtr<QeDbDwgFiler> r = qedbProxyDwgService()->openBitReader(bits.data(), bits.size(), 31);
  // The flags are the first value in the polyline's data, so they can be read without going
  // through other fields. The reader must be opened for version 31, for which the bits were
  // encoded.
  EXPECT_EQ(r->rdInt16() & 0xF, 0);
  // The bit streams take a maintenance release packed above the version, as
  // a proxy's data version holds it; curve fields are written at release 8.
  int maintenance = -1, version = 0;
  // The function writes nothing and just asks the filer for its version. The packed value 27 | (8
  // << 16) must come apart into 27 and 8; maintenance starts at -1, so a value that was not filled
  // in would show.
  qedbProxyDwgService()->writeBits(27 | (8 << 16), [&](QeDbDwgFiler* w) { version = w->dwgVersion(&maintenance); });
  EXPECT_EQ(version, 27);
  EXPECT_EQ(maintenance, 8);
  // The bits were encoded for version 31, which does no harm here, as nothing is read from them
  // and just the version is asked.
  QeSmartPtr<QeDbDwgFiler> packed = qedbProxyDwgService()->openBitReader(bits.data(), bits.size(), 29 | (8 << 16));
  EXPECT_EQ(packed->dwgVersion(&maintenance), 29);
  EXPECT_EQ(maintenance, 8);

  // Stored copies: a 2D polyline becomes a lightweight one; a cubic
  // spline-fit one a spline through its six control vertices.
  QeSmartPtr<QeDb2dPolyline> simple = QeDb2dPolyline::createObject();
  for (int i = 0; i < 3; ++i) {
    QeSmartPtr<QeDb2dVertex> v = QeDb2dVertex::createObject();
    v->setPosition(QeGePoint3d(i, 1, 0));
    simple->appendVertex(v.get());
  }
  QeDbEntityPtr stored = qedbCopyForStorage(simple.get());
  ASSERT_TRUE(stored);
  EXPECT_TRUE(dynamic_cast<QeDbPolyline*>(stored.get()));
  EXPECT_EQ(qedbEmbeddedEntityTypeCode(stored.get()), 77);
  std::vector<QeDbEntityPtr> all;
  // Null entries are left out of the result instead of being copied as null: four inputs with two
  // nulls give two copies.
  qedbCopyAllForStorage({nullptr, c.get(), nullptr, simple.get()}, all);
  EXPECT_EQ(all.size(), 2u);

  QeSmartPtr<QeDb2dPolyline> fitted = QeDb2dPolyline::createObject();
  fitted->setFitKind(3);
  for (int i = 0; i < 6; ++i) {
    QeSmartPtr<QeDb2dVertex> v = QeDb2dVertex::createObject();
    v->setPosition(QeGePoint3d(i, i % 2, 0));
    // Flag 16 marks a vertex as a control point of the spline frame. These six vertices become the
    // control points of the stored spline.
    v->vertexImpl()->m_vertexFlags = 16;
    fitted->appendVertex(v.get());
  }
  stored = qedbCopyForStorage(fitted.get());
  auto* spline = dynamic_cast<QeDbSpline*>(stored.get());
  ASSERT_TRUE(spline);
  EXPECT_EQ(spline->degree(), 3);
  EXPECT_EQ(spline->numControlPoints(), 6);
  // Degree 3 with six control points needs 6 + 3 + 1 = 10 knots. The end values are repeated four
  // times, so the curve starts and ends at its outer control points, and the three spans run from
  // 0 to 3.
  EXPECT_EQ(spline->splineImpl()->m_knots, (std::vector<double>{0, 0, 0, 0, 1, 2, 3, 3, 3, 3}));
  EXPECT_FALSE(spline->isClosed());
  EXPECT_EQ(spline->splineImpl()->m_knotTolerance, 1e-9);
  EXPECT_EQ(spline->splineImpl()->m_controlTolerance, 1e-10);
  // The same frame closed keeps its closing span: the spline ends where it
  // starts.
  fitted->setClosedFlag();
  // The assignment lets go of the first copy, to which spline still points, so spline has to be
  // set again before it is used.
  stored = qedbCopyForStorage(fitted.get());
  spline = dynamic_cast<QeDbSpline*>(stored.get());
  ASSERT_TRUE(spline);
  EXPECT_TRUE(spline->isClosed());
  QeGePoint3d start, end;
  ASSERT_EQ(spline->startPointOfCurve(start), 0);
  ASSERT_EQ(spline->endPointOfCurve(end), 0);
  EXPECT_TRUE(start.isEqualTo(end)) << start.x << " " << start.y << " / " << end.x << " " << end.y;
  EXPECT_EQ(spline->splineImpl()->m_knotTolerance, 1e-9);
}

// Type codes as the DWG object types of the classes, and what each code
// makes when read.
TEST_F(SurfaceFiling, EmbeddedTypeCodes) {
  // A null entity has the code 0. In the other rows the code is checked in both directions: from
  // the entity to the number, and from the number to a new entity of the same class.
  struct Case {
    QeDbEntityPtr entity;
    int code;
  } cases[] = {
      {QeDbEntityPtr(), 0},
      {line(QeGePoint3d(), QeGePoint3d(1, 0, 0)), 19},
      {circle(1.0), 18},
      {QeDbEntityPtr(QeDbArc::createObject().get()), 17},
      {QeDbEntityPtr(QeDbSpline::createObject().get()), 36},
      {QeDbEntityPtr(QeDbHelix::createObject().get()), 501},
      {QeDbEntityPtr(QeDbRegion::createObject().get()), 37},
      {QeDbEntityPtr(QeDb3dSolid::createObject().get()), 38},
      {QeDbEntityPtr(QeDbBody::createObject().get()), 39},
      {lwPolyline(2), 77},
      {QeDbEntityPtr(QeDb3dPolyline::createObject().get()), 16},
      {QeDbEntityPtr(QeDbProxyEntity::createObject().get()), 498},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qedbEmbeddedEntityTypeCode(c.entity.get()), c.code);
    // There is nothing to create for 0; that this is refused as invalid input is checked after the
    // loop.
    if (c.code == 0) continue;
    QeDbEntityPtr made = qedbCreateEmbeddedEntity(nullptr, c.code);
    ASSERT_TRUE(made) << c.code;
    EXPECT_EQ(made->classDescriptor(), c.entity->classDescriptor()) << c.code;
  }
  // Two different failures: 0 is an invalid argument, while a number with no class behind it, such
  // as 200, is reported as damage in the file.
  EXPECT_EQ(dwgResultOf([] { qedbCreateEmbeddedEntity(nullptr, 0); }), eQeInvalidInput);
  EXPECT_EQ(dwgResultOf([] { qedbCreateEmbeddedEntity(nullptr, 200); }), eQeDwgFileNeedsRecovery);
  // A proxy object is no entity.
  EXPECT_EQ(dwgResultOf([] { qedbCreateEmbeddedEntity(nullptr, 499); }), eQeNotThatKindOfClass);

  // Numbers from 500 are the classes of the file's own class map.
  struct Loading : QeDbFilerController {
    // Fills in the override that the controller needs. It can answer null, because this test uses
    // nothing but the class map.
    QeDbObjectPtr loadObject(std::int64_t) override { return QeDbObjectPtr(); }
  };
  QeStaticRxObject<Loading> load;
  // The map holds 500 and 502 and leaves 501 and 503 open. So 500 gives a line, 501 still gives a
  // helix, 502 fails because an xrecord is no entity, and 503 counts as file damage. Without a
  // controller there is no map, and 500 fails like 503.
  load.setFileClass(500, QeDbLine::desc());
  load.setFileClass(502, QeDbXrecord::desc());
  EXPECT_EQ(qedbCreateEmbeddedEntity(&load, 500)->classDescriptor(), QeDbLine::desc());
  EXPECT_EQ(qedbCreateEmbeddedEntity(&load, 501)->classDescriptor(), QeDbHelix::desc());
  EXPECT_EQ(dwgResultOf([&] { qedbCreateEmbeddedEntity(&load, 502); }), eQeNotThatKindOfClass);
  EXPECT_EQ(dwgResultOf([&] { qedbCreateEmbeddedEntity(&load, 503); }), eQeDwgFileNeedsRecovery);
  EXPECT_EQ(dwgResultOf([] { qedbCreateEmbeddedEntity(nullptr, 500); }), eQeDwgFileNeedsRecovery);
}

TEST_F(SurfaceFiling, NurbsSurfaceFieldsOfNewerFiles) {
  QeDbNurbSurfacePtr n = QeDbNurbSurface::createObject();
  n->nurbImpl()->flag290 = true;
  n->nurbImpl()->value170 = 3;
  // Vector i is (i, i + 1, i + 2), so a vector read into the wrong place is noticed: vectors[3].z
  // must be 5 and vectors[1] must be (1, 2, 3).
  for (int i = 0; i < 4; ++i) n->nurbImpl()->vectors[i] = QeGeVector3d(i, i + 1, i + 2);
  // The two versions lie on either side of 30, from which on the newer fields are part of the
  // record.
  for (int version : {29, 31}) {
    SCOPED_TRACE(version);
    QeDbCopyFiler in(nullptr, QeDbFilerType::kFile);
    in.setVersion(version, 8);
    const std::vector<std::uint8_t> bytes = dwgBytes(n.get(), version);
    in.wrBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    in.rewind();
    QeDbNurbSurfacePtr back = QeDbNurbSurface::createObject();
    // The 9 is there to be wiped. For version 29 the expected 0 shows both that clearNewerFields
    // resets the value and that the reader then leaves it alone.
    back->nurbImpl()->value170 = 9;
    back->nurbImpl()->clearNewerFields();
    qedbFieldsReadDwg(QeDbNurbSurface::fieldList(), back.get(), &in);
    // Holds for version 29 as well, so the writer leaves out the same fields that the reader does
    // not expect.
    EXPECT_EQ(in.bytesRemaining(), 0);
    EXPECT_EQ(back->nurbImpl()->value170, version >= 30 ? 3 : 0);
    EXPECT_EQ(back->nurbImpl()->flag290, version >= 30);
    EXPECT_EQ(back->nurbImpl()->vectors[3].z, version >= 30 ? 5.0 : 0.0);
  }
  // DXF: the marker, then 290 before 170.
  MemoryDxfFiler dxf;
  dxf.version = 30;
  qedbFieldsWriteDxf(QeDbNurbSurface::fieldList(), n.get(), &dxf);
  std::vector<int> codes;
  for (const DxfGroup& g : dxf.groups) codes.push_back(g.code);
  EXPECT_EQ(codes, (std::vector<int>{100, 71, 72, 100, 290, 170, 10, 11, 12, 13}));
  // Index 3 is the second marker, after the first marker and the counts 71 and 72.
  EXPECT_EQ(std::get<QeString>(dxf.groups[3].value), QeString(u"AcDbNurbSurface"));
  QeDbNurbSurfacePtr back = QeDbNurbSurface::createObject();
  ASSERT_TRUE(qedbFieldsReadDxf(QeDbNurbSurface::fieldList(), back.get(), &dxf));
  EXPECT_EQ(back->nurbImpl()->value170, 3);
  EXPECT_EQ(back->nurbImpl()->vectors[1], QeGeVector3d(1, 2, 3));
}

// Adds a drawing with a model space to the fixture. The tests on it look objects up by id and use
// extension dictionaries and xdata, which a surface without a database could not offer.
class SurfaceInDrawing : public SurfaceFiling {
protected:
  QeDbDatabasePtr db;
  void SetUp() override {
    db = dwgNewDatabase();
    db->initializeNew(1);
  }
  // Puts the entity into the model space, which gives it an object id. Tests keep that id to open
  // whatever object stands in its place after a save or restore.
  template <class T>
  QeSmartPtr<T> add(QeSmartPtr<T> entity) {
    QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), entity.get());
    return entity;
  }
  // Links the items into a result buffer chain in the given order; an empty list gives null. An
  // int becomes a 32-bit value and a string a text. Code 310 ignores its value and holds the bytes
  // 1, 2, 3, 4.
  static QeResBufPtr chain(const std::vector<std::pair<int, std::variant<int, std::string>>>& items) {
    QeResBufPtr head, last;
    for (const auto& [code, value] : items) {
      QeResBufPtr rb;
      // Tested before the kind of value, because an item for 310 carries the int 0 and would
      // otherwise become a number.
      if (code == 310) {
        rb = QeResBuf::newWithRestype(310);
        const std::uint8_t bytes[4] = {1, 2, 3, 4};
        rb->setBinaryChunk(QeBinaryData(bytes, 4));
      } else if (std::holds_alternative<int>(value)) {
        rb = QeResBuf::newInt32(code, std::get<int>(value));
      } else {
        rb = QeResBuf::newString(code, QeString::fromUtf8(std::get<std::string>(value)));
      }
      // last is the tail to which the next item is linked, while head stays on the first item and
      // is what the caller gets.
      if (last) last->setNext(rb.get());
      else head = rb;
      last = rb;
    }
    return head;
  }
};

// A plain surface of an older file whose record says it was a NURBS surface
// comes back as one; a record of another shape leaves it as it is.
TEST_F(SurfaceInDrawing, NurbsSurfaceComesBackFromItsRecord) {
  // typeCount goes into the group 90 behind the decomposed type. The last two rows each change one
  // thing in the well formed record, so each shows that this one check is enough to leave the
  // surface as it is.
  struct Case {
    const char* name;
    int typeCount;
    const char* key;
    bool checksum;
    bool becomesNurbs;
  } cases[] = {
      {"well formed", 1, "AcadNurbSurfaceData", false, true},
      {"with checksum", 1, "AcadNurbSurfaceData", true, true},
      {"count 2", 2, "AcadNurbSurfaceData", false, false},
      {"other key", 1, "SomethingElse", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbSurfacePtr plain = add(QeDbSurface::createObject());
    // Not the default of 6, so finding 9 afterwards proves that the count was carried over to the
    // object that took the place of this one.
    plain->setUIsolineDensity(9);
    // The id is kept, because after the restore the object behind it may be a different one from
    // the object that plain points to.
    const QeDbObjectId id = plain->objectId();
    // The 4 under 90 is the number of bytes that follow under 310, which chain fills with four
    // bytes.
    std::vector<std::pair<int, std::variant<int, std::string>>> items = {
        {102, std::string(c.key)}, {90, 4}, {310, 0}, {102, std::string("AcadModlrDecomposedType")},
        {90, c.typeCount}};
    if (c.checksum) {
      items.push_back({102, std::string("AcadModlrDecomposedChecksum")});
      items.push_back({1, std::string("sum")});
    }
    plain->openExtensionXrecord(QeString(u"ACAD_XREC_ROUNDTRIP"))->setFromRbChain(chain(items).get());
    plain->impl()->restoreRoundTripData(plain.get(), 0, 25);
    // Lets go of the old object; from here on the surface is reached through its id.
    plain = QeDbSurfacePtr();
    QeDbObjectPtr now = id.openObjectOrThrow(QeDb::kForRead);
    auto* nurbs = dynamic_cast<QeDbNurbSurface*>(now.get());
    EXPECT_EQ(nurbs != nullptr, c.becomesNurbs);
    // Checked in all rows: the count has to survive whether or not the object was replaced.
    EXPECT_EQ(static_cast<QeDbSurface*>(now.get())->uIsolineDensity(), 9);
    if (!nurbs) continue;
    EXPECT_EQ(nurbs->nurbImpl()->roundTripData, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(nurbs->nurbImpl()->decomposedType);
    EXPECT_EQ(nurbs->nurbImpl()->checksumFlag, c.checksum);
    // Without the two checksum items the flag is off and the text empty; the record is accepted
    // either way.
    EXPECT_EQ(nurbs->nurbImpl()->checksum, QeString(c.checksum ? u"sum" : u""));
    EXPECT_FALSE(nurbs->nurbImpl()->flag290);
  }
}

// Saving a NURBS surface to an older version leaves a plain surface with the
// record in its place; reading that back gives the NURBS surface again.
TEST_F(SurfaceInDrawing, NurbsSurfaceGoesToOlderFilesAsARecord) {
  QeDbNurbSurfacePtr nurbs = add(QeDbNurbSurface::createObject());
  nurbs->nurbImpl()->roundTripData = {9, 8, 7, 6};
  const QeDbObjectId id = nurbs->objectId();
  nurbs->impl()->saveRoundTripData(nurbs.get(), 0, 25);
  nurbs = QeDbNurbSurfacePtr();
  QeDbObjectPtr plain = id.openObjectOrThrow(QeDb::kForWrite);
  // The descriptors are compared for the exact class. A cast to QeDbSurface would not do, as it
  // also succeeds for a NURBS surface, which derives from it.
  ASSERT_EQ(plain->classDescriptor(), QeDbSurface::desc());
  // The record is an entry in the extension dictionary of the plain surface, under the same name
  // that the test above writes to.
  QeDbObjectPtr entry = QeDbDictionary::cast(plain->extensionDictionaryId().openObjectOrThrow().get())
                            ->getIdAt(QeString(u"ACAD_XREC_ROUNDTRIP"))
                            .openObjectOrThrow();
  QeResBufPtr record = QeDbXrecord::cast(entry.get())->rbChain();
  std::vector<int> codes;
  for (const QeResBuf* rb = record.get(); rb; rb = rb->nextPtr()) codes.push_back(rb->restype());
  // The same shape as the well formed record of the test above. There are no checksum items, as
  // this surface was given no checksum.
  EXPECT_EQ(codes, (std::vector<int>{102, 90, 310, 102, 90}));
  // Lets go of the record before the restore works with the surface that owns it.
  entry = QeDbObjectPtr();
  plain->impl()->restoreRoundTripData(plain.get(), 0, 25);
  plain = QeDbObjectPtr();
  QeDbObjectPtr back = id.openObjectOrThrow();
  ASSERT_TRUE(dynamic_cast<QeDbNurbSurface*>(back.get()));
  EXPECT_EQ(static_cast<QeDbNurbSurface*>(back.get())->nurbImpl()->roundTripData,
            (std::vector<std::uint8_t>{9, 8, 7, 6}));
}

// Follows the marker in the xdata through a save and a load. Saving for 23 or 25 sets it, saving
// for 16 or 27 does not. Loading as 23 takes it away again, while loading as 29 leaves it in
// place.
TEST_F(SurfaceInDrawing, SavedByMarkerOfExtrudedAndSweptSurfaces) {
  struct Case {
    int saveVersion;
    int loadVersion;
    bool markedAfterSave;
    bool markedAfterLoad;
  } cases[] = {{23, 23, true, false}, {25, 29, true, true}, {27, 27, false, false}, {16, 16, false, false}};
  for (const Case& c : cases) {
    for (bool swept : {false, true}) {
      SCOPED_TRACE(std::to_string(c.saveVersion) + (swept ? " swept" : " extruded"));
      // Both branches of the conditional need one type, so each pointer is turned into a pointer
      // to the base class first.
      QeDbSurfacePtr s = swept ? QeDbSurfacePtr(add(QeDbSweptSurface::createObject()).get())
                               : QeDbSurfacePtr(add(QeDbExtrudedSurface::createObject()).get());
      // Looks the xdata up anew on each call, so the same lambda can be used after the save and
      // after the load. No xdata gives an empty loop and false. The text is read just for code
      // 1000, which holds a string.
      const auto marked = [&] {
        QeResBufPtr data = s->xdataFor(QeString(u"ACAD"));
        for (const QeResBuf* rb = data.get(); rb; rb = rb->nextPtr())
          if (rb->restype() == 1000 && rb->getString() == QeString(u"AcDbSavedByObjectVersion")) return true;
        return false;
      };
      s->impl()->saveRoundTripData(s.get(), 0, c.saveVersion);
      EXPECT_EQ(marked(), c.markedAfterSave);
      s->impl()->restoreRoundTripData(s.get(), 0, c.loadVersion);
      EXPECT_EQ(marked(), c.markedAfterLoad);
    }
  }
}

TEST_F(SurfaceFiling, CreationDataFollowsTransforms) {
  const std::vector<QeDbSurfacePtr> all = samples();
  QeGeMatrix3d move;
  // The translation stands in the last column, so this moves points by 10 along x.
  move.entry[0][3] = 10.0;
  auto* e = static_cast<QeDbExtrudedSurface*>(all[0].get());
  // Without a profile and with an identity as placement, the result must be the turn itself. It
  // also shows that a missing profile does not stop the transform and stays missing.
  e->extrudedImpl()->profile = QeDbEntityPtr();
  e->extrudedImpl()->profileTransform = QeGeMatrix3d();
  QeGeMatrix3d turn;  // a quarter turn about x
  turn.entry[1][1] = 0.0;
  turn.entry[1][2] = -1.0;
  turn.entry[2][1] = 1.0;
  turn.entry[2][2] = 0.0;
  EXPECT_EQ(e->transformBy(turn), 0);
  EXPECT_FALSE(e->extrudedImpl()->profile);
  // The turn maps (x, y, z) to (x, -z, y), so the sweep vector (0, 0, 7) becomes (0, -7, 0).
  EXPECT_TRUE(e->extrudedImpl()->sweepVector.isEqualTo(QeGeVector3d(0, -7, 0)));
  EXPECT_TRUE(e->extrudedImpl()->profileTransform.isEqualTo(turn));

  auto* r = static_cast<QeDbRevolvedSurface*>(all[1].get());
  EXPECT_EQ(r->transformBy(move), 0);
  // A point is moved from (3, 0, 0) to (13, 0, 0), while the direction of the axis below must not
  // react to a translation.
  EXPECT_TRUE(r->revolvedImpl()->axisPoint.isEqualTo(QeGePoint3d(13, 0, 0)));
  EXPECT_TRUE(r->revolvedImpl()->axisDirection.isEqualTo(QeGeVector3d(0, 1, 0)));
  EXPECT_TRUE(static_cast<QeDbCircle*>(r->revolvedImpl()->profile.get())->center().isEqualTo(QeGePoint3d(11, 2, 3)));

  auto* l = static_cast<QeDbLoftedSurface*>(all[3].get());
  // A copy and not a reference, since transformBy changes the matrix in place.
  const QeGeMatrix3d before = l->loftedImpl()->transform;
  EXPECT_EQ(l->transformBy(move), 0);
  // The order of the factors is part of what is checked: the new transform goes to the right, and
  // with the values of sample(5) the other order gives a different matrix.
  EXPECT_TRUE(l->loftedImpl()->transform.isEqualTo(before * move));
  for (const QeDbEntityPtr& x : l->loftedImpl()->crossSections)
    EXPECT_DOUBLE_EQ(static_cast<QeDbCircle*>(x.get())->center().x, 11.0);
}

TEST_F(SurfaceFiling, CreationWithAStreamKeepsCopiesAndWithoutOneChangesNothing) {
  QeDbRevolvedSurfacePtr r = QeDbRevolvedSurface::createObject();
  QeDbEntityPtr profile = circle(1.0);
  // An axis of length 1e-12 counts as having no direction and is refused, just as a missing
  // profile is below.
  EXPECT_EQ(dwgResultOf([&] {
              r->createRevolvedSurface(profile.get(), QeGePoint3d(), QeGeVector3d(0, 0, 1e-12), 1.0, 0.0,
                                       QeRevolveSurfaceOptions());
            }),
            eQeInvalidInput);
  EXPECT_EQ(dwgResultOf([&] {
              r->createRevolvedSurface(nullptr, QeGePoint3d(), QeGeVector3d(0, 0, 1), 1.0, 0.0,
                                       QeRevolveSurfaceOptions());
            }),
            eQeInvalidInput);

  QeDbSweptSurfacePtr w = QeDbSweptSurface::createObject();
  QeDbEntityPtr path = line(QeGePoint3d(), QeGePoint3d(0, 0, 5));
  // No modeler can sweep here: the data stays as it was.
  EXPECT_NE(w->createSweptSurface(profile.get(), path.get(), sweepOptions()), 0);
  EXPECT_FALSE(w->sweptImpl()->profile);
  QeMemoryStreamPtr stream = QeMemoryStream::createNew(64);
  const std::string sat = qedbEmptyBodySat();
  stream->writeBytes(sat.data(), sat.size());
  // Writing leaves the position at the end of the stream, so without this step the surface would
  // find nothing to read.
  stream->rewind();
  // Set to something other than the identity, so that the check further down shows that the
  // creation resets it.
  w->sweptImpl()->profileTransform = sample(1);
  EXPECT_EQ(w->createSweptSurface(profile.get(), path.get(), sweepOptions(), stream.get()), 0);
  ASSERT_TRUE(w->sweptImpl()->profile);
  // The surface must hold a copy and not the caller's entity, or later changes to the caller's
  // circle would reach into the surface. The path is compared by content.
  EXPECT_NE(w->sweptImpl()->profile.get(), profile.get());
  EXPECT_EQ(describe(w->sweptImpl()->path.get()), describe(path.get()));
  EXPECT_TRUE(w->sweptImpl()->profileTransform.isEqualTo(QeGeMatrix3d()));
  EXPECT_TRUE(w->sweptImpl()->options.data == sweepOptions().data);
}

TEST_F(SurfaceFiling, OptionDefaultsAndLenientSweepMatrices) {
  const QeSweepSurfaceOptions sweep;
  EXPECT_EQ(sweep.scaleFactor(), 1.0);
  EXPECT_EQ(sweep.miterOption(), 1);
  EXPECT_TRUE(sweep.alignStart());
  EXPECT_TRUE(sweep.sweepEntityTransform().isEqualTo(QeGeMatrix3d()));
  const QeLoftSurfaceOptions loft;
  EXPECT_DOUBLE_EQ(loft.startDraftAngle(), M_PI / 2);
  EXPECT_TRUE(loft.noTwist() && loft.alignDirection() && loft.simplify() && loft.virtualGuide());
  EXPECT_FALSE(loft.closed() || loft.ruled() || loft.arcLengthParam());

  // Eight groups 46 fill two rows; an unknown group is passed over.
  MemoryDxfFiler in;
  for (int k = 0; k < 8; ++k) in.add(46, double(k + 10));
  in.add(99, std::int64_t(1));
  in.add(48, 3.0);
  QeSweepSurfaceOptions read;
  EXPECT_EQ(read.dxfInFields(&in), 0);
  // Values 10 to 17 go to entries 0 to 7 row by row, so [1][3] holds the eighth, 17. The third row
  // got no value and keeps the 1 of the identity. Unlike the record readers above, this one
  // accepts a matrix that is cut short.
  EXPECT_EQ(read.sweepEntityTransform().entry[1][3], 17.0);
  EXPECT_EQ(read.sweepEntityTransform().entry[2][2], 1.0);
  // Comes after the unknown group 99, so it proves that reading went on behind it.
  EXPECT_EQ(read.scaleFactor(), 3.0);
}

// Each surface answers the options it holds; the lofted one takes new ones.
TEST_F(SurfaceFiling, SurfacesAnswerTheirOptions) {
  QeSmartPtr<QeDbLoftedSurface> lofted = QeDbLoftedSurface::createObject();
  QeLoftSurfaceOptions loft;
  loft.setRuled(true);
  loft.setStartDraftAngle(0.5);
  lofted->setLoftOptions(loft);
  EXPECT_TRUE(lofted->loftOptions().ruled());
  EXPECT_EQ(lofted->loftOptions().startDraftAngle(), 0.5);
  // The setter must reach the same data that the filers use, and not a separate copy that would be
  // lost on saving.
  EXPECT_TRUE(lofted->loftedImpl()->options.ruled());

  QeSmartPtr<QeDbRevolvedSurface> revolved = QeDbRevolvedSurface::createObject();
  revolved->revolvedImpl()->options.setTwistAngle(0.25);
  EXPECT_EQ(revolved->revolveOptions().twistAngle(), 0.25);

  QeSmartPtr<QeDbSweptSurface> swept = QeDbSweptSurface::createObject();
  swept->sweptImpl()->options.setScaleFactor(2.0);
  EXPECT_EQ(swept->sweepOptions().scaleFactor(), 2.0);
}

// ---------------------------------------------------------------------------
// SAT text of 3D polylines.

QeSmartPtr<QeDb3dPolyline> polyline3d(const std::vector<QeGePoint3d>& points, int type, bool closed) {
  QeSmartPtr<QeDb3dPolyline> p = QeDb3dPolyline::createObject();
  for (const QeGePoint3d& point : points) {
    QeSmartPtr<QeDb3dPolylineVertex> v = QeDb3dPolylineVertex::createObject();
    v->setPosition(point);
    if (type) v->setVertexType(1);
    p->appendVertex(v.get());
  }
  if (type) {
    // Flag 4 marks the polyline as spline-fit; the smooth type beside it is 5 for quadratic and 6
    // for cubic.
    p->polylineImpl()->m_polylineFlags |= 4;
    p->polylineImpl()->m_smoothType = type == 1 ? 5 : 6;
  }
  p->setClosed(closed);
  return p;
}

// A newline at the end of the text adds no empty line, so back() is the last line with content:
// "a\nb\n" gives two lines. A last line without a newline is kept too.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

TEST_F(SurfaceFiling, PolylineSatText) {
  std::string sat;
  // A closed square: five points, 26 records, four edges.
  const std::vector<QeGePoint3d> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  ASSERT_EQ(qedbSatFrom3dPolyline(polyline3d(square, 0, true).get(), sat), 0);
  std::vector<std::string> text = lines(sat);
  EXPECT_EQ(text[0], "400 26 1 0 ");
  EXPECT_EQ(text[1], "23 Halvergild ACIS Builder 12 ACIS 4.00 NT 24 Thu Sep 27 10:12:43 2007 ");
  // Three header lines come before the records, so record n stands in text[n + 3]: record 4 in
  // text[7], record 8 in text[11].
  EXPECT_EQ(text[7], "-4 point $-1 0.00000000000000000 0.00000000000000000 0.00000000000000000 #");
  EXPECT_EQ(text[11], "-8 straight-curve $-1 0.00000000000000000 0.00000000000000000 0.00000000000000000 "
                      "1.00000000000000000 0.00000000000000000 0.00000000000000000 I I #");
  EXPECT_EQ(text[text.size() - 2], "-25 vertex $-1 $21 $24 #");
  EXPECT_EQ(text.back(), "End-of-ACIS-data #");
  int edges = 0;
  // The blanks on both sides matter: without them the coedge records would be counted as well.
  for (const std::string& l : text) edges += l.find(" edge ") != std::string::npos;
  EXPECT_EQ(edges, 4);

  // Two vertices: one coedge, its own next and previous.
  ASSERT_EQ(qedbSatFrom3dPolyline(polyline3d({{0, 0, 0}, {0, 0, 2}}, 0, false).get(), sat), 0);
  text = lines(sat);
  EXPECT_EQ(text[0], "400 11 1 0 ");
  // With a single edge there is no neighbour, so both links of record 7 lead back to record 7.
  EXPECT_EQ(text[10], "-7 coedge $-1 $7 $7 $-1 $6 forward $3 $-1 #");

  // Spline-fit: knots as value and multiplicity, the counts line.
  std::vector<QeGePoint3d> six;
  for (int i = 0; i < 6; ++i) six.emplace_back(i, i % 2, 0);
  ASSERT_EQ(qedbSatFrom3dPolyline(polyline3d(six, 2, false).get(), sat), 0);
  text = lines(sat);
  EXPECT_EQ(text[11], "-8 intcurve-curve $-1 forward { exactcur nubs 3 open 4 ");
  // Pairs of knot and multiplicity: 0 three times, 1 once, 2 once, 3 three times. That makes 8,
  // which is 6 + 3 - 1, one less at each end than the ten knots of the stored spline above. The 4
  // in the line before is the number of pairs.
  EXPECT_EQ(text[12], "0 3 1 1 2 1 3 3");
  EXPECT_EQ(text[26], "0");
  EXPECT_EQ(text[27], "2 1 2 ");
  ASSERT_EQ(qedbSatFrom3dPolyline(polyline3d({six.begin(), six.begin() + 4}, 1, false).get(), sat), 0);
  text = lines(sat);
  EXPECT_EQ(text[11], "-8 intcurve-curve $-1 forward { exactcur nubs 2 open 3 ");
  // Four points at degree 2 give 4 + 2 - 1 = 5 knots in three pairs.
  EXPECT_EQ(text[12], "0 2 1 1 2 2");
  EXPECT_EQ(text[24], "1 1 ");
  EXPECT_EQ(text[25], "0");

  // Too few points for a wire or a knot vector: refused.
  EXPECT_EQ(qedbSatFrom3dPolyline(polyline3d({{1, 1, 1}}, 0, false).get(), sat), eQeInvalidInput);
  EXPECT_EQ(qedbSatFrom3dPolyline(polyline3d({six.begin(), six.begin() + 3}, 2, false).get(), sat),
            eQeInvalidInput);
}

}  // namespace

// A planar surface takes a region's body, and explodes into one region
// holding its own.
TEST_F(SurfaceFiling, APlanarSurfaceComesFromARegionAndExplodesIntoOne) {
  const std::string sat = "21200 0 1 0\nbody $-1 -1 $-1 $1 $-1 $-1 #\nEnd-of-ACIS-data\n";
  QeMemoryStreamPtr stream = QeMemoryStream::createNew(64);
  stream->writeBytes(sat.data(), sat.size());
  stream->rewind();
  QeDbRegionPtr region = QeDbRegion::createObject();
  ASSERT_EQ(region->modelerImpl()->acquireModeler()->in(stream.get(), nullptr, true), 0);
  const std::vector<std::uint8_t> body = region->acisData();
  // Rules out an empty result, since the two comparisons below would also hold between empty data.
  ASSERT_FALSE(body.empty());

  QeDbPlaneSurfacePtr surface = QeDbPlaneSurface::createObject();
  ASSERT_EQ(surface->createFromRegion(region.get()), 0);
  EXPECT_EQ(surface->acisData(), body);

  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(surface->explode(pieces), 0);
  // Has to be an assertion that ends the test, as the next line reads the first piece.
  ASSERT_EQ(pieces.size(), 1u);
  auto* piece = dynamic_cast<QeDbRegion*>(pieces[0].get());
  ASSERT_TRUE(piece);
  EXPECT_EQ(piece->acisData(), body);
}
