#pragma once
// The layout engine of radial and diametric dimensions: whether text and
// arrowheads sit inside the circle, where the text goes (by default, from
// a stored leader length, or where the user put it), the dimension-line
// pieces around the text and the extension arc. In plane coordinates:
// extLine1Point is the centre (radial) or the far chord point
// (diametric), extLine2Point the chord point.

#include "database/dimensions/recompute/engines/QeRecomputorEngine.h"

class QeRadialRecomputorEngine : public QeRecomputorEngine {
public:
  void moveText(int dimtmove, double arrowSizeValue, double extension) override;
  void moveTextWithDimLine(double) override;

  void computeCenter();
  void chooseFit(int dimtmove, int dimatfit, bool dimtix, bool dimtofl);
  void placeDefaultText();
  void layoutDimLine();
  void updateFlipLine();
  bool arrowsOutside() const { return !arrowsInside; }
  void applyLeaderLength();
  void placeMovedText(int dimtmove);
  void updateFarArrow(bool dimtofl);
  bool computeExtensionArc(double startAngle, double endAngle, double extension, double offset);

  void updateTextDirection();
  bool isNearHorizontal() const;
  void updateArrowDirections();
  bool isTextOffLine() const;
  double textClearance();
  void applyTextOffset();
  bool checkTextInside();
  int intersectTextBox(QeGePoint3d& first, QeGePoint3d& second, bool throughTips);
  double textLengthOnLine();
  void splitDimLine();
  void classifyMovedText(int dimtmove);
  void placeMovedTextInside();
  void updateOuterLines();

  QeGePoint3d center;
  double radius = 0.0;
  QeGePoint3d landingPoint;
  bool isRadial = true;
  QeGePoint3d outerLineStart, outerLineEnd;
  bool hasOuterLine = false;
  bool drawWholeDimLine = false;
  double leaderLength = 0.0;
  QeGePoint3d farOuterLineStart, farOuterLineEnd;
  bool hasFarOuterLine = false;
  QeGePoint3d flipLineStart, flipLineEnd;
  bool hasFlipLine = false;
  QeGeVector3d radialDirection{0.0, 0.0, 0.0};
  bool textShifted = false;
  bool drawFarArrow = false;
  bool textBeyondCenter = false;
  std::uint16_t fitMode = 3;
  bool forceTextInside = false;
  std::uint16_t textMovement = 0;
  double extArcStartAngle = 0.0;
  double extArcEndAngle = 0.0;
  bool landingOnChord = false;

private:
  bool textEmpty() const;
  void setOuterLine(const QeGePoint3d& start, const QeGeVector3d& direction, double length);
};
