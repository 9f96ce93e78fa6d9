// Dimensions whose dimension line is an arc, rebuilt in a new drawing: a
// table of three-point angular layouts held to the same invariants, the
// angles both angular types measure, two-line blocks, the arc-length
// layouts with their symbol and leader, and the inspection parts of the
// radial types.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DimRecomputeSupport.h"
#include "database/dimensions/recompute/engines/QeAngularRecomputorEngine.h"
#include "database/dimensions/recompute/engines/QeArcLenRecomputorEngine.h"
#include "database/dimensions/recompute/engines/QeRadialRecomputorEngine.h"

namespace {

using namespace dimtest;

const QeGePoint3d kOrigin(0.0, 0.0, 0.0);

QeGePoint3d polar(double radius, double degrees) {
  const double a = degrees * M_PI / 180.0;
  return QeGePoint3d(radius * std::cos(a), radius * std::sin(a), 0.0);
}

// The counter-clockwise angle from u to v, in [0, 2 pi).
double ccw(const QeGeVector3d& u, const QeGeVector3d& v) {
  double a = std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y);
  return a < 0.0 ? a + 2.0 * M_PI : a;
}

// The entities of a block by kind; they stay open while the parts live.
struct Parts {
  std::vector<QeDbObjectPtr> open;
  std::vector<QeDbLine*> lines;
  std::vector<QeDbArc*> arcs;
  std::vector<QeDbSolid*> solids;
  std::vector<QeDbMText*> texts;
  std::vector<QeDbPoint*> points;
};

Parts partsOf(const std::vector<QeDbObjectPtr>& block) {
  Parts p;
  p.open = block;
  for (const QeDbObjectPtr& e : block) {
    if (auto* line = dynamic_cast<QeDbLine*>(e.get())) p.lines.push_back(line);
    if (auto* arc = dynamic_cast<QeDbArc*>(e.get())) p.arcs.push_back(arc);
    if (auto* solid = dynamic_cast<QeDbSolid*>(e.get())) p.solids.push_back(solid);
    if (auto* text = dynamic_cast<QeDbMText*>(e.get())) p.texts.push_back(text);
    if (auto* point = dynamic_cast<QeDbPoint*>(e.get())) p.points.push_back(point);
  }
  return p;
}

// How far an arc keeps from a text's box, along 64 chords.
double arcToText(const QeDbArc* arc, QeDbMText* text) {
  double sweep = arc->endAngle() - arc->startAngle();
  if (sweep <= 0.0) sweep += 2.0 * M_PI;
  const QeGePoint3d c = arc->center();
  double best = 1e300;
  for (int i = 0; i < 64; ++i) {
    const double a = arc->startAngle() + sweep * i / 64.0, b = arc->startAngle() + sweep * (i + 1) / 64.0;
    const QeGePoint3d p = c + polar(arc->radius(), a * 180.0 / M_PI).asVector();
    const QeGePoint3d q = c + polar(arc->radius(), b * 180.0 / M_PI).asVector();
    best = std::min(best, segmentToText(p, q, text));
  }
  return best;
}

class DimRecomputeArcs : public DimRecomputeBlocks {
protected:
  // Legs along +X and +Y from the origin, the arc at radius 5 between them;
  // text aligned with the arc.
  QeDb3PointAngularDimension* threePoint(const QeGePoint3d& arcPoint = polar(5.0, 45.0),
                                         const QeGePoint3d& first = QeGePoint3d(4.0, 0.0, 0.0),
                                         const QeGePoint3d& second = QeGePoint3d(0.0, 4.0, 0.0)) {
    QeDb3PointAngularDimension* d = add(QeDb3PointAngularDimension::createObject());
    d->setDimensionStyle(db->getDIMSTYLE());
    d->setCenterPoint(kOrigin);
    d->setXLine1Point(first);
    d->setXLine2Point(second);
    d->setArcPoint(arcPoint);
    d->setDimtih(false);
    d->setDimtoh(false);
    return d;
  }

  // Line 1 along +X from (1, 0), line 2 along +Y from (0, 1).
  QeDb2LineAngularDimension* twoLine(double length1, double length2, const QeGePoint3d& arcPoint = polar(5.0, 45.0)) {
    QeDb2LineAngularDimension* d = add(QeDb2LineAngularDimension::createObject());
    d->setDimensionStyle(db->getDIMSTYLE());
    d->setXLine1Start(QeGePoint3d(1.0, 0.0, 0.0));
    d->setXLine1End(QeGePoint3d(length1, 0.0, 0.0));
    d->setXLine2Start(QeGePoint3d(0.0, 1.0, 0.0));
    d->setXLine2End(QeGePoint3d(0.0, length2, 0.0));
    d->setArcPoint(arcPoint);
    d->setDimtih(false);
    d->setDimtoh(false);
    return d;
  }

  // A measured arc of radius 5 about the origin.
  QeDbArcDimension* arcLength(double fromDegrees, double toDegrees, const QeGePoint3d& arcPoint) {
    QeDbArcDimension* d = add(QeDbArcDimension::createObject());
    d->setDimensionStyle(db->getDIMSTYLE());
    d->setCenterPoint(kOrigin);
    d->setXLine1Point(polar(5.0, fromDegrees));
    d->setXLine2Point(polar(5.0, toDegrees));
    d->setArcPoint(arcPoint);
    d->setDimtih(false);
    d->setDimtoh(false);
    return d;
  }

  std::vector<QeDbObjectPtr> rebuilt(QeDbDimension* d) {
    const QeSmartPtr<QeDbDimensionRecomputePE> pe = qedimRecomputePE(d);
    EXPECT_TRUE(pe);
    EXPECT_EQ(pe->recomputeDimBlock(d, nullptr), 0);
    return blockEntities(d->dimBlockId());
  }
};

auto movedText(int mode, const QeGePoint3d& at) {
  return [=](QeDb3PointAngularDimension* d) {
    d->setDimtmove(static_cast<std::int16_t>(mode));
    d->setTextPosition(at);
    d->useSetTextPosition();
  };
}

// A narrow angle: neither text nor arrowheads fit on the arc.
void narrow(QeDb3PointAngularDimension* d) {
  d->setXLine2Point(polar(4.0, 4.0));
  d->setArcPoint(polar(5.0, 2.0));
}

struct AngularCase {
  const char* name;
  std::function<void(QeDb3PointAngularDimension*)> setup;
  const char* kinds;
  double measurement;  // degrees
};

TEST_F(DimRecomputeArcs, EveryAngularLayoutKeepsItsArcArrowheadsTextGapAndDefinitionPoints) {
  // Standard style of a new imperial drawing: DIMASZ 0.18, DIMGAP 0.09,
  // DIMTAD 0, DIMTMOVE 0, DIMATFIT 3, DIMTOFL off.
  const char* onArc = "AcDbLine AcDbLine AcDbArc AcDbArc AcDbSolid AcDbSolid AcDbMText " "AcDbPoint AcDbPoint AcDbPoint AcDbPoint ";
  const char* oneArc = "AcDbLine AcDbLine AcDbArc AcDbSolid AcDbSolid AcDbMText AcDbPoint AcDbPoint AcDbPoint AcDbPoint ";
  const AngularCase cases[] = {
      {"text on the arc", [](QeDb3PointAngularDimension*) {}, onArc, 90.0},
      {"text above the arc (DIMTAD 1)", [](QeDb3PointAngularDimension* d) { d->setDimtad(1); }, oneArc, 90.0},
      {"text below the arc (DIMTAD 4)", [](QeDb3PointAngularDimension* d) { d->setDimtad(4); }, oneArc, 90.0},
      {"horizontal text (DIMTIH)", [](QeDb3PointAngularDimension* d) { d->setDimtih(true); }, onArc, 90.0},
      {"reflex angle", [](QeDb3PointAngularDimension* d) { d->setArcPoint(polar(5.0, 225.0)); }, onArc, 270.0},
      {"text by the second line (DIMJUST 1)", [](QeDb3PointAngularDimension* d) { d->setDimjust(1); }, onArc, 90.0},
      {"text along extension line 1 (DIMJUST 3)",
       [](QeDb3PointAngularDimension* d) {
         d->setDimjust(3);
         d->setDimtad(1);
       },
       oneArc, 90.0},
      {"text and arrowheads outside", narrow,
       "AcDbLine AcDbLine AcDbArc AcDbArc AcDbSolid AcDbSolid AcDbMText AcDbPoint AcDbPoint AcDbPoint AcDbPoint ",
       4.0},
      {"arrowheads outside suppressed (DIMSOXD)",
       [](QeDb3PointAngularDimension* d) {
         narrow(d);
         d->setDimsoxd(true);
       },
       "AcDbLine AcDbLine AcDbArc AcDbMText AcDbPoint AcDbPoint AcDbPoint AcDbPoint ", 4.0},
      {"first half suppressed (DIMSD1)", [](QeDb3PointAngularDimension* d) { d->setDimsd1(true); },
       "AcDbLine AcDbLine AcDbArc AcDbSolid AcDbMText AcDbPoint AcDbPoint AcDbPoint AcDbPoint ", 90.0},
      {"moved text, the arc follows (DIMTMOVE 0)", movedText(0, polar(6.0, 60.0)), onArc, 90.0},
      {"moved text with a landing (DIMTMOVE 1)", movedText(1, QeGePoint3d(6.0, 8.0, 0.0)),
       "AcDbLine AcDbLine AcDbLine AcDbLine AcDbArc AcDbSolid AcDbSolid AcDbMText "
       "AcDbPoint AcDbPoint AcDbPoint AcDbPoint ",
       90.0},
      {"moved text alone (DIMTMOVE 2)", movedText(2, QeGePoint3d(6.0, 8.0, 0.0)), oneArc, 90.0},
  };
  for (const AngularCase& c : cases) {
    SCOPED_TRACE(c.name);
    QeDb3PointAngularDimension* d = threePoint();
    c.setup(d);
    const std::vector<QeDbObjectPtr> block = rebuilt(d);
    EXPECT_EQ(kinds(block), c.kinds);
    EXPECT_NEAR(d->measurement() * 180.0 / M_PI, c.measurement, 1e-9);
    const Parts p = partsOf(block);
    ASSERT_EQ(p.texts.size(), 1u);
    ASSERT_EQ(p.points.size(), 4u);

    // The arc point written back lies on the dimension circle a third of
    // the way from one end: the point farther from the text.
    const QeGePoint3d arcPoint = d->arcPoint();
    const double radius = arcPoint.distanceTo(kOrigin);
    const QeGeVector3d leg1 = d->xLine1Point().asVector(), leg2 = d->xLine2Point().asVector();
    const QeGeVector3d start = std::fabs(ccw(leg1, leg2) * 180.0 / M_PI - c.measurement) < 1e-6 ? leg1 : leg2;
    const double startDegrees = std::atan2(start.y, start.x) * 180.0 / M_PI;
    const QeGePoint3d third1 = polar(radius, startDegrees + c.measurement / 3.0);
    const QeGePoint3d third2 = polar(radius, startDegrees + 2.0 * c.measurement / 3.0);
    const QeGePoint3d at = p.texts[0]->location();
    const QeGePoint3d farther = at.distanceTo(third1) >= at.distanceTo(third2) ? third1 : third2;
    EXPECT_LT(arcPoint.distanceTo(farther), 1e-7) << arcPoint.x << "," << arcPoint.y;

    // Every arc lies on that circle; arrowhead tips sit on it where the
    // legs cross it.
    for (const QeDbArc* arc : p.arcs) {
      EXPECT_TRUE(arc->center().isEqualTo(kOrigin));
      EXPECT_NEAR(arc->radius(), radius, 1e-9);
    }
    for (const QeDbSolid* solid : p.solids) {
      const QeGePoint3d tip = solid->getPointAt(2);
      EXPECT_NEAR(tip.distanceTo(kOrigin), radius, 1e-9);
      auto onLeg = [&](const QeGeVector3d& leg) {
        return std::fabs(leg.crossProduct(tip.asVector()).z) < 1e-9 * leg.length() && leg.dotProduct(tip.asVector()) > 0.0;
      };
      const bool onALeg = onLeg(leg1) || onLeg(leg2);
      EXPECT_TRUE(onALeg) << tip.x << "," << tip.y;
    }

    // No line comes nearer the text than the gap, nor an arc, less the
    // arc's bend across half the text box (a text inside the arc).
    const QeGeExtents3d box = extentsOf(p.texts[0]);
    const double half = (box.maxPoint().x - box.minPoint().x) / 2.0 + 0.09;
    for (const QeDbArc* arc : p.arcs)
      EXPECT_GE(arcToText(arc, p.texts[0]), 0.09 - half * half / (2.0 * arc->radius()) - 1e-6);
    for (const QeDbLine* line : p.lines)
      EXPECT_GE(segmentToText(line->startPoint(), line->endPoint(), p.texts[0]), 0.09 - 1e-6);

    // Definition points last: vertex, the two leg points, the arc point.
    const QeDbObjectId defpoints = db->defpointsLayerId(false);
    for (const QeDbPoint* point : p.points) EXPECT_EQ(point->layerId(), defpoints);
    EXPECT_TRUE(p.points[0]->position().isEqualTo(kOrigin));
    EXPECT_TRUE(p.points[3]->position().isEqualTo(arcPoint));

    // A second recompute keeps the block, its handles and its points.
    std::vector<QeDbObjectId> ids;
    for (const QeDbObjectPtr& e : block) ids.push_back(e->objectId());
    const std::vector<QeDbObjectPtr> again = rebuilt(d);
    ASSERT_EQ(again.size(), block.size());
    for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i]->objectId(), ids[i]);
    EXPECT_TRUE(d->arcPoint().isEqualTo(arcPoint));
  }
}

TEST_F(DimRecomputeArcs, TextAlongAnExtensionLineLengthensIt) {
  QeDb3PointAngularDimension* d = threePoint();
  d->setDimjust(3);
  d->setDimtad(1);
  const Parts p = partsOf(rebuilt(d));
  ASSERT_FALSE(p.lines.empty());
  ASSERT_EQ(p.texts.size(), 1u);
  // The first extension line runs along +X past the arc, beyond the text
  // that reads along it.
  const QeDbLine* first = p.lines[0];
  EXPECT_NEAR(first->endPoint().y, 0.0, 1e-9);
  const QeGeExtents3d box = extentsOf(p.texts[0]);
  const double width = box.maxPoint().x - box.minPoint().x;
  EXPECT_NEAR(first->endPoint().x, 5.0 + width + 0.09 + 0.18, 1e-9);
  // The text's middle half its width and the extension beyond the arc,
  // lifted above the line.
  EXPECT_TRUE(p.texts[0]->direction().isParallelTo(QeGeVector3d(1.0, 0.0, 0.0)));
  EXPECT_NEAR(p.texts[0]->location().x, 5.0 + width / 2.0 + 0.09 + 0.18, 1e-9);
  EXPECT_GT(p.texts[0]->location().y, 0.09);
}

TEST_F(DimRecomputeArcs, BothAngularTypesMeasureTheAngleOfTheArcPoint) {
  struct Case {
    const char* name;
    std::function<QeDbDimension*()> make;
    double degrees;
  };
  auto lines60 = [this](double arcDegrees) {
    return [this, arcDegrees]() {
      QeDb2LineAngularDimension* d = twoLine(4.0, 4.0, polar(5.0, arcDegrees));
      d->setXLine1Start(QeGePoint3d(-4.0, 0.0, 0.0));
      d->setXLine2Start(polar(-4.0, 60.0));
      d->setXLine2End(polar(4.0, 60.0));
      return static_cast<QeDbDimension*>(d);
    };
  };
  const Case cases[] = {
      {"three points", [this]() { return threePoint(); }, 90.0},
      {"three points, reflex", [this]() { return threePoint(polar(5.0, 225.0)); }, 270.0},
      // A leg on the vertex: the other turned three times towards the arc
      // point (first leg missing), one and a half times (second missing).
      {"first leg on the vertex",
       [this]() { return threePoint(polar(5.0, 30.0), kOrigin, QeGePoint3d(4.0, 0.0, 0.0)); }, 90.0},
      {"second leg on the vertex",
       [this]() { return threePoint(polar(5.0, 30.0), QeGePoint3d(4.0, 0.0, 0.0), kOrigin); }, 45.0},
      {"both legs on the vertex", [this]() { return threePoint(polar(5.0, 30.0), kOrigin, kOrigin); }, 0.0},
      // Lines crossing at 60 degrees: the quadrant of the arc point.
      {"two lines, first quadrant", lines60(30.0), 60.0},
      {"two lines, second quadrant", lines60(120.0), 120.0},
      {"two lines, third quadrant", lines60(210.0), 60.0},
      {"two lines, fourth quadrant", lines60(300.0), 120.0},
      {"two lines along the axes", [this]() { return twoLine(4.0, 4.0); }, 90.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbDimension* d = c.make();
    qedimRecomputePE(d)->updateMeasurement(d);
    EXPECT_NEAR(d->measurement() * 180.0 / M_PI, c.degrees, 1e-9);
  }
  // Parallel lines: the crossing falls back to an end of the first line.
  QeDb2LineAngularDimension* parallel = twoLine(4.0, 4.0, QeGePoint3d(2.0, 1.0, 0.0));
  parallel->setXLine2Start(QeGePoint3d(0.0, 2.0, 0.0));
  parallel->setXLine2End(QeGePoint3d(4.0, 2.0, 0.0));
  qedimRecomputePE(parallel)->updateMeasurement(parallel);
  const double m = parallel->measurement();
  EXPECT_TRUE(std::fabs(m) < 1e-12 || std::fabs(m - M_PI) < 1e-12) << m;
}

TEST_F(DimRecomputeArcs, TwoLineBlocksDrawExtensionLinesOnlyWhereTheLinesStopShort) {
  const char* tail = "AcDbSolid AcDbSolid AcDbMText AcDbPoint AcDbPoint AcDbPoint AcDbPoint AcDbPoint ";
  EXPECT_EQ(kinds(rebuilt(twoLine(4.0, 4.0))), std::string("AcDbLine AcDbLine AcDbArc AcDbArc ") + tail);
  EXPECT_EQ(kinds(rebuilt(twoLine(8.0, 4.0))), std::string("AcDbLine AcDbArc AcDbArc ") + tail);
  EXPECT_EQ(kinds(rebuilt(twoLine(8.0, 8.0))), std::string("AcDbArc AcDbArc ") + tail);
  // A line of no length: only the five definition points, as given.
  QeDb2LineAngularDimension* empty = twoLine(4.0, 1.0);
  const std::vector<QeDbObjectPtr> block = rebuilt(empty);
  ASSERT_EQ(kinds(block), "AcDbPoint AcDbPoint AcDbPoint AcDbPoint AcDbPoint ");
  const QeGePoint3d expected[] = {polar(5.0, 45.0), QeGePoint3d(0.0, 1.0, 0.0), QeGePoint3d(1.0, 0.0, 0.0),
                                  QeGePoint3d(4.0, 0.0, 0.0), QeGePoint3d(0.0, 1.0, 0.0)};
  for (std::size_t i = 0; i < block.size(); ++i)
    EXPECT_TRUE(static_cast<QeDbPoint*>(block[i].get())->position().isEqualTo(expected[i])) << i;
}

TEST_F(DimRecomputeArcs, TextAlongAnExtensionLineFollowsTheSameRuleForBothTypes) {
  // DIMJUST 3 goes with the first extension line, 4 with the second: a line
  // from the vertex past the arc sends the text inwards, towards the vertex.
  struct Case {
    int justification;
    double length1, length2;
    bool inwards;
  };
  const Case cases[] = {{3, 4.0, 4.0, false}, {3, 8.0, 4.0, true}, {3, 4.0, 8.0, false},
                        {4, 4.0, 4.0, false}, {4, 4.0, 8.0, true}, {4, 8.0, 4.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.justification) + " " + std::to_string(c.length1) + " " + std::to_string(c.length2));
    QeDb2LineAngularDimension* lines = twoLine(c.length1, c.length2);
    lines->setXLine1Start(kOrigin);
    lines->setXLine2Start(kOrigin);
    QeDb3PointAngularDimension* points =
        threePoint(polar(5.0, 45.0), QeGePoint3d(c.length1, 0.0, 0.0), QeGePoint3d(0.0, c.length2, 0.0));
    for (QeDbDimension* d : {static_cast<QeDbDimension*>(lines), static_cast<QeDbDimension*>(points)})
      d->setDimjust(static_cast<std::int16_t>(c.justification));
    const Parts a = partsOf(rebuilt(lines)), b = partsOf(rebuilt(points));
    ASSERT_EQ(a.texts.size(), 1u);
    ASSERT_EQ(b.texts.size(), 1u);
    EXPECT_TRUE(a.texts[0]->location().isEqualTo(b.texts[0]->location()));
    EXPECT_EQ(a.texts[0]->location().distanceTo(kOrigin) < 5.0, c.inwards);
  }
}

TEST_F(DimRecomputeArcs, AMovedTextOnAnArcAcrossTheXAxisCountsAsInside) {
  // The same dimension turned a quarter turn clockwise: its arc then runs
  // across +X. With the first half suppressed, a text inside leaves one arc
  // from the text to the second end, in both positions.
  std::vector<double> ends[2];
  for (int turn = 0; turn < 2; ++turn) {
    const double by = turn ? -90.0 : 0.0;
    QeDb3PointAngularDimension* d =
        threePoint(polar(5.0, 90.0 + by), polar(4.0, 60.0 + by), polar(4.0, 120.0 + by));
    d->setDimsd1(true);
    d->setTextPosition(polar(5.0, 100.0 + by));
    d->useSetTextPosition();
    const Parts p = partsOf(rebuilt(d));
    ASSERT_EQ(p.arcs.size(), 1u) << turn;
    for (double a : {p.arcs[0]->startAngle(), p.arcs[0]->endAngle()}) {
      double unturned = std::fmod(a * 180.0 / M_PI - by + 360.0, 360.0);
      ends[turn].push_back(unturned);
    }
  }
  ASSERT_EQ(ends[0].size(), 2u);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(ends[0][i], ends[1][i], 1e-7);
  // From beyond the text up to the trimmed second end.
  EXPECT_GT(ends[0][0], 100.0);
  EXPECT_LT(ends[0][1], 120.0);
}

TEST_F(DimRecomputeArcs, AFramedTextMovedOffTheArcKeepsTwoGapsFromTheArc) {
  // The text does not fit a narrow angle and moves off the arc on a
  // landing (DIMTMOVE 1, horizontal); with the first half suppressed the
  // remaining arc is cut back from the text by the gap, by twice the gap
  // when the text is framed (negative DIMGAP). The landing and the text
  // stand where they stand without a frame.
  struct Case {
    int tad;
    bool framed;
  };
  const Case cases[] = {{1, false}, {1, true}, {0, false}, {0, true}};
  Parts built[4];
  for (int i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    QeDb3PointAngularDimension* d = threePoint();
    narrow(d);
    d->setDimtmove(1);
    d->setDimtoh(true);
    d->setDimtad(static_cast<std::int16_t>(c.tad));
    d->setDimsd1(true);
    d->setDimgap(c.framed ? -0.09 : 0.09);
    built[i] = partsOf(rebuilt(d));
    SCOPED_TRACE(std::to_string(c.tad) + (c.framed ? " framed" : ""));
    EXPECT_EQ(built[i].lines.size(), c.framed ? 8u : 4u);  // landing, extension lines, frame
    ASSERT_EQ(built[i].arcs.size(), 2u);
    ASSERT_EQ(built[i].texts.size(), 1u);
  }
  // The chord angle of a length on the arc of radius 5.
  const auto chord = [](double length) { return std::acos(1.0 - length * length / 50.0); };
  for (int tad : {0, 1}) {
    SCOPED_TRACE(tad);
    const Parts& plain = built[tad ? 0 : 2];
    const Parts& framed = built[tad ? 1 : 3];
    EXPECT_TRUE(framed.texts[0]->location().isEqualTo(plain.texts[0]->location()));
    for (int j = 0; j < 2; ++j) {
      EXPECT_TRUE(framed.lines[j]->startPoint().isEqualTo(plain.lines[j]->startPoint())) << j;
      EXPECT_TRUE(framed.lines[j]->endPoint().isEqualTo(plain.lines[j]->endPoint())) << j;
    }
    // The piece beyond the second end stays; the end of the other at the
    // text takes one more gap only beside a text above its landing.
    EXPECT_NEAR(framed.arcs[0]->startAngle(), plain.arcs[0]->startAngle(), 1e-12);
    EXPECT_NEAR(framed.arcs[0]->endAngle(), plain.arcs[0]->endAngle(), 1e-12);
    EXPECT_NEAR(framed.arcs[1]->endAngle(), plain.arcs[1]->endAngle(), 1e-12);
    const double further = tad ? chord(0.18) - chord(0.09) : 0.0;
    EXPECT_NEAR(std::remainder(plain.arcs[1]->startAngle() - framed.arcs[1]->startAngle(), 2.0 * M_PI), further,
                1e-12);
  }
}

TEST_F(DimRecomputeArcs, AnArcOnToAMovedTextBeyondAnEnd) {
  // The angular extension flag: a text moved past the second end gets an
  // arc from that end towards it.
  QeDb3PointAngularDimension* d = threePoint();
  setXdata(d, {QeResBuf::newString(1001, QeString(u"ACAD_DSTYLE_DIMANGULAR_EXTENSION")),
               QeResBuf::newInt16(1070, 387), QeResBuf::newInt16(1070, 1)});
  d->setDimtmove(2);
  d->setTextPosition(polar(5.0, 120.0));
  d->useSetTextPosition();
  const Parts p = partsOf(rebuilt(d));
  ASSERT_EQ(p.arcs.size(), 2u);
  const QeDbArc* extra = p.arcs.back();
  EXPECT_NEAR(extra->startAngle(), M_PI / 2.0, 1e-9);
  EXPECT_GT(extra->endAngle(), M_PI / 2.0);
  EXPECT_LT(extra->endAngle(), 2.0 * M_PI / 3.0);
  EXPECT_GE(arcToText(extra, p.texts[0]), 0.09 - 1e-6);
}

// ---------------------------------------------------------------------------
// Arc length

struct ArcLengthCase {
  const char* name;
  double from, to;  // degrees of the measured arc's ends
  QeGePoint3d arcPoint;
  std::function<void(QeDbArcDimension*)> setup;
  const char* kinds;
  bool parallel;       // extension lines along the bisector
  double symbolRatio;  // symbol radius over text height; 0 without one
  bool leader;
};

TEST_F(DimRecomputeArcs, ArcLengthLayoutsKeepTheirLinesSymbolLeaderAndLength) {
  auto none = [](QeDbArcDimension*) {};
  auto symbol = [](int placement) {
    return [=](QeDbArcDimension* d) { d->setDimarcsym(static_cast<std::int16_t>(placement)); };
  };
  const char* before = "AcDbLine AcDbLine AcDbArc AcDbArc AcDbSolid AcDbSolid AcDbMText AcDbArc "
                       "AcDbPoint AcDbPoint AcDbPoint AcDbPoint ";
  const ArcLengthCase cases[] = {
      {"narrow, outside the measured arc", 30.0, 60.0, polar(7.0, 45.0), none, before, true, 0.8, false},
      {"narrow, inside the measured arc", 30.0, 60.0, polar(4.0, 45.0), none, before, true, 0.8, false},
      {"a quarter turn is radial", 0.0, 90.0, polar(7.0, 45.0), none, before, false, 0.8, false},
      {"wide", 0.0, 150.0, polar(7.0, 75.0), none, before, false, 0.8, false},
      {"symbol above", 0.0, 90.0, polar(7.0, 45.0), symbol(1), before, false, 1.0875, false},
      {"no symbol", 0.0, 90.0, polar(7.0, 45.0), symbol(2),
       "AcDbLine AcDbLine AcDbArc AcDbArc AcDbSolid AcDbSolid AcDbMText AcDbPoint AcDbPoint AcDbPoint AcDbPoint ",
       false, 0.0, false},
      {"leader beyond a quarter turn", 0.0, 120.0, polar(7.0, 60.0),
       [](QeDbArcDimension* d) { d->setHasLeader(true); },
       "AcDbLine AcDbLine AcDbArc AcDbArc AcDbSolid AcDbSolid AcDbMText AcDbArc AcDbLine AcDbSolid "
       "AcDbPoint AcDbPoint AcDbPoint AcDbPoint ",
       false, 0.8, true},
      {"no leader at a quarter turn", 0.0, 90.0, polar(7.0, 45.0), [](QeDbArcDimension* d) { d->setHasLeader(true); },
       before, false, 0.8, false},
  };
  for (const ArcLengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbArcDimension* d = arcLength(c.from, c.to, c.arcPoint);
    c.setup(d);
    const std::vector<QeDbObjectPtr> block = rebuilt(d);
    EXPECT_EQ(kinds(block), c.kinds);
    // The length along the measured arc, wherever the dimension arc runs.
    EXPECT_NEAR(d->measurement(), 5.0 * (c.to - c.from) * M_PI / 180.0, 1e-9);
    const Parts p = partsOf(block);
    ASSERT_EQ(p.texts.size(), 1u);
    ASSERT_GE(p.lines.size(), 2u);
    ASSERT_GE(p.arcs.size(), 2u);
    QeDbMText* text = p.texts[0];

    // The dimension arc passes through the arc point.
    const QeDbArc* dimArc = p.arcs[0];
    EXPECT_NEAR(dimArc->center().distanceTo(d->arcPoint()), dimArc->radius(), 1e-9);
    for (std::size_t i = 1; i < 2; ++i) {
      EXPECT_TRUE(p.arcs[i]->center().isEqualTo(dimArc->center()));
      EXPECT_NEAR(p.arcs[i]->radius(), dimArc->radius(), 1e-9);
    }
    if (c.arcPoint.distanceTo(kOrigin) < 5.0) {
      EXPECT_NEAR(dimArc->radius(), 5.0, 1e-9);
    }

    // Extension lines from the measured arc's ends: parallel to the
    // bisector below a quarter turn, else radial; the arrowheads point
    // from their far ends along the dimension arc.
    const QeGeVector3d bisector = polar(1.0, (c.from + c.to) / 2.0).asVector();
    for (int i = 0; i < 2; ++i) {
      const QeDbLine* line = p.lines[i];
      const QeGeVector3d along = (line->endPoint() - line->startPoint()).normal();
      const QeGeVector3d expected = c.parallel ? bisector : polar(1.0, i ? c.to : c.from).asVector();
      EXPECT_TRUE(along.isParallelTo(expected)) << i << ": " << along.x << "," << along.y;
      const QeGePoint3d tip = p.solids[i]->getPointAt(2);
      EXPECT_NEAR(tip.distanceTo(dimArc->center()), dimArc->radius(), 1e-9) << i;
      const QeGePoint3d end = polar(5.0, i ? c.to : c.from);
      EXPECT_NEAR((tip - end).crossProduct(along).length(), 0.0, 1e-9) << i;
    }

    // The symbol: before the text (0.8 of its height, its right end 0.2 of
    // the height left of the text) or centred over it (1.0875).
    const QeGeExtents3d box = extentsOf(text);
    const double h = box.maxPoint().y - box.minPoint().y, w = box.maxPoint().x - box.minPoint().x;
    if (c.symbolRatio > 0.0) {
      const QeDbArc* symbolArc = p.arcs.back();
      EXPECT_NEAR(symbolArc->radius(), c.symbolRatio * h, 1e-9);
      const QeGeVector3d x = text->direction().normal(), y(-x.y, x.x, 0.0);
      const QeGeVector3d offset = symbolArc->center() - text->location();
      if (c.symbolRatio < 1.0) {
        EXPECT_NEAR(offset.dotProduct(x) + symbolArc->radius(), -w / 2.0 - 0.2 * h, 1e-9);
        EXPECT_NEAR(offset.dotProduct(y), -symbolArc->radius() / 2.0, 1e-9);
      } else {
        EXPECT_NEAR(offset.dotProduct(x), 0.0, 1e-9);
        EXPECT_NEAR(offset.dotProduct(y), h / 80.0, 1e-9);
      }
    }

    // The leader ends on the measured arc with an arrowhead.
    if (c.leader) {
      const QeDbLine* leader = p.lines.back();
      EXPECT_NEAR(leader->endPoint().distanceTo(kOrigin), 5.0, 1e-9);
      EXPECT_TRUE(p.solids.back()->getPointAt(2).isEqualTo(leader->endPoint()));
      EXPECT_GE(segmentToText(leader->startPoint(), leader->endPoint(), text), 0.09 - 1e-6);
    }

    // Definition points: the centre, the two ends, the arc point.
    ASSERT_EQ(p.points.size(), 4u);
    EXPECT_TRUE(p.points[0]->position().isEqualTo(kOrigin));
    EXPECT_TRUE(p.points[3]->position().isEqualTo(d->arcPoint()));
  }
}

// ---------------------------------------------------------------------------
// Inspection parts of the radial types

TEST_F(DimRecomputeArcs, RadialTypesShowInspectionLabelValueAndRateInAFrame) {
  std::vector<std::function<QeDbDimension*()>> makers = {
      [this]() {
        QeDbRadialDimension* d = add(QeDbRadialDimension::createObject());
        d->setCenter(kOrigin);
        d->setChordPoint(QeGePoint3d(3.0, 4.0, 0.0));
        return static_cast<QeDbDimension*>(d);
      },
      [this]() {
        QeDbDiametricDimension* d = add(QeDbDiametricDimension::createObject());
        d->setChordPoint(QeGePoint3d(5.0, 0.0, 0.0));
        d->setFarChordPoint(QeGePoint3d(-5.0, 0.0, 0.0));
        return static_cast<QeDbDimension*>(d);
      },
      [this]() {
        QeDbRadialDimensionLarge* d = add(QeDbRadialDimensionLarge::createObject());
        d->setCenter(kOrigin);
        d->setChordPoint(QeGePoint3d(6.0, 8.0, 0.0));
        d->setOverrideCenter(QeGePoint3d(3.0, 1.0, 0.0));
        d->setJogPoint(QeGePoint3d(4.5, 4.0, 0.0));
        return static_cast<QeDbDimension*>(d);
      },
  };
  for (std::size_t i = 0; i < makers.size(); ++i) {
    SCOPED_TRACE(i);
    QeDbDimension* d = makers[i]();
    d->setDimensionStyle(db->getDIMSTYLE());
    setInspection(d);
    const Parts p = partsOf(rebuilt(d));
    ASSERT_EQ(p.texts.size(), 3u);
    EXPECT_EQ(p.arcs.size(), 2u);
    EXPECT_EQ(p.texts[1]->contents().toUtf8(), "A");
    EXPECT_EQ(p.texts[2]->contents().toUtf8(), "100%");
    // Label, value and rate in a row along the text's direction.
    const QeGeVector3d x = p.texts[0]->direction().normal();
    const double label = p.texts[1]->location().asVector().dotProduct(x);
    const double value = p.texts[0]->location().asVector().dotProduct(x);
    const double rate = p.texts[2]->location().asVector().dotProduct(x);
    EXPECT_LT(label, value);
    EXPECT_LT(value, rate);
    for (const QeDbMText* part : {p.texts[1], p.texts[2]}) EXPECT_TRUE(part->direction().normal().isEqualTo(x));
  }
}

// A jogged radial: its extension arc runs past the chord point on the
// measured circle, a flipped arrowhead turns the leg and adds a line one
// arrow size beyond the chord point, and its text takes "R" unless the
// dimension text holds the measurement.
TEST_F(DimRecomputeArcs, AJoggedRadialsExtensionArcFlippedArrowAndRadiusPrefix) {
  QeDbRadialDimensionLarge* d = add(QeDbRadialDimensionLarge::createObject());
  d->setDimensionStyle(db->getDIMSTYLE());
  d->setCenter(kOrigin);
  d->setChordPoint(QeGePoint3d(6.0, 8.0, 0.0));
  d->setOverrideCenter(QeGePoint3d(3.0, 1.0, 0.0));
  d->setJogPoint(QeGePoint3d(4.5, 4.0, 0.0));
  Parts p = partsOf(rebuilt(d));
  EXPECT_TRUE(p.arcs.empty());
  ASSERT_EQ(p.texts.size(), 1u);
  EXPECT_NE(p.texts[0]->contents().toUtf8().find("R10.0000"), std::string::npos);
  const std::size_t lines = p.lines.size();

  setXdata(d, {QeResBuf::newString(1001, QeString(u"ACAD_DSTYLE_DIMRADIAL_EXTENSION")),
               QeResBuf::newInt16(1070, 387), QeResBuf::newInt16(1070, 1), QeResBuf::newInt16(1070, 388),
               QeResBuf::newDouble(1040, 0.0), QeResBuf::newInt16(1070, 390), QeResBuf::newDouble(1040, 0.5)});
  d->setArrowFlipped1(true);
  d->setDimensionText(QeString(u"<> max"));
  p = partsOf(rebuilt(d));
  ASSERT_EQ(p.arcs.size(), 1u);
  const QeDbArc* arc = p.arcs[0];
  EXPECT_TRUE(arc->center().isEqualTo(kOrigin));
  EXPECT_NEAR(arc->radius(), 10.0, 1e-12);
  const double chord = std::atan2(8.0, 6.0);
  EXPECT_GT(arc->startAngle(), 0.5);
  EXPECT_LT(arc->startAngle(), chord);
  EXPECT_GT(arc->endAngle(), chord);
  ASSERT_EQ(p.texts.size(), 1u);
  const std::string valued = p.texts[0]->contents().toUtf8();
  EXPECT_NE(valued.find("10.0000 max"), std::string::npos);
  EXPECT_EQ(valued.find('R'), std::string::npos);
  // The flip: one more line, from one to two arrow sizes outside the circle.
  ASSERT_EQ(p.lines.size(), lines + 1);
  const QeDbLine* beyond = p.lines[0];
  EXPECT_NEAR(beyond->startPoint().distanceTo(kOrigin), 10.0 + 0.18, 1e-9);
  EXPECT_NEAR(beyond->endPoint().distanceTo(kOrigin), 10.0 + 0.36, 1e-9);
  const QeDbSolid* head = p.solids.at(0);
  EXPECT_TRUE(head->getPointAt(2).isEqualTo(QeGePoint3d(6.0, 8.0, 0.0)));
}

}  // namespace

// The extension arc of a radial dimension: none when the chord point lies
// on the arc its angles give; otherwise from the nearer end, a gap of the
// offset away, to the extension past the chord point.
TEST(RadialExtensionArc, RunsFromTheNearerEndPastTheChordPoint) {
  const double degree = M_PI / 180.0;
  const auto chordAngle = [](double c, double r) { return std::acos(1.0 - c * c / (2.0 * r * r)); };
  struct Case {
    const char* name;
    double at;  // the chord point's angle on the circle
    double start, end;
    bool drawn;
    double from, to;  // the arc drawn, before the gaps
    double sign;      // +1 past the end, -1 before the start
    bool gap;         // the chord point lies farther off than the offset
  } cases[] = {
      {"on the arc", 45.0, 0.0, 90.0, false, 0, 0, 0, false},
      {"no arc of its own", 100.0, 30.0, 30.0, false, 0, 0, 0, false},
      {"past the end", 100.0, 0.0, 90.0, true, 90.0, 100.0, 1.0, true},
      {"before the start", -20.0, 0.0, 90.0, true, 0.0, -20.0, -1.0, true},
      {"nearer than the offset", 90.2, 0.0, 90.0, true, 90.0, 90.2, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeRadialRecomputorEngine engine;
    engine.center = QeGePoint3d(0.0, 0.0, 0.0);
    engine.radius = 10.0;
    engine.arrow1Point = QeGePoint3d(10.0 * std::cos(c.at * degree), 10.0 * std::sin(c.at * degree), 0.0);
    const double extension = 0.18, offset = 0.0625;
    ASSERT_EQ(engine.computeExtensionArc(c.start * degree, c.end * degree, extension, offset), c.drawn);
    if (!c.drawn) continue;
    const double near = c.from * degree;
    const double beyond = c.to * degree + c.sign * chordAngle(extension, 10.0);
    const double gapped = c.gap ? near + c.sign * chordAngle(offset, 10.0) : near;
    EXPECT_NEAR(engine.extArcStartAngle, std::min(gapped, beyond), 1e-9);
    EXPECT_NEAR(engine.extArcEndAngle, std::max(gapped, beyond), 1e-9);
  }
}

// A text the user moved with the arc (DIMTMOVE 0) counts as inside when it
// lies within the arc's sweep, also on an arc that runs across the +X axis
// (start angle above the end angle).
TEST(AngularMovedText, CountsAsInsideWithinTheSweepAcrossTheXAxis) {
  const double degree = M_PI / 180.0;
  const struct {
    double start, end, at;
    bool inside;
  } cases[] = {
      {30.0, 90.0, 60.0, true},  {30.0, 90.0, 120.0, false}, {330.0, 30.0, 5.0, true},
      {330.0, 30.0, 350.0, true}, {330.0, 30.0, 90.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    QeAngularRecomputorEngine engine;
    engine.arcCenter = QeGePoint3d(0.0, 0.0, 0.0);
    engine.arcRadius = 5.0;
    engine.startAngle = c.start * degree;
    engine.endAngle = c.end * degree;
    engine.textPosition = QeGePoint3d(5.0 * std::cos(c.at * degree), 5.0 * std::sin(c.at * degree), 0.0);
    engine.textInside = false;
    engine.moveTextWithDimLine(0.0);
    EXPECT_EQ(engine.textInside, c.inside);
  }
}

// The arc-length engine's dimension arc: radial from a quarter turn on; a
// narrower arc is concentric when its point lies outside the measured arc
// and is the measured arc moved along the bisector when it lies inside.
// A measured arc with an end at its centre rebuilds that end's direction
// from the other, three times the angle to the arc point.
TEST(ArcLengthEngine, PlacesItsArcByWidthAndSideAndRebuildsAMissingEnd) {
  const double degree = M_PI / 180.0;
  const auto at = [&](double radius, double angle) {
    return QeGePoint3d(radius * std::cos(angle * degree), radius * std::sin(angle * degree), 0.0);
  };
  const auto load = [](QeArcLenRecomputorEngine& e, const QeGePoint3d& p1, const QeGePoint3d& p2,
                       const QeGePoint3d& arcPoint) {
    e.vertex = QeGePoint3d(0.0, 0.0, 0.0);
    e.extLine1Point = p1;
    e.extLine2Point = p2;
    e.arcLocation = arcPoint;
  };
  const struct {
    const char* name;
    double radius;  // of the arc point, on the bisector at 90 degrees
    QeGePoint3d center, start;
    double arcRadius;
  } narrow[] = {
      {"outside: concentric", 12.0, QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(5.0, std::sqrt(119.0), 0.0), 12.0},
      {"inside: moved back", 6.0, QeGePoint3d(0.0, -4.0, 0.0), QeGePoint3d(5.0, std::sqrt(75.0) - 4.0, 0.0), 10.0},
  };
  for (const auto& c : narrow) {
    SCOPED_TRACE(c.name);
    QeArcLenRecomputorEngine e;
    load(e, at(10.0, 60.0), at(10.0, 120.0), at(c.radius, 90.0));
    e.computeArcGeometry();
    EXPECT_TRUE(e.arcCenter.isEqualTo(c.center));
    EXPECT_NEAR(e.arcRadius, c.arcRadius, 1e-9);
    EXPECT_TRUE(e.dimLineStart.isEqualTo(c.start));
    EXPECT_TRUE(e.arcMidPoint.isEqualTo(QeGePoint3d(0.0, c.radius, 0.0)));
  }
  {
    SCOPED_TRACE("a quarter turn: radial");
    QeArcLenRecomputorEngine e;
    load(e, at(10.0, 45.0), at(10.0, 135.0), at(12.0, 90.0));
    e.computeArcGeometry();
    EXPECT_TRUE(e.arcCenter.isEqualTo(QeGePoint3d(0.0, 0.0, 0.0)));
    EXPECT_TRUE(e.dimLineStart.isEqualTo(at(12.0, 45.0)));
  }
  {
    SCOPED_TRACE("an end at the centre");
    QeArcLenRecomputorEngine e;
    load(e, QeGePoint3d(0.0, 0.0, 0.0), at(10.0, 0.0), at(10.0, 30.0));
    EXPECT_NEAR(e.measure(), 10.0 * M_PI / 2.0, 1e-9);
  }
}
