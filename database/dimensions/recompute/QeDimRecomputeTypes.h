#pragma once
// The recomputors of the dimension types.

#include <vector>

#include "database/dimensions/recompute/QeDimRecomputor.h"

class QeAngularRecomputorEngine;
class QeArcLenRecomputorEngine;
class QeGeExtents3d;

class QeOrdinateDimRecomputor : public QeDimRecomputor {
public:
  void getDimParams(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context) override;
  void setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) override;
  void buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* record) override;
  void updateMeasurement(const QeDbDimStyleRecord* record) override;
  int dimensionTypeCode() const override { return 6; }

  // World coordinates.
  QeGePoint3d featureLocation;
  QeGePoint3d leaderEndPoint;
  bool isXOrdinate = false;
};

// Aligned dimensions (type 1): the distance between the two extension-line
// points. The rotated type measures along its rotation.
class QeAlignedDimRecomputor : public QeDimRecomputor {
public:
  void getDimParams(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context) override;
  void setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) override;
  void buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* record) override;
  void adjustDefinitionPoints(const QeDbDimStyleRecord* record) override;
  void updateMeasurement(const QeDbDimStyleRecord* record) override;
  // Keeps "\X": the block splits the text there.
  QeString formatMeasurement(const QeDbDimStyleRecord* record) override;
  int dimensionTypeCode() const override { return 1; }
  // The ends of the dimension line on the two extension lines.
  virtual void dimLinePoints(QeGePoint3d& extLine1Out, QeGePoint3d& dimLine1Out, QeGePoint3d& extLine2Out,
                             QeGePoint3d& dimLine2Out, const QeGePoint3d& dimLinePoint, const QeGePoint3d& extLine1,
                             const QeGePoint3d& extLine2) const;

  // World coordinates.
  QeGePoint3d extLine1Point;
  QeGePoint3d extLine2Point;
  double obliqueAngle = 0.0;
  bool hasJogSymbol = false;
  QeGePoint3d jogLocation;
  double jogHeightFactor = 5.0;

protected:
  void readLinear(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context, double obliqueLimit);
};

class QeRotatedDimRecomputor : public QeAlignedDimRecomputor {
public:
  void getDimParams(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context) override;
  void setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) override;
  void adjustDefinitionPoints(const QeDbDimStyleRecord* record) override;
  void updateMeasurement(const QeDbDimStyleRecord* record) override;
  int dimensionTypeCode() const override { return 0; }
  void dimLinePoints(QeGePoint3d& extLine1Out, QeGePoint3d& dimLine1Out, QeGePoint3d& extLine2Out,
                     QeGePoint3d& dimLine2Out, const QeGePoint3d& dimLinePoint, const QeGePoint3d& extLine1,
                     const QeGePoint3d& extLine2) const override;

  double rotation = 0.0;
};

// Radial dimensions (type 4): the radius from the centre (defPoint) to the
// chord point. The diametric type (3) measures from the far chord point.
class QeRadialDimRecomputor : public QeDimRecomputor {
public:
  void getDimParams(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context) override;
  void setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) override;
  void buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* record) override;
  void updateMeasurement(const QeDbDimStyleRecord* record) override;
  int dimensionTypeCode() const override { return 4; }
  // "R" (radial) or "%%c" (diametric) before a value without "<>" or "[]".
  QeString toleranceText(bool limits, bool tolerance, double value, int units, double minus, double plus,
                         int toleranceZeros, double toleranceHeight, int toleranceDecimals, double rounding,
                         char16_t separator, int fractionFormat, double textHeight, int zeros, int decimals,
                         const QeString& format) const override;

  QeGePoint3d chordPoint;
  double leaderLength = 0.0;
  bool hasExtensionArc = false;
  double extArcStartAngle = 0.0;
  double extArcEndAngle = 0.0;
  bool leaderDataChanged = false;

protected:
  void readRadial(const QeDbDimension* dimension);
};

class QeDiametricDimRecomputor : public QeRadialDimRecomputor {
public:
  void getDimParams(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context) override;
  void setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) override;
  int dimensionTypeCode() const override { return 3; }
};

// Jogged radial dimensions (type 9): the radius, drawn from the chord point
// towards the centre with a jog to an override centre.
class QeRadialDimLargeRecomputor : public QeDimRecomputor {
public:
  void getDimParams(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context) override;
  void buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* record) override;
  void updateMeasurement(const QeDbDimStyleRecord* record) override;
  int dimensionTypeCode() const override { return 9; }
  QeString toleranceText(bool limits, bool tolerance, double value, int units, double minus, double plus,
                         int toleranceZeros, double toleranceHeight, int toleranceDecimals, double rounding,
                         char16_t separator, int fractionFormat, double textHeight, int zeros, int decimals,
                         const QeString& format) const override;

  QeGePoint3d center;
  QeGePoint3d chordPoint;
  QeGePoint3d overrideCenter;
  QeGePoint3d jogPoint;
  double jogAngle = 0.0;
  bool hasExtensionArc = false;
  double extArcStartAngle = 0.0;
  double extArcEndAngle = 0.0;
};

// Three-point angular dimensions (type 5): the angle at a vertex between
// two points, on the side of the arc point (reflex angles included).
class Qe3PointAngularDimRecomputor : public QeDimRecomputor {
public:
  void getDimParams(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context) override;
  void setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) override;
  void buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* record) override;
  void updateMeasurement(const QeDbDimStyleRecord* record) override;
  // Angular units; every "\X" becomes a line break.
  QeString formatMeasurement(const QeDbDimStyleRecord* record) override;
  int dimensionTypeCode() const override { return 5; }
  // Decimal degrees (0, 4), degrees-minutes-seconds (1), grads (2) or
  // radians (3); nothing for other units.
  QeString formatValue(double value, const QeDimNumberStyle& style) const override;

  // World coordinates; the arc point is defPoint.
  QeGePoint3d firstExtPoint;
  QeGePoint3d secondExtPoint;
  QeGePoint3d vertexPoint;
  bool hasAngularExtension = false;

protected:
  // The arc on to a text moved beyond an end (angular extension flag).
  void addTextExtensionArc(QeAngularRecomputorEngine& engine, QeDimEntityList& entities,
                           const QeDbDimStyleRecord* record);
};

// Two-line angular dimensions (type 2): the angle between the first line
// (firstExtPoint to secondExtPoint) and the second (vertexPoint to
// defPoint) in the quadrant of the arc point; never reflex.
class Qe2LineAngularDimRecomputor : public Qe3PointAngularDimRecomputor {
public:
  void getDimParams(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context) override;
  void setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) override;
  void buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* record) override;
  void updateMeasurement(const QeDbDimStyleRecord* record) override;
  int dimensionTypeCode() const override { return 2; }

  // The crossing of the lines, the directions bounding the arc point's
  // quadrant, the arc's radius and how often the sides were exchanged.
  struct LineGeometry {
    QeGePoint3d vertex;
    QeGeVector3d first, second;
    double radius = 0.0;
    int exchanges = 0;
  };
  LineGeometry computeLineGeometry() const;

  QeGePoint3d dimArcPoint;
};

// Arc-length dimensions (type 8): the length of a circular arc.
class QeArcDimRecomputor : public QeDimRecomputor {
public:
  void getDimParams(const QeDbDimension* dimension, const QeDbDimensionObjectContextData* context) override;
  void setDimParams(QeDbDimension* dimension, QeDbDimensionObjectContextData* context) override;
  void buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* record) override;
  void updateMeasurement(const QeDbDimStyleRecord* record) override;
  int dimensionTypeCode() const override { return 8; }

  // World coordinates.
  QeGePoint3d dimArcPoint;
  QeGePoint3d firstExtPoint;
  QeGePoint3d secondExtPoint;
  QeGePoint3d measuredArcCenter;
  bool withLeader = false;
  std::int16_t arcSymbolPlacement = 2;

private:
  void addArcSymbol(QeArcLenRecomputorEngine& engine, const QeDbMText* text, QeDimEntityList& entities,
                    const QeDbDimStyleRecord* record) const;
  void addLeaderToMeasuredArc(QeArcLenRecomputorEngine& engine, const QeDbMText* text, QeDimEntityList& entities,
                              const QeDbDimStyleRecord* record) const;
};

// New recomputors of the types, each holding one reference: the caller's.
QeSmartPtr<QeAlignedDimRecomputor> newAlignedDimRecomputor();
QeSmartPtr<QeRotatedDimRecomputor> newRotatedDimRecomputor();
QeSmartPtr<Qe2LineAngularDimRecomputor> new2LineAngularDimRecomputor();
QeSmartPtr<Qe3PointAngularDimRecomputor> new3PointAngularDimRecomputor();
QeSmartPtr<QeArcDimRecomputor> newArcDimRecomputor();
QeSmartPtr<QeOrdinateDimRecomputor> newOrdinateDimRecomputor();

// An arc point written back: into the context data, and into the dimension
// itself without context data or for the default one.
template <class Dimension, class Context>
void qedimWriteArcPoint(Dimension* dimension, Context* context, const QeGePoint3d& point) {
  if (context) context->setFirstPoint(point);
  if (!context || context->isDefault()) dimension->setArcPoint(point);
}

// Where a segment crosses the sides of a box: left and right sides first,
// then bottom and top (a point found already is not repeated).
std::vector<QeGePoint3d> qedimSegmentBoxIntersections(const QeGePoint3d& start, const QeGePoint3d& end,
                                                      const QeGeExtents3d& box);
