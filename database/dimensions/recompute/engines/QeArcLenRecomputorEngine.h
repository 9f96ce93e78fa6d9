#pragma once
// The layout engine of arc-length dimensions: the length of a circular
// arc (vertex: its centre; the extension points: its ends), shown on a
// dimension arc that is concentric with it from a quarter turn on, and
// for a narrower arc runs between extension lines parallel to its
// bisector. The arc symbol stands before the text or above it.

#include "database/dimensions/recompute/engines/QeAngularRecomputorEngine.h"

class QeArcLenRecomputorEngine : public QeAngularRecomputorEngine {
public:
  void measureText(QeDbMText* text, bool force) override;
  void measureInspectionTexts(QeDbMText* label, QeDbMText* rate, bool force) override;
  void computeTextBox(bool withSymbol = true) override;
  QeGeVector3d midDirectionValue() const override;
  double measure() override;
  void computeArcGeometry() override;
  void computeDirections() override;
  void placeTextByJustification(double extension) override;

  void updateArcSymbol();
  // The symbol turned with the text entity.
  void placeArcSymbol(const QeDbMText* text);
  // Arrowheads that do not fit change sides when the text crosses the
  // chord between the arc's ends.
  void flipArrowsAcrossText();
  bool textCrossesChord() const;

  // DIMARCSYM: 0 before the text, 1 above it, 2 none.
  std::int16_t arcSymbolPlacement = 2;
  QeGePoint3d symbolCenter;
  double symbolRadius = 0.0;
  double symbolStartAngle = 0.0;
  double symbolEndAngle = 0.0;
};
