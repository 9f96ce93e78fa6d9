#pragma once
// The recomputors of the dimension types.

#include <vector>

#include "database/dimensions/recompute/QeDimRecomputor.h"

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

// A type whose layout is not built yet: it formats the measurement text as
// the type does, and raises 3 "Not implemented yet" when asked to measure
// or build, so that a recompute leaves its block and measurement alone.
class QeTextOnlyDimRecomputor : public QeDimRecomputor {
public:
  explicit QeTextOnlyDimRecomputor(int typeCode) : m_typeCode(typeCode) {}
  void buildBlock(QeDimEntityList& entities, const QeDbDimStyleRecord* record) override;
  void updateMeasurement(const QeDbDimStyleRecord* record) override;
  QeString formatMeasurement(const QeDbDimStyleRecord* record) override;
  int dimensionTypeCode() const override { return m_typeCode; }
  QeString formatValue(double value, const QeDimNumberStyle& style) const override;

private:
  bool isAngular() const { return m_typeCode == 2 || m_typeCode == 5; }
  int m_typeCode;
};

// Where a segment crosses the sides of a box: left and right sides first,
// then bottom and top (a point found already is not repeated).
std::vector<QeGePoint3d> qedimSegmentBoxIntersections(const QeGePoint3d& start, const QeGePoint3d& end,
                                                      const QeGeExtents3d& box);
