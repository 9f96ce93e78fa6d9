#pragma once
// The layout engines of dimensions whose dimension line is a circular arc:
// the arc (centre, radius, end angles, middle), the arrowheads as angles on
// it, whether text and arrowheads fit between the extension lines, where
// the text goes, the arc pieces around the text and beyond the ends.
// Everything is in plane coordinates; angles are counter-clockwise from +X.

#include <vector>

#include "database/dimensions/recompute/engines/QeRecomputorEngine.h"

// An arc piece of the dimension circle, from one angle counter-clockwise
// to another.
struct QeDimArcPiece {
  double startAngle = 0.0;
  double endAngle = 0.0;
};

class QeAngularRecomputorEngine : public QeRecomputorEngine {
public:
  void toPlane(const QeGeMatrix3d& matrix) override;
  void setArrowSizes(double size1, double size2, double nominal, bool flip1, bool flip2) override;
  void moveTextWithDimLine(double) override;
  void moveTextAddLeader(double arrowLength, double) override;
  void moveTextNoLeader(double) override;
  // The outward direction of the dimension at its middle.
  virtual QeGeVector3d midDirectionValue() const { return midDirection; }
  // Orders the extension lines so that the arc point lies in the
  // counter-clockwise sweep from the first to the second; both radii.
  virtual void computeArc();
  virtual double measure() { return 0.0; }
  virtual void computeArcGeometry() {}
  virtual void computeDirections() {}
  virtual void placeTextByJustification(double extension);
  virtual void adjustTextVertical();

  // ---- The arc.
  // The vertex, arc point and extension-line points, in world coordinates,
  // taken into the plane.
  void load(const QeGePoint3d& vertexPoint, const QeGePoint3d& arcPoint, const QeGePoint3d& extLine1,
            const QeGePoint3d& extLine2, const QeGeMatrix3d& worldToPlane);
  void computeEndAngles();
  // The arc through a text the user placed (the dimension line follows it).
  void fitArcToText();
  // The arc point a third of the way along the arc, away from the text.
  void moveArcLocationFromText();
  void resolveArrowSides();
  void computeArrowDirections();
  void trimArcAtArrows();
  void buildExtensionArcs(double nominalArrow, bool suppressOutside);
  void computeTextGapAngles();
  double chordAngleOnArc(double length) const { return chordAngle(length, arcRadius); }

  // ---- Text placement.
  void keepTextReadable();
  void placeTextOverExtLine();
  void placeTextBeyondEnd(double landing, double clearance);
  void placeTextOutsideArrows();
  void placeTextOutsideDoubleArrows();

  // ---- Fit.
  void testFit(bool text, bool arrows, bool withGap);
  bool textFitsBetween(const QeGePoint3d& p1, const QeGePoint3d& p2);
  void decideFit(int fitMode, bool forceTextInside);
  void placeText(int textMovement, double extension);
  void moveTextOffArc(int textMovement);
  void cutArcForText(bool withSymbol);
  bool extendArcToText(bool byHeight);
  void collectTextCuts(std::vector<QeGePoint3d>& points);

  // A point turned about the arc's centre.
  QeGePoint3d turnedOnArc(const QeGePoint3d& point, double angle) const;
  // Whether an angle lies strictly inside the arc's counter-clockwise sweep
  // (also for an arc across +X).
  bool isInsideSweep(double angle) const;
  // The same with the ends and the default tolerance on the arc included.
  bool isOnSweep(double angle) const;

  QeGePoint3d vertex;
  QeGePoint3d arcCenter;
  QeGePoint3d arcLocation;
  QeGePoint3d arcMidPoint;
  QeGeVector3d midDirection{0.0, 1.0, 0.0};
  double startAngle = 0.0;
  double endAngle = 0.0;
  double textCutAngle1 = 0.0;
  double textCutAngle2 = 0.0;
  double arcStartAngle = 0.0;
  double arcEndAngle = 0.0;
  double sweepAngle = 0.0;
  double arcRadius = 0.0;
  double firstExtDistance = 0.0;
  double textGapToAngle = 0.0;
  double textGapFromAngle = 0.0;
  double arrow1Angle = 0.0;
  double arrow2Angle = 0.0;
  double gapAngle = 0.0;
  QeDimArcPiece extensionArc1;
  QeDimArcPiece extensionArc2;
  bool hasExtensionArc1 = false;
  bool hasExtensionArc2 = false;
  double textExtensionStartAngle = 0.0;
  double textExtensionEndAngle = 0.0;

protected:
  double framedGap() const { return isTextFramed ? textGap : 0.0; }
};

// Angles given by a vertex and two points.
class Qe3PointAngularRecomputorEngine : public QeAngularRecomputorEngine {
public:
  double measure() override;
  void computeArcGeometry() override;
  // A leg on the vertex is rebuilt from the other and the arc point.
  void computeDirections() override;
  void placeTextByJustification(double extension) override;
};

// Angles between two lines: the builder finds the vertex and the quadrant.
// The text along an extension line (DIMJUST 3, 4) follows the three-point
// rule: 3 with the first extension line, 4 with the second.
class Qe2LineAngularRecomputorEngine : public Qe3PointAngularRecomputorEngine {
public:
  // The arc's middle and sweep; exchanges the sides when the arc point
  // lies outside the sweep from the first to the second.
  void computeDirections() override;

  bool drawExtLine1 = true;
  bool drawExtLine2 = true;
  bool sidesExchanged = false;
};

namespace qedimgeom {
// The angle of a vector from +X, in [0, 2 pi).
double angleOf(const QeGeVector3d& v);
// The counter-clockwise angle from u to v about +Z, in [0, 2 pi).
double ccwAngle(const QeGeVector3d& u, const QeGeVector3d& v);
// Where a segment meets a circle's arc from one angle counter-clockwise
// to another (one or two points).
std::vector<QeGePoint3d> segmentArcIntersections(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& center,
                                                 double radius, double startAngle, double endAngle);
// Where the line through p along u meets a circle; false when it misses.
bool lineCircleIntersections(const QeGePoint3d& p, const QeGeVector3d& u, const QeGePoint3d& center, double radius,
                             QeGePoint3d& first, QeGePoint3d& second);
}  // namespace qedimgeom
