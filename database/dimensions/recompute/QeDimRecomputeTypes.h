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
  QeString toleranceText(bool limits, bool tolerance, double value, int units, double minus, double plus,
                         int toleranceZeros, double toleranceHeight, int toleranceDecimals, double rounding,
                         char16_t separator, int fractionFormat, double textHeight, int zeros, int decimals,
                         const QeString& format) const override;

private:
  bool isAngular() const { return m_typeCode == 2 || m_typeCode == 5; }
  int m_typeCode;
};

// Where a segment crosses the sides of a box: left and right sides first,
// then bottom and top (a point found already is not repeated).
std::vector<QeGePoint3d> qedimSegmentBoxIntersections(const QeGePoint3d& start, const QeGePoint3d& end,
                                                      const QeGeExtents3d& box);
