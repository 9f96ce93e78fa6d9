// The hatch: its data and loops, its filing through DWG and DXF of every
// version, the checks of its DXF records, and what older files keep of it
// (block references with its definition, the gradient record, repeated
// loops).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "../BlockReferenceTestSupport.h"
#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/dimensions/QeDbDimAssoc.h"
#include "database/layouts/QeDbEvalWatcherPE.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/hatch/QeDbHatchXDataFiler.h"
#include "database/entities/hatch/QeHatchPatternManager.h"
#include "database/entities/objects/QeDbAcadItems.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeEllipArc2d.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeMatrix2d.h"
#include "geometry/QeGeNurbCurve2d.h"

namespace {

constexpr double kPi = std::numbers::pi;

// An initializer list such as {{0, 0}, {1, 0}} builds the points in the order written; the loop
// tests depend on that order, since which vertex is first and which is last decides whether a
// closing vertex is dropped.
QeGePoint2dArray points(std::initializer_list<QeGePoint2d> list) {
  QeGePoint2dArray out;
  for (const QeGePoint2d& p : list) out.append(p);
  return out;
}

QeGeDoubleArray reals(std::initializer_list<double> list) {
  QeGeDoubleArray out;
  for (double d : list) out.append(d);
  return out;
}

// Each pair is the start and end of one segment, kept in the order and direction given, gaps
// included. The caller owns the edges and hands them over with appendLoop, so a second hatch needs
// a second call.
QeHatchEdges lines(std::initializer_list<std::pair<QeGePoint2d, QeGePoint2d>> list) {
  QeHatchEdges edges;
  for (const auto& [a, b] : list) edges.push_back(std::make_unique<QeGeLineSeg2d>(a, b));
  return edges;
}

// Both forms share the same eight knots and four control points, so they trace the same cubic from
// (0, 0) to (4, 0); they differ just in the fit data. The middle fit point lies on that curve: at
// parameter 0.5 it gives x = (0 + 3 + 9 + 4) / 8 = 2 and y = (0 + 6 + 6 + 0) / 8 = 1.5. The empty
// array means no weights.
std::unique_ptr<QeGeNurbCurve2d> spline(bool withFitData) {
  auto curve = std::make_unique<QeGeNurbCurve2d>();
  const QeGeKnotVector knots(QeGeDoubleArray(reals({0, 0, 0, 0, 1, 1, 1, 1})));
  const QeGePoint2dArray control = points({{0, 0}, {1, 2}, {3, 2}, {4, 0}});
  if (withFitData)
    curve->setWithFitData(3, knots, control, QeGeDoubleArray(), false, points({{0, 0}, {2, 1.5}, {4, 0}}),
                          QeGeVector2d(1, 1), QeGeVector2d(1, -1));
  else
    curve->set(3, knots, control, QeGeDoubleArray(), false);
  return curve;
}

// One edge of every kind, and a spline with fit data.
QeHatchEdges everyEdge() {
  // The order is a contract: tests take index 0 as the line, 4 as the plain spline and 5 as the
  // one with fit data. The edges don't close into a ring (the second ends at (10, 10), the third
  // is an arc around the origin), so they suit a pattern hatch, which takes a loop as given; a
  // solid one refuses a loop with a gap.
  QeHatchEdges edges;
  edges.push_back(std::make_unique<QeGeLineSeg2d>(QeGePoint2d(0, 0), QeGePoint2d(10, 0)));
  // Centre (10, 5) and radius 5 from 3π/2 to π/2 run from (10, 0), where the line ended, to (10,
  // 10).
  edges.push_back(std::make_unique<QeGeCircArc2d>(QeGePoint2d(10, 5), 5.0, 3 * kPi / 2, kPi / 2,
                                                  QeGeVector2d::kXAxis, false));
  edges.push_back(std::make_unique<QeGeCircArc2d>(QeGePoint2d(0, 0), 1.0, kPi / 2, 0.0, QeGeVector2d::kXAxis, true));
  edges.push_back(std::make_unique<QeGeEllipArc2d>(QeGePoint2d(5, 10), QeGeVector2d(1, 0), QeGeVector2d(0, 1), 5.0,
                                                   2.5, 0.0, kPi / 2));
  edges.push_back(spline(false));
  edges.push_back(spline(true));
  return edges;
}

// A DXF filer over groups that keeps a 2D point in one group, as the file
// filers read it back.
class HatchDxfFiler : public BlkDxfFiler {
public:
  // The pair is stored as a 3D point with z = 0, so it stays one entry of the list and text()
  // prints it as three numbers.
  void wrPoint2d(int code, const QeGePoint2d& p, int) override { groups.push_back({code, QeGePoint3d(p.x, p.y, 0)}); }
  void wrVector2d(int code, const QeGeVector2d& v, int) override {
    groups.push_back({code, QeGePoint3d(v.x, v.y, 0)});
  }
};

// One that also says how many bytes are left (three per group).
class SizedDxfFiler : public HatchDxfFiler {
public:
  // With 40 groups and pos at 10 this answers 90. A reader can hold a count from the data against
  // it before making room, which is what the oversized counts in the DXF record test need. The
  // subtraction is unsigned, so pos must not pass the end.
  std::int64_t bytesRemaining() const override { return static_cast<std::int64_t>(3 * (groups.size() - pos)); }
};

// Makes a group comparable as text, for example code 40 with 0.25 gives "40=0.25". Twelve digits
// hide the last-bit noise of a round trip, and a double within 1e-12 of zero prints as 0, which
// also keeps "-0" away. Point coordinates get the twelve digits but not the snap to zero. A value
// of another kind prints as its code alone.
std::string text(const DxfGroup& g) {
  std::ostringstream out;
  out.precision(12);
  out << g.code << "=";
  if (auto* i = std::get_if<std::int64_t>(&g.value)) out << *i;
  if (auto* d = std::get_if<double>(&g.value)) out << (std::fabs(*d) < 1e-12 ? 0.0 : *d);
  if (auto* s = std::get_if<QeString>(&g.value)) out << s->toUtf8();
  if (auto* p = std::get_if<QeGePoint3d>(&g.value)) out << p->x << "," << p->y << "," << p->z;
  return out.str();
}

// A host that finds the built-in patterns.
class PatternHost : public LayoutsHost {
public:
  // Made at the first request and then kept, so later requests get the same manager with whatever
  // it has loaded. It is given this host as its services, so the host must outlive its use.
  QeHatchPatternManagerPtr manager;
  QeHatchPatternManager* hatchPatternManager() override {
    if (!manager) {
      manager = qeNewHatchPatternManager();
      manager->setHostServices(this);
    }
    return manager.get();
  }
};

// The round-trip tests share one method: a hatch is written to a filer in memory, read into a new
// hatch by throughDwg or throughDxf, and both are turned into lists of strings by bagOf, which are
// then compared. A difference therefore shows up as the group that differs, not as a bare false.
class HatchTest : public BlockReferenceTest {
protected:
  // The base comes first because it supplies db. The hatch classes must be registered before a
  // test creates one, and the pattern host is set last so that setPattern can look up names like
  // ANSI31.
  void SetUp() override {
    BlockReferenceTest::SetUp();
    qedbHatchInitClasses();
    db->setAppServices(&patternHost);
  }
  void TearDown() override {
    // The host is a member of this fixture, so the database lets go of it first, while both still
    // exist.
    db->setAppServices(nullptr);
    BlockReferenceTest::TearDown();
  }
  QeStaticRxObject<PatternHost> patternHost;

  // The pointer added to keep holds the hatch open until the fixture ends, so what a hatch does at
  // its close doesn't happen in the middle of a test. Tests about the close create their hatches
  // themselves in a small scope.
  QeDbHatchPtr addHatch() {
    QeDbHatchPtr hatch = QeDbHatch::createObject();
    qedbblock::appendEntity(modelSpace.get(), hatch.get());
    keep.push_back(hatch);
    return hatch;
  }

  // Everything the hatch files, as the bag filer (and the dump) sees it.
  std::vector<std::string> bagOf(const QeDbHatch* hatch, int version = 31) {
    // The bag type makes the hatch file its data for inspection. The version matters as much: with
    // 27 the bag leaves out what that version cannot hold, so a hatch can be compared with a copy
    // that went through an older file.
    HatchDxfFiler bag;
    bag.db = db.get();
    bag.type = QeDbFilerType::kBag;
    bag.version = version;
    hatch->writeDxfFields(&bag);
    std::vector<std::string> out;
    // In DXF, 5 is the object's handle and 330 a pointer to another object, such as the owner. A
    // copy has its own handle, so these would differ between equal hatches. The boundary sources
    // are 330 groups too, hence they are not part of this comparison; the id filer test looks at
    // them.
    for (const DxfGroup& g : bag.groups)
      if (g.code != 5 && g.code != 330) out.push_back(text(g));
    return out;
  }

  // A pattern hatch with every kind of loop and edge, a derived loop,
  // seeds and dashed pattern lines.
  QeDbHatchPtr patternHatch() {
    // The loop order is relied on elsewhere: index 0 is the polyline with bulges, index 1 the six
    // edges. Type 0 is the user-defined pattern, whose lines are made from the angle and the scale
    // rather than looked up by name.
    QeDbHatchPtr hatch = addHatch();
    hatch->setPattern(0, QeString(u"_USER"));
    hatch->setPatternAngle(0.25);
    hatch->setPatternScale(2.0);
    hatch->appendPolylineLoop(QeHatchLoopType::kPolyline | QeHatchLoopType::kExternal,
                              points({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), reals({0, 0.5, 0, -0.25}));
    hatch->appendLoop(QeHatchLoopType::kDerived, everyEdge());
    hatch->appendSeedPoint(QeGePoint2d(1, 1));
    // These fields are written straight into the implementation, to give them values other than
    // the defaults so that a value lost on the way is noticed. The dashed line is added after the
    // angle and the scale are set, since changing those makes the lines of a user pattern anew.
    QeDbHatchImpl* h = hatch->hatchImpl();
    h->m_pixelSize = 0.75;
    h->m_hatchStyle = 1;
    h->m_patternLines.push_back({0.5, QeGePoint2d(1, 2), QeGeVector2d(-0.5, 0.5), {1.0, -0.5, 0.0}});
    h->m_elevation = 3.0;
    h->m_normal = QeGeVector3d(0, 0, -1);
    return hatch;
  }

  QeDbHatchPtr gradientHatch() {
    // One colour is given by index and the other as RGB, so both forms have to survive filing. The
    // shift, tint and angle are set after setGradient so that its own settings cannot replace
    // them.
    QeDbHatchPtr hatch = addHatch();
    hatch->appendPolylineLoop(QeHatchLoopType::kPolyline, points({{0, 0}, {1, 0}, {1, 1}}), QeGeDoubleArray());
    QeCmColor a, b;
    a.setColorIndex(5);
    b.setRgb(255, 255, 0);
    hatch->setGradient(QeString(u"INVHEMISPHERICAL"), {a, b}, {0.0, 1.0});
    hatch->appendSeedPoint(QeGePoint2d(0.5, 0.25));
    QeDbHatchImpl* h = hatch->hatchImpl();
    h->m_gradientShift = 0.25;
    h->m_gradientTint = 0.5;
    h->m_gradientOneColor = false;
    h->m_patternAngle = 0.5;
    return hatch;
  }

  // The copy gets an id and model space as its owner without being appended to the block's
  // entities. That is enough for reading, and the drawing's content stays as the test built it.
  QeDbHatchPtr fresh() {
    QeDbHatchPtr copy = QeDbHatch::createObject();
    db->addObject(copy.get(), modelSpace->objectId());
    keep.push_back(copy);
    return copy;
  }

  // One filer does both directions, so the data is read with the same type and version it was
  // written with. Without the rewind the read would start where the writing stopped.
  QeDbHatchPtr throughDwg(const QeDbHatch* hatch, int version, int type = QeDbFilerType::kFile) {
    BlkDwgFiler filer(db.get(), type, version);
    hatch->writeDwgFields(&filer);
    filer.rewind();
    QeDbHatchPtr copy = fresh();
    copy->readDwgFields(&filer);
    return copy;
  }

  QeDbHatchPtr throughDxf(const QeDbHatch* hatch, int version) {
    // The filer isn't rewound: writing appends to groups, while reading advances pos from the
    // start. Comparing pos with the number of groups at the end catches a reader that stops early,
    // which the result code alone wouldn't show. EXPECT is used because gtest's ASSERT macros need
    // a function that returns void.
    HatchDxfFiler filer;
    filer.db = db.get();
    filer.version = version;
    hatch->writeDxfFields(&filer);
    QeDbHatchPtr copy = fresh();
    EXPECT_EQ(copy->readDxfFields(&filer), 0);
    EXPECT_EQ(filer.pos, filer.groups.size()) << "groups left unread";
    return copy;
  }

  std::vector<QeDbObjectPtr> keep;
};

// A hatch and a dimension association tell their evaluation watcher when
// an object they watch changes, and the hatch when it is itself changed;
// while a drawing is converted its objects are not yet what they will be
// and no watcher hears of them. A new associative hatch links itself to its
// boundary objects at its first close whatever is going on, and one whose
// boundary is gone stops being associative.
TEST_F(HatchTest, WatchersHearOfChangesOnlyOutsideAConversion) {
  // Three kinds of notice are kept apart: events counts the plain events, changed records which
  // hatch was told about which object, and closed records hatches that were themselves modified.
  // addRef and release do nothing because the watcher lives on the stack and must not be deleted
  // by a reference count.
  struct CountingWatcher : QeDbEvalWatcherPE {
    int events = 0;
    std::vector<std::pair<QeDbObjectId, QeDbObjectId>> changed;  // watcher, watched
    std::vector<QeDbObjectId> closed;
    int watchedObjectChanged(QeDbEntity* watcher, const QeDbObject* watched) override {
      changed.emplace_back(watcher->objectId(), watched->objectId());
      return 0;
    }
    void watchedObjectEvent(QeDbObject*, int) override { ++events; }
    void watcherModified(QeDbObject* watcher) override { closed.push_back(watcher->objectId()); }
    void addRef() override {}
    void release() override {}
    void reset() {
      events = 0;
      changed.clear();
      closed.clear();
    }
  } watcher;
  // A null descriptor means nobody has registered the class yet. It is remembered so that the end
  // of the test undoes the registration just when it was made here, and leaves one made elsewhere
  // in place.
  const bool ownWatcherClass = !QeDbEvalWatcherPE::desc();
  if (ownWatcherClass) QeDbEvalWatcherPE::rxInit();
  qedbDimAssocInitClasses();
  QeDbDimAssoc::desc()->addProtocol(QeDbEvalWatcherPE::desc(), &watcher);
  QeDbHatch::desc()->addProtocol(QeDbEvalWatcherPE::desc(), &watcher);

  QeDbDimAssocPtr assoc = QeDbDimAssoc::createObject();
  // The association belongs to no owner here and is released at once; from now on the test needs
  // just its id, which becomes a reactor on the boundary.
  const QeDbObjectId assocId = db->addObject(assoc.get(), QeDbObjectId());
  assoc.release();
  QeDbObjectId boundaryId;
  {
    // The boundary is itself a hatch, so the watcher is attached to its class too. Making it
    // non-associative keeps it out of the list of modified watchers, which must stay empty when
    // the boundary alone is touched. Leaving the scope closes it.
    QeDbHatchPtr boundary = QeDbHatch::createObject();
    boundaryId = qedbblock::appendEntity(modelSpace.get(), boundary.get());
    boundary->setAssociative(false);
    boundary->addPersistentReactor(assocId);
  }
  // A change of the watched boundary tells whoever watches it.
  double scale = 1.0;
  // The scale grows at each call (2, 3, 4 and so on), so every touch is a real change and not a
  // repeated value. The pointer ends with the lambda, which closes the object; the notices are
  // expected after that.
  auto touch = [&](const QeDbObjectId& id) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbHatch*>(object.get())->setPatternScale(scale += 1.0);
  };
  auto reactsTo = [&](const QeDbObjectId& hatch) {
    return boundaryId.openObjectOrThrow(QeDb::kForRead)->hasPersistentReactor(hatch);
  };
  // Both halves count: the flag alone could stay on while the source list had been emptied.
  auto associative = [&](const QeDbObjectId& id) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    const auto* hatch = static_cast<const QeDbHatch*>(object.get());
    return hatch->associative() && !hatch->sourceIdsAt(0).empty();
  };
  // Nothing here adds a reactor to the boundary. The hatch is closed when its pointer goes out of
  // scope at the return, and that first close has to make the link from the source id placed in
  // the loop.
  auto newAssociativeHatch = [&](const QeDbObjectId& source) {
    QeDbHatchPtr hatch = QeDbHatch::createObject();
    qedbblock::appendEntity(modelSpace.get(), hatch.get());
    hatch->appendPolylineLoop(QeHatchLoopType::kPolyline, points({{0, 0}, {1, 0}, {1, 1}}), QeGeDoubleArray());
    hatch->hatchImpl()->m_loops[0].sourceIds.push_back(source);
    return hatch->objectId();
  };

  // Between beginTask and endTask the database counts as being converted. The meter gets its owner
  // before the task starts.
  QeDbConversionMeter& conversion = db->dbImpl()->m_conversionMeter;
  conversion.setOwner(db.get());
  conversion.beginTask();
  const QeDbObjectId during = newAssociativeHatch(boundaryId);
  EXPECT_TRUE(reactsTo(during));
  EXPECT_TRUE(associative(during));
  // Notices from creating the hatch are thrown away, so the zeros below speak of the two touches
  // alone.
  watcher.reset();
  touch(boundaryId);
  touch(during);
  EXPECT_EQ(watcher.events, 0);
  EXPECT_TRUE(watcher.changed.empty());
  EXPECT_TRUE(watcher.closed.empty());
  conversion.endTask();

  // Its first close links a hatch; only later changes reach the watcher.
  const QeDbObjectId after = newAssociativeHatch(boundaryId);
  EXPECT_TRUE(reactsTo(after));
  watcher.reset();
  touch(boundaryId);
  EXPECT_GT(watcher.events, 0);
  // The comparison is of whole vectors, so the order counts as well: the hatch linked first is
  // told first, and each one once. The association doesn't appear in these pairs.
  const std::vector<std::pair<QeDbObjectId, QeDbObjectId>> told = {{during, boundaryId}, {after, boundaryId}};
  EXPECT_EQ(watcher.changed, told);
  EXPECT_TRUE(watcher.closed.empty());
  touch(after);
  EXPECT_EQ(watcher.closed, std::vector<QeDbObjectId>{after});
  // Opening for writing and closing again without a change must not count as a modification.
  watcher.reset();
  { QeDbObjectPtr unchanged = after.openObjectOrThrow(QeDb::kForWrite); }
  EXPECT_TRUE(watcher.closed.empty());

  // A boundary that cannot be opened: no link, no sources.
  QeDbObjectId goneId;
  {
    // An erased object keeps its id, so goneId isn't null but can no longer be opened. This takes
    // the path where the link fails at the close, not the one where there is no source at all.
    QeDbHatchPtr gone = QeDbHatch::createObject();
    goneId = qedbblock::appendEntity(modelSpace.get(), gone.get());
    gone->erase();
  }
  const QeDbObjectId orphan = newAssociativeHatch(goneId);
  {
    QeDbObjectPtr object = orphan.openObjectOrThrow(QeDb::kForRead);
    const auto* hatch = static_cast<const QeDbHatch*>(object.get());
    EXPECT_FALSE(hatch->associative());
    EXPECT_TRUE(hatch->sourceIdsAt(0).empty());
  }

  // The watcher is a local object, so both classes have to drop it before it goes out of scope,
  // and before its own class is unregistered.
  QeDbHatch::desc()->removeProtocol(QeDbEvalWatcherPE::desc());
  QeDbDimAssoc::desc()->removeProtocol(QeDbEvalWatcherPE::desc());
  if (ownWatcherClass) QeDbEvalWatcherPE::rxUninit();
}

// A copy whose ids are not translated yet names the original's boundary:
// its first close links it to nothing and it stays associative with the
// sources it came with.
TEST_F(HatchTest, AnUntranslatedCopyLinksNothingAtItsClose) {
  QeDbObjectId boundaryId;
  {
    QeDbHatchPtr boundary = QeDbHatch::createObject();
    boundaryId = qedbblock::appendEntity(modelSpace.get(), boundary.get());
  }
  QeDbObjectId copyId;
  {
    QeDbHatchPtr copy = QeDbHatch::createObject();
    copyId = qedbblock::appendEntity(modelSpace.get(), copy.get());
    copy->appendPolylineLoop(QeHatchLoopType::kPolyline, points({{0, 0}, {1, 0}, {1, 1}}), QeGeDoubleArray());
    copy->hatchImpl()->m_loops[0].sourceIds.push_back(boundaryId);
    // The flag has to be set before the scope ends, because the close there is the step under
    // test. Without it this would be the case of the previous test: the hatch would put itself on
    // the boundary as a reactor.
    copy->hatchImpl()->setFlags(QeDbObjectFlags::kUntranslatedClone);
  }
  EXPECT_FALSE(boundaryId.openObjectOrThrow(QeDb::kForRead)->hasPersistentReactor(copyId));
  QeDbObjectPtr object = copyId.openObjectOrThrow(QeDb::kForRead);
  const auto* copy = static_cast<const QeDbHatch*>(object.get());
  EXPECT_TRUE(copy->associative());
  EXPECT_EQ(copy->sourceIdsAt(0), std::vector<QeDbObjectId>{boundaryId});
}

TEST_F(HatchTest, NewHatchHasTheDefaults) {
  // The hatch is in no database, so the values come from its construction alone. Other tests build
  // on two of them: type 0, the user-defined pattern, and a scale of 1.
  QeDbHatchPtr hatch = QeDbHatch::createObject();
  EXPECT_TRUE(hatch->associative());
  EXPECT_FALSE(hatch->isSolidFill());
  EXPECT_FALSE(hatch->isGradient());
  EXPECT_EQ(hatch->patternType(), 0);
  EXPECT_EQ(hatch->patternScale(), 1.0);
  EXPECT_TRUE(hatch->normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_EQ(hatch->numLoops(), 0);
  EXPECT_TRUE(hatch->backgroundColor().isNone());
}

TEST_F(HatchTest, SetPatternReadsSuffixesAndTheSolidName) {
  // The suffix picks the style: ",_O" gives 1 and ",_I" gives 2, so "ANSI31,_I" is stored as
  // "ANSI31" with style 2. The name of the solid pattern is recognised in either case and with a
  // leading underscore but is stored as spelled, and type 0 refuses it. After a refusal the name
  // is still empty and the style still 0.
  struct Case {
    int type;
    const char16_t* name;
    int code;
    const char16_t* stored;
    int style;
    bool solid;
  } cases[] = {
      {1, u"solid", 0, u"solid", 0, true},
      {0, u"SOLID", eQeInvalidInput, u"", 0, false},
      {1, u"ANSI31,_O", 0, u"ANSI31", 1, false},
      {1, u"ANSI31,_I", 0, u"ANSI31", 2, false},
      // A suffix in lower case is part of the name: no such pattern.
      {1, u"ANSI31,_i", eQeBadHatchPatternName, u"", 0, false},
      {1, u"_Solid,_I", 0, u"_Solid", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8());
    QeDbHatchPtr hatch = addHatch();
    // blkErrorCode runs the call and answers the code of the error it threw, or 0 when it threw
    // none.
    EXPECT_EQ(blkErrorCode([&] { hatch->setPattern(c.type, QeString(c.name)); }), c.code);
    EXPECT_EQ(hatch->patternName(), QeString(c.stored));
    EXPECT_EQ(hatch->hatchStyle(), c.style);
    EXPECT_EQ(hatch->isSolidFill(), c.solid);
  }
  // A solid hatch has no pattern to scale or space, but the two setters refuse with different
  // codes.
  QeDbHatchPtr solid = addHatch();
  solid->setPattern(1, QeString(u"SOLID"));
  EXPECT_EQ(blkErrorCode([&] { solid->setPatternScale(2.0); }), eQeNotApplicable);
  EXPECT_EQ(blkErrorCode([&] { solid->setPatternSpace(2.0); }), eQeInvalidInput);
  // A user-defined pattern at a scale of zero makes no lines.
  QeDbHatchPtr flat = addHatch();
  // The zero is put into the field directly, so that setPattern alone has to deal with it. The
  // name is stored after the lines could be made, hence it stays empty on failure.
  flat->hatchImpl()->m_patternScale = 0.0;
  EXPECT_EQ(blkErrorCode([&] { flat->setPattern(0, QeString(u"_U")); }), eQeBadHatchPatternName);
  EXPECT_EQ(flat->patternName(), QeString());
}

TEST_F(HatchTest, UserPatternLinesFollowAngleScaleAndOrigin) {
  // setPattern isn't called: a new hatch is already user-defined, and each setter remakes its
  // lines. The offset is the vector (0, 2) turned by the angle: (-2 sin 0.5, 2 cos 0.5), about
  // (-0.96, 1.76). Doubling adds a second line at a right angle to the first, so valid indices are
  // 0 and 1.
  QeDbHatchPtr hatch = addHatch();
  hatch->setPatternAngle(0.5);
  hatch->setPatternScale(2.0);
  hatch->setPatternDouble(true);
  ASSERT_EQ(hatch->numPatternDefinitions(), 2);
  const QeHatchPatternLine& first = hatch->patternDefinitionAt(0);
  EXPECT_NEAR(first.lineAngle, 0.5, 1e-12);
  EXPECT_NEAR(first.patternOffset.x, -2 * std::sin(0.5), 1e-12);
  EXPECT_NEAR(first.patternOffset.y, 2 * std::cos(0.5), 1e-12);
  EXPECT_NEAR(hatch->patternDefinitionAt(1).lineAngle, 0.5 + kPi / 2, 1e-12);
  EXPECT_EQ(blkErrorCode([&] { hatch->patternDefinitionAt(2); }), eQeInvalidIndex);
}

// Turning solid checks every loop first: an open one leaves the hatch as it was.
TEST_F(HatchTest, SetPatternToSolidWithAnOpenLoopChangesNothing) {
  QeDbHatchPtr hatch = addHatch();
  // The path runs (0, 0), (1, 0), (1, 1) and never returns to its start. A pattern hatch accepts
  // that. Style 0 afterwards shows that even the ",_O" suffix takes effect after the loops have
  // passed.
  hatch->appendLoop(0, lines({{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}}));
  EXPECT_EQ(blkErrorCode([&] { hatch->setPattern(1, QeString(u"SOLID,_O")); }), eQeInvalidInput);
  EXPECT_FALSE(hatch->isSolidFill());
  EXPECT_EQ(hatch->hatchStyle(), 0);
  EXPECT_EQ(hatch->patternType(), 0);
}

TEST_F(HatchTest, SolidHatchChainsItsEdgesAPatternHatchKeepsThemAsGiven) {
  // The four sides of a unit square, with the second and third swapped and the last one pointing
  // the wrong way. Each call makes new edges, because appendLoop takes ownership of them.
  auto given = [] {
    return lines({{{0, 0}, {1, 0}}, {{1, 1}, {0, 1}}, {{1, 0}, {1, 1}}, {{0, 0}, {0, 1}}});
  };
  // The cast to a line holds because given() makes nothing but line segments.
  auto chain = [](QeDbHatch* hatch) {
    std::vector<std::string> out;
    for (const QeGeCurve2d* edge : hatch->getEdgeLoopAt(0)) {
      const auto* line = static_cast<const QeGeLineSeg2d*>(edge);
      std::ostringstream s;
      s << line->startPoint().x << "," << line->startPoint().y << "-" << line->endPoint().x << ","
        << line->endPoint().y;
      out.push_back(s.str());
    }
    return out;
  };
  QeDbHatchPtr solid = addHatch();
  solid->setPattern(1, QeString(u"SOLID"));
  solid->appendLoop(0, given());
  // From (1, 0) the chain needs the edge that was given third, then the second from (1, 1). The
  // last was given as (0, 0) to (0, 1) and has to be turned round to lead back to the start.
  EXPECT_EQ(chain(solid.get()), (std::vector<std::string>{"0,0-1,0", "1,0-1,1", "1,1-0,1", "0,1-0,0"}));
  QeDbHatchPtr pattern = addHatch();
  pattern->appendLoop(0, given());
  EXPECT_EQ(chain(pattern.get()), (std::vector<std::string>{"0,0-1,0", "1,1-0,1", "1,0-1,1", "0,0-0,1"}));
  // A gap: the loop is refused and the hatch keeps what it had.
  EXPECT_EQ(blkErrorCode([&] { solid->appendLoop(0, lines({{{0, 0}, {1, 0}}, {{1, 0.1}, {0, 0}}})); }),
            eQeInvalidInput);
  EXPECT_EQ(solid->numLoops(), 1);
  // An edge list can't be added under a type that has the polyline bit, even when the edges are
  // fine.
  EXPECT_EQ(blkErrorCode([&] { solid->appendLoop(QeHatchLoopType::kPolyline, given()); }), eQeNotApplicable);
}

TEST_F(HatchTest, PolylineLoopsDropOnlyARepeatedClosingVertex) {
  // The bulges stay as given: the loop answers all of them.
  struct Case {
    QeGePoint2dArray vertices;
    QeGeDoubleArray bulges;
    unsigned kept;
  } cases[] = {
      {points({{0, 0}, {1, 0}, {1, 1}, {0, 0}}), QeGeDoubleArray(), 3},
      {points({{0, 0}, {1, 0}, {1, 1}, {0, 0}}), reals({0.0, 0.5, -0.25, 0.0}), 3},
      {points({{0, 0}, {1, 0}, {1, 1}}), reals({0.0, 0.5, -0.25}), 3},
      {points({{2, 2}}), reals({0.5}), 0},
      {points({{2, 2}, {2, 2}}), QeGeDoubleArray(), 1},
  };
  for (const Case& c : cases) {
    QeDbHatchPtr hatch = addHatch();
    hatch->appendPolylineLoop(QeHatchLoopType::kPolyline, c.vertices, c.bulges);
    QeGePoint2dArray vertices;
    QeGeDoubleArray bulges;
    hatch->getPolylineLoopAt(0, vertices, bulges);
    EXPECT_EQ(vertices.length(), c.kept);
    // The length is asserted first, since the loop below indexes both arrays. In the second case
    // four bulges come back beside three vertices, so a caller must not take the two lengths to be
    // equal.
    ASSERT_EQ(bulges.length(), c.bulges.length()) << c.kept;
    for (unsigned i = 0; i < bulges.length(); ++i) EXPECT_EQ(bulges[i], c.bulges[i]);
  }
}

TEST_F(HatchTest, LoopIndicesAndFormsAreChecked) {
  QeDbHatchPtr hatch = addHatch();
  const QeGePoint2dArray square = points({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  // With no loops at all, removal answers "not applicable" rather than an invalid index. A
  // polyline without the polyline bit in its type gets the same code, while one without vertices
  // is an invalid index.
  EXPECT_EQ(blkErrorCode([&] { hatch->removeLoopAt(0); }), eQeNotApplicable);
  EXPECT_EQ(blkErrorCode([&] { hatch->appendPolylineLoop(0, square, QeGeDoubleArray()); }), eQeNotApplicable);
  EXPECT_EQ(blkErrorCode([&] { hatch->appendPolylineLoop(2, QeGePoint2dArray(), QeGeDoubleArray()); }),
            eQeInvalidIndex);
  // Insertion accepts an index up to the number of loops, where it appends: with two loops, 2
  // would be accepted and 3 is refused. Reading stops one earlier, so loopTypeAt(2) fails. Type 3
  // is the polyline bit (2) together with bit 1, which tells the two loops apart.
  hatch->insertPolylineLoopAt(0, 2, square, QeGeDoubleArray());
  hatch->insertPolylineLoopAt(1, 3, square, QeGeDoubleArray());
  EXPECT_EQ(blkErrorCode([&] { hatch->insertPolylineLoopAt(3, 2, square, QeGeDoubleArray()); }), eQeInvalidIndex);
  EXPECT_EQ(hatch->loopTypeAt(1), 3);
  EXPECT_EQ(blkErrorCode([&] { hatch->loopTypeAt(2); }), eQeInvalidIndex);
  EXPECT_EQ(blkErrorCode([&] { hatch->getEdgeLoopAt(0); }), eQeNotApplicable);
  // The later loops move down by one, so the loop of type 3 is now at index 0.
  hatch->removeLoopAt(0);
  EXPECT_EQ(hatch->loopTypeAt(0), 3);
}

TEST_F(HatchTest, TransformKeepsOrConvertsPolylineLoops) {
  QeDbHatchPtr hatch = addHatch();
  // The bulge of 0.5 makes the first segment an arc, and that arc decides the outcome: a rotation
  // keeps it circular, so the loop can stay a polyline, while an uneven stretch can't be expressed
  // by a bulge.
  hatch->appendPolylineLoop(2, points({{0, 0}, {2, 0}, {2, 2}}), reals({0.5, 0, 0}));
  ASSERT_EQ(hatch->transformBy(QeGeMatrix3d::rotation(0.3, QeGeVector3d::kZAxis)), 0);
  EXPECT_EQ(hatch->loopTypeAt(0), 2);
  // A stretch is refused by the hatch itself; a copy takes it, its arcs
  // turned elliptical.
  QeGeScale3d stretch(2.0, 1.0, 1.0);
  EXPECT_EQ(hatch->transformBy(QeGeMatrix3d::scaling(stretch)), eQeCannotScaleNonUniformly);
  // The refusal comes before anything is changed, so the loop is still a polyline.
  EXPECT_EQ(hatch->loopTypeAt(0), 2);
  QeDbEntityPtr copy;
  ASSERT_EQ(hatch->getTransformedCopy(QeGeMatrix3d::scaling(stretch), copy), 0);
  const auto* stretched = static_cast<const QeDbHatch*>(copy.get());
  // Type 0 shows that the polyline bit went away with the vertices; a type that still had it would
  // contradict the stored edges. The three edges include the closing one from (2, 2) to (0, 0),
  // which the polyline only implied.
  EXPECT_EQ(stretched->loopTypeAt(0), 0);
  const std::vector<const QeGeCurve2d*> edges = stretched->getEdgeLoopAt(0);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0]->type(), QeGeEntityId::kEllipArc2d);
  EXPECT_EQ(edges[1]->type(), QeGeEntityId::kLineSeg2d);
  // A copy whose plane cannot follow the matrix (a tilted hatch stretched
  // along z) is refused, not handed back where it was.
  QeDbHatchPtr tilted = addHatch();
  tilted->setNormal(QeGeVector3d(0, 1, 1).normal());
  tilted->appendPolylineLoop(2, points({{0, 0}, {2, 0}, {2, 2}}), reals({0, 0, 0}));
  QeDbEntityPtr none;
  EXPECT_EQ(tilted->getTransformedCopy(QeGeMatrix3d::scaling(QeGeScale3d(1.0, 1.0, 3.0)), none),
            eQeCannotScaleNonUniformly);
  // On failure the out pointer stays null, so a caller can't take an untransformed hatch for the
  // result.
  EXPECT_TRUE(none.isNull());
}

// A loop's own transform: a kept polyline stays as it is under any matrix;
// otherwise a bulged one under a stretch becomes lines and elliptical arcs,
// and a straight one stays a polyline and moves.
TEST_F(HatchTest, ALoopKeptAsAPolylineIsLeftAsItIs) {
  // The matrix starts as identity, so setting one entry to 2 doubles x and leaves y alone: (2, 0)
  // becomes (4, 0). This is where the last column of the table comes from.
  QeGeMatrix2d stretch;
  stretch.entry[0][0] = 2.0;
  const struct {
    QeGeDoubleArray bulges;
    bool keep;
    bool polyline;
    QeGePoint2d second;  // the second vertex, or the end of the first edge
  } cases[] = {
      {reals({0.5, 0, 0}), true, true, QeGePoint2d(2, 0)},
      {reals({0.5, 0, 0}), false, false, QeGePoint2d(4, 0)},
      {reals({0, 0, 0}), true, true, QeGePoint2d(2, 0)},
      {reals({0, 0, 0}), false, true, QeGePoint2d(4, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bulges[0]) + (c.keep ? " kept" : ""));
    QeDbHatchPtr hatch = addHatch();
    hatch->appendPolylineLoop(QeHatchLoopType::kPolyline, points({{0, 0}, {2, 0}, {2, 2}}), c.bulges);
    // The transform runs on a copy of the loop and not through the hatch, whose own transformBy
    // would refuse this stretch.
    QeDbHatchImpl::Loop loop = hatch->hatchImpl()->m_loops[0];
    loop.transformBy(stretch, c.keep);
    EXPECT_EQ(loop.isPolyline(), c.polyline);
    if (c.polyline) {
      ASSERT_TRUE(loop.polyline);
      EXPECT_TRUE(loop.polyline->vertices()[1].isEqualTo(c.second));
      continue;
    }
    ASSERT_EQ(loop.edges.size(), 3u);
    EXPECT_EQ(loop.edges[0]->type(), QeGeEntityId::kEllipArc2d);
    QeGePoint2d end;
    ASSERT_TRUE(loop.edges[0]->hasEndPoint(end));
    EXPECT_TRUE(end.isEqualTo(c.second));
  }
}

// Every edge moves with the hatch, a spline edge with and without fit data
// among them.
TEST_F(HatchTest, EveryKindOfEdgeMovesWithTheHatch) {
  // This is a pattern hatch, so the edges keep the order of everyEdge() and the splines are at 4
  // and 5. A quarter turn takes (x, y) to (-y, x) and the shift adds 10 to x: the start (0, 0)
  // ends at (10, 0), and the end (4, 0) goes over (0, 4) to (10, 4).
  QeDbHatchPtr hatch = addHatch();
  hatch->appendLoop(QeHatchLoopType::kDerived, everyEdge());
  ASSERT_EQ(hatch->transformBy(QeGeMatrix3d::rotation(kPi / 2, QeGeVector3d::kZAxis)), 0);
  ASSERT_EQ(hatch->transformBy(QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0))), 0);
  const std::vector<const QeGeCurve2d*> edges = hatch->getEdgeLoopAt(0);
  ASSERT_EQ(edges.size(), 6u);
  for (int i : {4, 5}) {
    const auto* curve = static_cast<const QeGeNurbCurve2d*>(edges[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(curve->evalPoint(curve->startParam()).isEqualTo(QeGePoint2d(10, 0))) << i;
    EXPECT_TRUE(curve->evalPoint(curve->endParam()).isEqualTo(QeGePoint2d(10, 4))) << i;
  }
  EXPECT_TRUE(edges[0]->evalPoint(0.0).isEqualTo(QeGePoint2d(10, 0)));
}

TEST_F(HatchTest, EveryHatchComesBackAlikeThroughDwgAndDxf) {
  const QeDbHatchPtr hatches[] = {patternHatch(), gradientHatch()};
  for (const QeDbHatchPtr& hatch : hatches) {
    // The check that the list isn't empty matters: two empty lists would be equal and the
    // comparisons below would pass without proving anything.
    const std::vector<std::string> whole = bagOf(hatch.get());
    ASSERT_FALSE(whole.empty());
    for (int version : {31, 29}) {
      SCOPED_TRACE(version);
      EXPECT_EQ(bagOf(throughDwg(hatch.get(), version).get()), whole);
      EXPECT_EQ(bagOf(throughDxf(hatch.get(), version).get()), whole);
    }
    // The copy type takes the hatch from object to object rather than to a file, and must lose
    // nothing either.
    EXPECT_EQ(bagOf(throughDwg(hatch.get(), 31, QeDbFilerType::kCopy).get()), whole);
  }
  // Older versions lose the fit data of splines (before 2010) and the
  // gradient (before 2004), nothing else.
  QeDbHatchPtr pattern = hatches[0];
  for (int version : {27, 25, 23}) {
    SCOPED_TRACE(version);
    QeDbHatchPtr back = throughDwg(pattern.get(), version);
    // Index 1 is the loop of edges and 5 the spline that was given fit data; it must still be a
    // spline, just without that data.
    const std::vector<const QeGeCurve2d*> edges = back->getEdgeLoopAt(1);
    ASSERT_EQ(edges.size(), 6u);
    EXPECT_FALSE(static_cast<const QeGeNurbCurve2d*>(edges[5])->hasFitData());
    // Both sides are filed as version 27, which leaves out the fit data, so what the older version
    // may lose doesn't appear as a difference and any other loss does.
    EXPECT_EQ(bagOf(back.get(), 27), bagOf(pattern.get(), 27));
    EXPECT_EQ(bagOf(throughDxf(pattern.get(), version).get(), 27), bagOf(pattern.get(), 27));
  }
  EXPECT_FALSE(throughDwg(hatches[1].get(), 23)->isGradient());
  EXPECT_TRUE(throughDwg(hatches[1].get(), 25)->isGradient());
}

TEST_F(HatchTest, OnlyTheSourcesTravelThroughIdFilers) {
  // An id filer carries no loops, so the hatch that reads must already have them. patternHatch()
  // builds the same two loops each time, which lets the source lists find their places: none for
  // loop 0, one id for loop 1.
  QeDbHatchPtr hatch = patternHatch();
  QeDbBlockReferencePtr boundary = addReference(QeDbObjectId());
  hatch->setSourceIdsAt(1, {boundary->objectId()});
  BlkDwgFiler filer(db.get(), 7, 31);
  hatch->writeDwgFields(&filer);
  QeDbHatchPtr other = patternHatch();
  filer.rewind();
  other->readDwgFields(&filer);
  EXPECT_EQ(other->sourceIdsAt(0), std::vector<QeDbObjectId>());
  EXPECT_EQ(other->sourceIdsAt(1), std::vector<QeDbObjectId>{boundary->objectId()});
}

TEST_F(HatchTest, DxfRecordsCheckGroupCodesAndBoundCounts) {
  QeDbHatchPtr hatch = patternHatch();
  HatchDxfFiler good;
  good.db = db.get();
  hatch->writeDxfFields(&good);
  // Answers the position of the first group with this code at or after a given position, or -1.
  // Positions found in the good record also hold in each spoiled copy, because the copies start
  // out with the same groups.
  auto first = [&](int code, int from = 0) {
    for (std::size_t i = static_cast<std::size_t>(from); i < good.groups.size(); ++i)
      if (good.groups[i].code == code) return static_cast<int>(i);
    return -1;
  };
  // In DXF, 92 opens a loop with its type and 93 counts its vertices or edges. The first 92
  // belongs to the polyline, so the search goes on behind it to the next 92 and takes the 93 that
  // follows: the edge count of loop 1. Then +1 is the kind of the first edge and +2 its start
  // point.
  const int edges = first(93, first(92, first(92) + 1));
  ASSERT_GT(edges, 0);
  struct Case {
    const char* what;
    std::function<void(std::vector<DxfGroup>&)> spoil;
  } cases[] = {
      {"unknown edge code", [&](std::vector<DxfGroup>& g) { g[static_cast<std::size_t>(edges) + 1].value = std::int64_t(7); }},
      {"edge point under another code", [&](std::vector<DxfGroup>& g) { g[static_cast<std::size_t>(edges) + 2].code = 12; }},
      {"edge count beyond the data", [&](std::vector<DxfGroup>& g) { g[static_cast<std::size_t>(edges)].value = std::int64_t(1000000); }},
      {"negative vertex count", [&](std::vector<DxfGroup>& g) { g[static_cast<std::size_t>(first(93))].value = std::int64_t(-1); }},
      {"pattern line without its dash count", [&](std::vector<DxfGroup>& g) { g[static_cast<std::size_t>(first(79))].code = 78; }},
      {"seed count beyond the data", [&](std::vector<DxfGroup>& g) { g[static_cast<std::size_t>(first(98))].value = std::int64_t(1 << 30); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sized filer is needed for the counts: a million edges or 2^30 seeds can be refused at
    // once by comparing them with the bytes left. The groups are copied anew for each case, so one
    // fault at a time is read.
    SizedDxfFiler bad;
    bad.db = db.get();
    bad.groups = good.groups;
    c.spoil(bad.groups);
    QeDbHatchPtr copy = fresh();
    EXPECT_EQ(blkErrorCode([&] { copy->readDxfFields(&bad); }), eQeInvalidGroupCode);
  }
}

TEST_F(HatchTest, GradientReadWithoutSolidFlagIsMadeSolidAndReported) {
  QeDbHatchPtr hatch = gradientHatch();
  HatchDxfFiler filer;
  filer.db = db.get();
  hatch->writeDxfFields(&filer);
  // Group 76 is the pattern type. Setting it to 0, user-defined, contradicts the gradient data in
  // the same record, and the reader has to settle the conflict in favour of the gradient.
  for (DxfGroup& g : filer.groups)
    if (g.code == 76) g.value = std::int64_t(0);
  BlkAudit audit;
  // The audit is attached after the writing, so what it counts comes from the read. One error
  // found and one fixed means the reader both reported the conflict and repaired it.
  filer.audit = &audit;
  QeDbHatchPtr copy = fresh();
  ASSERT_EQ(copy->readDxfFields(&filer), 0);
  EXPECT_TRUE(copy->isSolidFill());
  EXPECT_EQ(copy->patternType(), 1);
  EXPECT_EQ(audit.errorsFound(), 1);
  EXPECT_EQ(audit.errorsFixed(), 1);
}

// ---------------------------------------------------------------------------
// Release 12 block references

// The extended-data filer of the release 12 round trip: what each value
// becomes in the chain, what reads take back, and what it answers as a filer.
TEST_F(HatchTest, ExtendedDataFilerAppendsAndTakesItemsByTheirCodes) {
  // Shows a chain as "code=value". Strings appear as "?", since the test cares where they stand
  // and not what they say.
  const auto chain = [](const QeResBuf* item) {
    std::vector<std::string> out;
    for (; item; item = item->nextPtr()) {
      std::string value;
      switch (item->restype()) {
        case 1070: value = std::to_string(item->getInt16()); break;
        case 1071: value = std::to_string(item->getInt32()); break;
        case 1040: value = std::to_string(item->getDouble()); break;
        default: value = "?"; break;
      }
      out.push_back(std::to_string(item->restype()) + "=" + value);
    }
    return out;
  };
  // The filer works behind the item it is given: writing appends after "start", and a new filer on
  // the same head begins to read at the item after it.
  QeResBufPtr head = QeResBuf::newString(1000, QeString(u"start"));
  {
    QeRxObjectImpl<HatchXDataFiler> filer(head);
    // A bool and a 16-bit value both become 1070, 32 bits become 1071, and doubles 1040. A point
    // is split into its coordinates, so the 2D and the 3D point give five items of 1040. The
    // string and the 8-bit values leave no item.
    filer.wrBool(true);
    filer.wrInt16(7);
    filer.wrInt32(70000);
    filer.wrDouble(2.5);
    filer.wrString(QeString(u"dropped"));
    filer.wrInt8(3);
    filer.wrUInt8(4);
    filer.wrPoint2d(QeGePoint2d(1, 2));
    filer.wrPoint3d(QeGePoint3d(3, 4, 5));
    EXPECT_EQ(filer.current()->restype(), 1040);
    // The filer has no positions: tell answers 0 even after writing, and seek is accepted without
    // effect.
    EXPECT_EQ(filer.tell(), 0);
    filer.seek(16, 0);
  }
  const std::vector<std::string> expected = {"1000=?", "1070=1", "1070=7", "1071=70000", "1040=2.500000",
                                             "1040=1.000000", "1040=2.000000", "1040=3.000000", "1040=4.000000",
                                             "1040=5.000000"};
  EXPECT_EQ(chain(head.get()), expected);
  {
    QeRxObjectImpl<HatchXDataFiler> filer(head);
    EXPECT_TRUE(filer.rdBool());
    EXPECT_EQ(filer.rdInt16(), 7);
    EXPECT_EQ(filer.rdInt32(), 70000);
    EXPECT_EQ(filer.rdDouble(), 2.5);
    // What was dropped in writing reads back as an empty string and a zero and takes no item from
    // the chain. If either read used up an item, the point after them wouldn't come out as (1, 2).
    EXPECT_EQ(filer.rdString(), QeString());
    EXPECT_EQ(filer.rdInt8(), 0);
    EXPECT_EQ(filer.rdPoint2d(), QeGePoint2d(1, 2));
    EXPECT_EQ(filer.rdPoint3d(), QeGePoint3d(3, 4, 5));
    // The chain is used up here, and a read past its end is an error, not a zero.
    EXPECT_EQ(blkErrorCode([&] { filer.rdDouble(); }), eQeInvalidResBuf);
  }
  // Reads that find another code than they need, and the 16 bits of a 1071.
  const struct {
    const char* what;
    QeResBufPtr item;
    std::function<void(HatchXDataFiler&)> read;
    int code;
  } reads[] = {
      {"16 bits of 65537", QeResBuf::newInt32(1071, 65537),
       [](HatchXDataFiler& f) { EXPECT_EQ(f.rdInt16(), 1); }, 0},
      {"a double from a 1070", QeResBuf::newInt16(1070, 2), [](HatchXDataFiler& f) { f.rdDouble(); },
       eQeInvalidResBuf},
      {"a 32-bit value from a 1070", QeResBuf::newInt16(1070, 2), [](HatchXDataFiler& f) { f.rdInt32(); },
       eQeInvalidResBuf},
      {"16 bits from a 1040", QeResBuf::newDouble(1040, 2), [](HatchXDataFiler& f) { f.rdInt16(); },
       eQeInvalidResBuf},
      {"an id in no database", QeResBuf::newWithRestype(1005), [](HatchXDataFiler& f) { f.rdSoftPointerId(); },
       eQeNoDatabase},
      {"64 bits", QeResBuf::newInt16(1070, 2), [](HatchXDataFiler& f) { f.rdInt64(); }, eQeNotApplicable},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.what);
    QeResBufPtr start = QeResBuf::newString(1000, QeString(u"start"));
    start->setNext(r.item.get());
    QeRxObjectImpl<HatchXDataFiler> filer(start);
    EXPECT_EQ(blkErrorCode([&] { r.read(filer); }), r.code);
  }

  // A filer of its own class, without a controller: the version and
  // database of one, the kind of a copy.
  QeRxObjectImpl<HatchXDataFiler> filer(head);
  int maintenance = 0;
  EXPECT_EQ(filer.dwgVersion(&maintenance), 31);
  EXPECT_EQ(maintenance, 8);
  EXPECT_EQ(filer.database(), nullptr);
  EXPECT_EQ(filer.controller(), nullptr);
  EXPECT_EQ(filer.filerType(), 1);
  EXPECT_EQ(filer.referenceCount(), 1);
  ASSERT_NE(HatchXDataFiler::desc(), nullptr);
  EXPECT_EQ(filer.classDescriptor(), HatchXDataFiler::desc());
  EXPECT_EQ(filer.classDescriptor()->className(), QeString(u"HatchXDataFiler"));
  EXPECT_EQ(blkErrorCode([&] { filer.assignFrom(&filer); }), eQeNotApplicable);
  EXPECT_EQ(blkErrorCode([&] { filer.wrInt64(1); }), eQeNotApplicable);
  EXPECT_TRUE(qedbIsHatchXDataFiler(&filer));
  // This one is a copy filer as well, so the kind can't tell the two apart; the check has to look
  // at the class.
  BlkDwgFiler other(db.get(), QeDbFilerType::kCopy, 31);
  EXPECT_FALSE(qedbIsHatchXDataFiler(&other));
}

class HatchR12Test : public HatchTest {
protected:
  // The "ACAD" data older files give a hatch's block reference.
  struct Chain {
    // The tail must be declared after the head it is initialised from. Each add links its item
    // behind the tail and returns the chain, so a whole record can be written as one expression;
    // head keeps pointing at the first item, the application name.
    QeResBufPtr head = QeResBuf::newString(1001, QeString(u"ACAD"));
    QeResBufPtr tail = head;
    Chain& add(QeResBufPtr item) {
      tail->setNext(item.get());
      tail = item;
      return *this;
    }
    Chain& s(const char16_t* text) { return add(QeResBuf::newString(1000, QeString(text))); }
    Chain& brace(const char16_t* text) { return add(QeResBuf::newString(1002, QeString(text))); }
    Chain& i16(int v) { return add(QeResBuf::newInt16(1070, static_cast<std::int16_t>(v))); }
    Chain& i32(int v) { return add(QeResBuf::newInt32(1071, v)); }
    Chain& d(double v) { return add(QeResBuf::newDouble(1040, v)); }
    Chain& handle(const char16_t* text) { return add(QeResBuf::newString(1005, QeString(text))); }
    Chain& point(int code, double x, double y, double z) {
      QeResBufPtr item = QeResBuf::newWithRestype(code);
      item->setPoint3d(QeGePoint3d(x, y, z));
      return add(item);
    }
  };

  // A pattern hatch: a square of lines, an arc and an ellipse loop, a
  // polyline loop with bulges; its boundary named by handle.
  Chain patternChain(const char16_t* boundary, bool cutShort = false) {
    // The values follow each other without names, so their order is the format and moving one
    // shifts the meaning of those after it. The i32(2) that ends the third statement is the number
    // of loops; the line below opens the first loop, with its type 1 and its three edges.
    Chain c;
    c.s(u"HATCH").brace(u"{").i16(19).s(u"ANSI31").d(2.0).d(0.5);
    c.s(u"R14_HATCH_DATA").s(u"35A").point(1011, 1, 0, 0).point(1011, 0, 1, 0).point(1011, 0, 0, 1);
    c.d(0.0).point(1010, 0, 0, 1).s(u"ANSI31,_O").i16(0).i16(1).i32(2);
    c.i32(1).i32(3);
    // One edge per line, led by its kind. 1 is a line by its two end points, 2 an arc by centre,
    // radius and angles, 3 an ellipse by centre, axis, ratio and angles.
    c.i16(1).d(0).d(0).d(4).d(0);
    c.i16(2).d(4).d(2).d(2).d(-kPi / 2).d(kPi / 2).i16(1);
    c.i16(3).d(2).d(2).d(-2).d(0).d(0.5).d(0).d(kPi).i16(1);
    c.i32(1).handle(boundary);
    // The data ends here after one loop although two were announced, and the closing brace is
    // absent as well.
    if (cutShort) return c;
    // The second loop: type 2, a flag for bulges, three vertices, then x, y and bulge for each.
    // The middle one is (1, 0) with bulge 1, the value the test looks for. The zero that follows
    // says the loop has no boundary objects.
    c.i32(2).i16(1).i16(1).i32(3).d(0).d(0).d(0).d(1).d(0).d(1).d(1).d(1).d(0);
    c.i32(0);
    c.i16(0).i16(1);
    // Angle and scale of the pattern, then a single pattern line with two dashes, 1 and -0.5, and
    // after it one seed point at (1, 1).
    c.d(0.5).d(2.0).i16(0).i16(1).d(0.785).d(0).d(0).d(-0.1).d(0.1).i16(2).d(1).d(-0.5);
    c.i32(1).d(1).d(1).d(0);
    c.brace(u"}");
    return c;
  }

  void SetUp() override {
    HatchTest::SetUp();
    // Extended data is kept under a registered application name, so "ACAD" must be in the table
    // before a reference gets its chain. It is added just when it isn't there yet.
    if (regapps->getIdAt(QeString(u"ACAD")).isNull()) addRecord<QeDbRegAppTableRecord>(regapps.get(), u"ACAD");
  }

  QeDbBlockReferencePtr referenceWith(const Chain& chain) {
    // The counter gives each reference a block definition of its own, so rebuilding one hatch
    // can't disturb the block of another reference in the same test.
    const QeString name = QeString::fromUtf8("HATCH_BLOCK_" + std::to_string(++m_blocks));
    QeSmartPtr<QeDbBlockTableRecord> block = addBlock(name.c_str());
    QeDbBlockReferencePtr reference = addReference(block->objectId());
    reference->setExtendedData(chain.head.get());
    return reference;
  }

  QeDbObjectPtr at(const QeDbObjectId& id) {
    QeDbObjectPtr object;
    id.openObject(object, QeDb::kForRead);
    return object;
  }

  // The restore step after a load, given the reference's "ACAD" data.
  static void restoreHatch(QeDbBlockReference* reference) {
    qedbRestoreHatchFromReference(reference, reference->xdataFor(QeString(u"ACAD")).get());
  }

  int m_blocks = 0;
};

// The reference's restore takes the "ACAD" list the runs' restore left, as
// it stands after it, once and for that object alone; a later restore of
// the object that finds no list leaves none behind.
TEST_F(HatchR12Test, TheRunsRestoreHandsItsListOnOnce) {
  Chain chain;
  // The first two values are the run that the restore takes out, and "KEPT" is what it must leave.
  // The list handed on therefore has two items: the application name and "KEPT".
  chain.s(u"RTLwPs").i16(133).s(u"KEPT");
  QeDbBlockReferencePtr reference = referenceWith(chain);
  QeDbBlockReferencePtr other = addReference(QeDbObjectId());
  QeDbEntityImpl* impl = QeDbEntityImpl::getImpl(reference.get());
  impl->restoreAcadRuns(reference.get());
  QeResBufPtr taken;
  // Asking for another object answers false and doesn't use up the list, which is still there for
  // the right object on the next line.
  EXPECT_FALSE(qedbTakeRestoredAcad(other.get(), taken));
  ASSERT_TRUE(qedbTakeRestoredAcad(reference.get(), taken));
  ASSERT_TRUE(taken);
  ASSERT_TRUE(taken->nextPtr());
  EXPECT_EQ(taken->nextPtr()->getString(), QeString(u"KEPT"));
  EXPECT_EQ(taken->nextPtr()->nextPtr(), nullptr);
  EXPECT_FALSE(qedbTakeRestoredAcad(reference.get(), taken));

  // This restore leaves a list waiting that nobody takes. Extended data consisting of the
  // application name alone then removes the "ACAD" data, so the next restore finds nothing and has
  // to clear the waiting list too; otherwise the reference would be given old data.
  impl->restoreAcadRuns(reference.get());
  reference->setExtendedData(QeResBuf::newString(1001, QeString(u"ACAD")).get());
  ASSERT_FALSE(reference->xdataFor(QeString(u"ACAD")));
  impl->restoreAcadRuns(reference.get());
  EXPECT_FALSE(qedbTakeRestoredAcad(reference.get(), taken));
}

TEST_F(HatchR12Test, ReferenceWithHatchDataBecomesTheHatch) {
  QeDbBlockReferencePtr boundary = addReference(QeDbObjectId());
  const QeString handle = boundary->objectId().handle().toString();
  QeDbBlockReferencePtr reference = referenceWith(patternChain(handle.c_str()));
  // The hatch takes over the id of the reference, so the id is noted first, and the reference is
  // released before the object behind it is opened again.
  const QeDbObjectId id = reference->objectId();
  restoreHatch(reference.get());
  reference.release();
  QeDbObjectPtr object = at(id);
  auto* hatch = dynamic_cast<QeDbHatch*>(object.get());
  ASSERT_NE(hatch, nullptr);
  EXPECT_EQ(hatch->patternName(), QeString(u"ANSI31"));
  EXPECT_EQ(hatch->patternType(), 1);
  // The name in the data ends in ",_O", which setPattern would turn into style 1. The record also
  // holds a style of its own, 0, and that one counts; the suffix is still cut from the name.
  EXPECT_EQ(hatch->hatchStyle(), 0);
  EXPECT_DOUBLE_EQ(hatch->patternScale(), 2.0);
  EXPECT_DOUBLE_EQ(hatch->patternAngle(), 0.5);
  EXPECT_TRUE(hatch->associative());
  ASSERT_EQ(hatch->numLoops(), 2);
  EXPECT_EQ(hatch->sourceIdsAt(0), std::vector<QeDbObjectId>{boundary->objectId()});
  const std::vector<const QeGeCurve2d*> edges = hatch->getEdgeLoopAt(0);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[1]->type(), QeGeEntityId::kCircArc2d);
  EXPECT_EQ(edges[2]->type(), QeGeEntityId::kEllipArc2d);
  QeGePoint2dArray vertices;
  QeGeDoubleArray bulges;
  hatch->getPolylineLoopAt(1, vertices, bulges);
  EXPECT_EQ(vertices.length(), 3u);
  EXPECT_DOUBLE_EQ(bulges[1], 1.0);
  ASSERT_EQ(hatch->numPatternDefinitions(), 1);
  EXPECT_EQ(hatch->patternDefinitionAt(0).dashes, (std::vector<double>{1.0, -0.5}));
  ASSERT_EQ(hatch->numSeedPoints(), 1);
  EXPECT_TRUE(hatch->seedPointAt(0).isEqualTo(QeGePoint2d(1, 1)));
}

TEST_F(HatchR12Test, ReferencesThatCannotBeRebuiltStayReferences) {
  QeDbBlockReferencePtr boundary = addReference(QeDbObjectId());
  const QeString handle = boundary->objectId().handle().toString();
  {
    // A group cut short after its first loop.
    QeDbBlockReferencePtr reference = referenceWith(patternChain(handle.c_str(), true));
    restoreHatch(reference.get());
    EXPECT_NE(dynamic_cast<QeDbBlockReference*>(at(reference->objectId()).get()), nullptr);
  }
  {
    // Attributes: extraction keeps them.
    QeDbBlockReferencePtr reference = referenceWith(patternChain(handle.c_str()));
    addAttribute(reference.get(), u"TAG", u"value");
    restoreHatch(reference.get());
    EXPECT_NE(dynamic_cast<QeDbBlockReference*>(at(reference->objectId()).get()), nullptr);
  }
  {
    // A boundary that is gone: the hatch is no longer associative.
    QeDbBlockReferencePtr reference = referenceWith(patternChain(u"FFFFF"));
    const QeDbObjectId id = reference->objectId();
    restoreHatch(reference.get());
    reference.release();
    QeDbObjectPtr object = at(id);
    auto* hatch = dynamic_cast<QeDbHatch*>(object.get());
    ASSERT_NE(hatch, nullptr);
    EXPECT_FALSE(hatch->associative());
    EXPECT_TRUE(hatch->sourceIdsAt(0).empty());
  }
}

// ---------------------------------------------------------------------------
// Round-trip records

// The gradient record of a 2000 file: chunk A (and B for long names).
std::vector<std::uint8_t> gradientChunk(const std::string& name, bool split, std::vector<std::uint8_t>* second) {
  // Numbers are laid down byte by byte, lowest first. The first four bytes are the chunk's size,
  // unknown until the end: they start as zero and are overwritten. For "LINEAR" the fixed part is
  // 48 bytes, the two colours take 32 each and the name 4 + 7, so the size is 123.
  std::vector<std::uint8_t> out;
  auto i32 = [](std::vector<std::uint8_t>& o, std::int32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
  };
  auto f64 = [](std::vector<std::uint8_t>& o, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) o.push_back(static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF));
  };
  auto text = [&](std::vector<std::uint8_t>& o) {
    // The length counts the closing zero byte, so "LINEAR" is written as 7.
    i32(o, static_cast<std::int32_t>(name.size() + 1));
    o.insert(o.end(), name.begin(), name.end());
    o.push_back(0);
  };
  i32(out, 0);
  i32(out, split ? 3 : 2);
  i32(out, 1);
  i32(out, 0);
  // In this order: the angle 0.5, the shift 0.25, zero for not being a one-colour gradient, the
  // tint 0.75 and the number of colours. The test checks each of them after the restore.
  f64(out, 0.5);
  f64(out, 0.25);
  i32(out, 0);
  f64(out, 0.75);
  i32(out, 2);
  const std::uint32_t colors[] = {0xC3000005u, 0xC2FFFF00u};
  for (int c = 0; c < 2; ++c) {
    f64(out, c);
    // The 24 is the size of the colour entry counted from itself: 4 bytes for this number, 4
    // single bytes, 4 for the colour and 12 for the three zeros.
    i32(out, 24);
    out.push_back(1);
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
    i32(out, static_cast<std::int32_t>(colors[c]));
    i32(out, 0);
    i32(out, 0);
    i32(out, 0);
  }
  if (split) {
    second->clear();
    // With split, the name moves to the second chunk and the first one ends after the colours. For
    // the 16 letters of "INVHEMISPHERICAL" the second chunk holds 4 + 4 + 4 + 17 = 29 bytes.
    i32(*second, 0);
    i32(*second, 4);
    text(*second);
    const std::int32_t n = static_cast<std::int32_t>(second->size());
    std::memcpy(second->data(), &n, 4);
    out[0] = 88;
  } else {
    text(out);
    const std::int32_t n = static_cast<std::int32_t>(out.size());
    std::memcpy(out.data(), &n, 4);
  }
  return out;
}

TEST_F(HatchTest, GradientRecordOfOlderFilesIsTakenBackAndDropped) {
  struct Case {
    std::string name;
    bool split;
    bool spoil;
  } cases[] = {{"LINEAR", false, false}, {"INVHEMISPHERICAL", true, false}, {"LINEAR", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbHatchPtr hatch = addHatch();
    // The hatch starts out solid without a gradient, so a gradient seen afterwards can only come
    // from the record.
    hatch->setPattern(1, QeString(u"SOLID"));
    std::vector<std::uint8_t> second;
    std::vector<std::uint8_t> first = gradientChunk(c.name, c.split, &second);
    // Sixty bytes end inside the first colour, while the size at the front still says 123. The
    // restore must notice this and leave the hatch without a gradient.
    if (c.spoil) first.resize(60);
    QeResBufPtr head = QeResBuf::newString(102, QeString(u"Gradient1"));
    QeResBufPtr chunk = QeResBuf::newWithRestype(1004);
    chunk->setBinaryChunk(QeBinaryData(first.data(), first.size()));
    // The record is a list of pairs, a name under code 102 and the bytes under 1004. The second
    // pair exists just for a split name.
    head->setNext(chunk.get());
    if (c.split) {
      QeResBufPtr marker = QeResBuf::newString(102, QeString(u"Gradient4"));
      QeResBufPtr chunkB = QeResBuf::newWithRestype(1004);
      chunkB->setBinaryChunk(QeBinaryData(second.data(), second.size()));
      chunk->setNext(marker.get());
      marker->setNext(chunkB.get());
    }
    hatch->createExtensionDictionary();
    QeDbObjectPtr opened = hatch->extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    QeDbXrecordPtr record = QeDbXrecord::createObject();
    static_cast<QeDbDictionary*>(opened.get())->putByName(QeString(u"ACAD_XREC_ROUNDTRIP"), record.get());
    record->setFromRbChain(head.get());
    // The record and the dictionary are released before the restore, which has to open both itself
    // to read the one and remove the other.
    record.release();
    opened.release();

    hatch->hatchImpl()->restoreRoundTripData(hatch.get(), 0, 23);
    EXPECT_EQ(hatch->isGradient(), !c.spoil);
    if (!c.spoil) {
      EXPECT_EQ(hatch->gradientName(), QeString::fromUtf8(c.name));
      EXPECT_DOUBLE_EQ(hatch->patternAngle(), 0.5);
      EXPECT_DOUBLE_EQ(hatch->gradientShift(), 0.25);
      EXPECT_DOUBLE_EQ(hatch->gradientTint(), 0.75);
      EXPECT_FALSE(hatch->gradientOneColor());
      ASSERT_EQ(hatch->gradientColors().size(), 2u);
      EXPECT_EQ(hatch->gradientColors()[1].color(), 0xC2FFFF00u);
      EXPECT_EQ(hatch->gradientValues()[1], 1.0);
    }
    // Taken or not, the record is gone, and its dictionary with it.
    EXPECT_TRUE(hatch->extensionDictionaryId().isNull());
  }
}

TEST_F(HatchTest, RepeatedLoopsOfOlderSolidHatchesAreMarked) {
  auto square = [](QeDbHatch* hatch, bool reversed) {
    if (reversed)
      hatch->appendPolylineLoop(2, points({{1, 1}, {1, 0}, {0, 0}, {0, 1}}), QeGeDoubleArray());
    else
      hatch->appendPolylineLoop(2, points({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), QeGeDoubleArray());
  };
  for (int version : {23, 25}) {
    QeDbHatchPtr hatch = addHatch();
    hatch->setPattern(1, QeString(u"SOLID"));
    square(hatch.get(), false);
    square(hatch.get(), true);
    hatch->appendPolylineLoop(2, points({{5, 5}, {6, 5}, {6, 6}}), QeGeDoubleArray());
    hatch->hatchImpl()->restoreRoundTripData(hatch.get(), 0, version);
    EXPECT_EQ(hatch->loopTypeAt(0), 2);
    // The first of two equal loops keeps its type and the later one gets the mark; the triangle,
    // which matches neither, stays as it is. From version 25 on a repeated loop is left alone.
    EXPECT_EQ(hatch->loopTypeAt(1), version < 24 ? 2 | QeHatchLoopType::kDuplicate : 2);
    EXPECT_EQ(hatch->loopTypeAt(2), 2);
  }
}

}  // namespace

namespace {

TEST_F(HatchTest, AuditFindsLostSourcesAndDuplicatedVertices) {
  for (bool fixing : {true, false}) {
    SCOPED_TRACE(fixing);
    QeDbHatchPtr hatch = addHatch();
    // The user pattern gives the hatch its lines. Without them the audit would add a finding about
    // the pattern and the list below wouldn't match.
    hatch->setPattern(0, QeString(u"_U"));
    // The first two vertices are equal, a repetition at the start that appending leaves in place,
    // since it just compares the last vertex with the first.
    hatch->appendPolylineLoop(2, points({{0, 0}, {0, 0}, {1, 0}, {1, 1}}), QeGeDoubleArray());
    QeDbBlockReferencePtr boundary = addReference(QeDbObjectId());
    hatch->setSourceIdsAt(0, {boundary->objectId()});
    BlkAudit audit;
    audit.fix = fixing;
    hatch->audit(&audit);
    // The hatch's own findings, after those of the entity base.
    std::vector<std::string> found;
    for (const QeString& v : audit.values)
      if (v.toUtf8().find("Hatch") != std::string::npos || v.toUtf8().find("ssociative") != std::string::npos)
        found.push_back(v.toUtf8());
    std::vector<std::string> expected = {"Associative entity", "Associative flag", "Hatch has invalid"};
    // The finding about the flag belongs to the repair, where the hatch stops being associative,
    // so it is expected only when fixing.
    if (!fixing) expected.erase(expected.begin() + 1);
    ASSERT_EQ(found.size(), expected.size());
    // rfind with position 0 tests for a prefix, so the messages may go on after the expected
    // words.
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].rfind(expected[i], 0), 0u) << found[i];
    EXPECT_EQ(hatch->associative(), !fixing);
    EXPECT_EQ(hatch->sourceIdsAt(0).empty(), fixing);
    QeGePoint2dArray vertices;
    QeGeDoubleArray bulges;
    hatch->getPolylineLoopAt(0, vertices, bulges);
    // The repair removes the repeated vertex, 4 to 3. Without fixing, the vertices, the sources
    // and the flag all stay as they were.
    EXPECT_EQ(vertices.length(), fixing ? 3u : 4u);
  }
}

// A pattern hatch left without its pattern lines is reported whatever the
// kind of its pattern.
TEST_F(HatchTest, AuditErasesAPatternHatchWithoutPatternLines) {
  for (int type : {0, 1, 2}) {
    for (bool fixing : {true, false}) {
      SCOPED_TRACE(testing::Message() << "type " << type << (fixing ? " fixing" : ""));
      QeDbHatchPtr hatch = addHatch();
      hatch->appendPolylineLoop(2, points({{0, 0}, {1, 0}, {1, 1}}), QeGeDoubleArray());
      // The fields are set directly to reach a state that setPattern refuses to make: a pattern
      // hatch with a name and no lines.
      QeDbHatchImpl* h = hatch->hatchImpl();
      h->m_patternType = type;
      h->m_patternName = type == 0 ? QeString(u"_U") : QeString(u"ANSI31");
      h->m_patternLines.clear();
      BlkAudit audit;
      audit.fix = fixing;
      hatch->audit(&audit);
      int reported = 0;
      for (const QeString& v : audit.values) reported += v.toUtf8().rfind("No Hatch pattern", 0) == 0 ? 1 : 0;
      // Exactly one report is wanted, with and without fixing; the count catches a doubled message
      // as well as an absent one.
      EXPECT_EQ(reported, 1);
    }
  }
}

}  // namespace

// A polyline loop of one vertex is that vertex closing on itself: the loop
// keeps no vertex, and a loop of none changes nothing of what a pattern and
// a solid hatch answer to their readers, writers, drawing, area, explode,
// extents and transform.
TEST_F(HatchTest, AOneVertexLoopKeepsNoVertex) {
  QeDbHatchPtr solid = addHatch();
  // The loop is added first and the hatch turned solid afterwards, so the loop also passes the
  // check that setPattern makes for a closed outline.
  solid->appendPolylineLoop(QeHatchLoopType::kPolyline | QeHatchLoopType::kExternal,
                            points({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), QeGeDoubleArray());
  solid->setPattern(1, QeString(u"SOLID"));
  // What each step answers: its code, and whether the copies read back
  // file what the hatch files.
  const auto answers = [&](QeDbHatch* hatch) {
    // Each step adds two numbers, first the result from inside the call and then its error code,
    // so a success that answers true adds 1, 0. A step that throws adds the code alone, which
    // makes the vector shorter and the comparison fail.
    std::vector<int> out;
    const std::vector<std::string> whole = bagOf(hatch);
    out.push_back(blkErrorCode([&] { out.push_back(bagOf(throughDwg(hatch, 31).get()) == whole); }));
    out.push_back(blkErrorCode([&] { out.push_back(bagOf(throughDxf(hatch, 31).get()) == whole); }));
    out.push_back(blkErrorCode([&] { out.push_back(bagOf(throughDxf(hatch, 23).get(), 23) == bagOf(hatch, 23)); }));
    out.push_back(blkErrorCode([&] {
      BlkWorldRecorder draw;
      draw.db = db.get();
      out.push_back(hatch->drawWorld(&draw));
    }));
    double area = 0.0;
    out.push_back(blkErrorCode([&] { out.push_back(hatch->enclosedArea(area)); }));
    std::vector<QeDbEntityPtr> pieces;
    out.push_back(blkErrorCode([&] { out.push_back(hatch->explode(pieces)); }));
    out.push_back(static_cast<int>(pieces.size()));
    QeGeExtents3d box;
    out.push_back(blkErrorCode([&] { out.push_back(hatch->getGeomExtents(box)); }));
    // The transform really moves the hatch, so it comes last. The second run then starts from a
    // moved hatch, which does no harm: the copies are compared with the hatch as it is at that
    // moment.
    out.push_back(blkErrorCode([&] { out.push_back(hatch->transformBy(QeGeMatrix3d::translation(QeGeVector3d(1, 2, 0)))); }));
    return out;
  };
  const QeDbHatchPtr hatches[] = {patternHatch(), solid};
  for (const QeDbHatchPtr& hatch : hatches) {
    SCOPED_TRACE(hatch->isSolidFill() ? "solid" : "pattern");
    const std::vector<int> without = answers(hatch.get());
    // Taken before the append, the number of loops is the index the new loop will have: 2 for the
    // pattern hatch and 1 for the solid one.
    const int index = hatch->numLoops();
    hatch->appendPolylineLoop(QeHatchLoopType::kPolyline, points({{2, 2}}), reals({0.5}));
    QeGePoint2dArray vertices;
    QeGeDoubleArray bulges;
    hatch->getPolylineLoopAt(index, vertices, bulges);
    EXPECT_EQ(vertices.length(), 0u);
    EXPECT_EQ(answers(hatch.get()), without);
    // Asked again because the steps in between include a transform, which must not give the empty
    // loop a vertex.
    hatch->getPolylineLoopAt(index, vertices, bulges);
    EXPECT_EQ(vertices.length(), 0u);
  }
}
