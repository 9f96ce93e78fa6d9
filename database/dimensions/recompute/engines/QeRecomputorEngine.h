#pragma once
// The base of the layout engines: where a dimension's text goes, how large
// its box is and whether text and arrowheads fit between the extension
// lines. An engine is a plain value made for one build, in 2D plane
// coordinates (z is 0).

#include <cstdint>

#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeDbMText;

class QeRecomputorEngine {
public:
  virtual ~QeRecomputorEngine() = default;

  virtual void toPlane(const QeGeMatrix3d& matrix);
  virtual void setArrowSizes(double size1, double size2, double nominal, bool flip1, bool flip2);
  // Extents of the text in its own axes; kept once measured unless forced.
  // Without a text, an empty box at the text position.
  virtual void measureText(QeDbMText* text, bool force);
  virtual void measureInspectionTexts(QeDbMText* label, QeDbMText* rate, bool force);
  // The text extents grown by the gap (withSymbol: the arc-length engine's
  // box also holds its arc symbol).
  virtual void computeTextBox(bool withSymbol = true);
  virtual double textLengthAlongDimLine() const;
  virtual double textHeightValue(bool withGap) const;
  virtual double textWidthValue(bool withGap) const;
  // Mode 0 moves the dimension line with the text, 1 adds a leader, 2 moves
  // the text alone; the types do the work.
  virtual void moveText(int mode, double a, double b);
  virtual void moveTextWithDimLine(double) {}
  virtual void moveTextAddLeader(double, double) {}
  virtual void moveTextNoLeader(double) {}

  // DIMJUST, DIMTAD and the signed gap (negative frames the text).
  void setTextPlacement(int justification, int verticalPosition, double gap);
  void setInspectionParts(bool label, bool rate, bool frame);
  // Where text and arrowheads go by the fit mode (DIMATFIT 0-3).
  void resolveFit(int fitMode);
  double totalTextWidth() const;
  double maxTextHeight() const;
  // The angle a chord spans on a circle; pi for a zero radius.
  static double chordAngle(double chord, double radius);

  std::uint16_t textJustification = 0;
  std::uint16_t textVerticalPosition = 0;
  double textGap = 0.0;
  bool isTextFramed = false;
  double arrow1Size = 0.0;
  double arrow2Size = 0.0;
  double arrowSize = 0.0;
  bool flipArrow1 = false;
  bool flipArrow2 = false;
  bool arrow1Inside = true;
  bool arrow2Inside = true;
  bool hasInspectionLabel = false;
  bool hasInspectionRate = false;
  bool hasInspectionFrame = false;
  QeGePoint3d extLine1Point;
  QeGePoint3d extLine2Point;
  QeGePoint3d dimLineStart;
  QeGePoint3d dimLineEnd;
  QeGeVector3d extLine1Direction{1.0, 0.0, 0.0};
  QeGeVector3d extLine2Direction{1.0, 0.0, 0.0};
  QeGeVector3d arrow1Direction{1.0, 0.0, 0.0};
  QeGeVector3d arrow2Direction{1.0, 0.0, 0.0};
  QeGePoint3d arrow1Point;
  QeGePoint3d arrow2Point;
  bool arrowsInside = true;
  bool textInside = true;
  bool bothFit = false;
  bool textFits = false;
  bool preferTextInside = true;
  bool arrowsFit = false;
  QeGePoint3d finalTextPosition;
  QeGePoint3d textPosition;
  QeGeVector3d textDirection{1.0, 0.0, 0.0};
  double textAngle = 0.0;
  bool textRotationFixed = false;
  QeGeVector3d textUpDirection{0.0, 1.0, 0.0};
  QeGePoint3d labelPosition;
  QeGePoint3d ratePosition;
  bool breakLineForText = true;
  QeGeExtents3d textExtents;
  QeGeExtents3d textBox;
  QeGeExtents3d labelExtents;
  QeGeExtents3d rateExtents;
  bool textMovesDimLine = false;
  QeGePoint3d leaderStart;
  QeGePoint3d leaderEnd;
  bool hasLeaderLine = false;
  std::uint16_t textPlacement = 2;
  QeGePoint3d landingEnd;
  QeGePoint3d landingStart;
  QeGePoint3d landingLeaderPoint;
  bool hasLanding = false;
  QeGeVector3d textXAxis{1.0, 0.0, 0.0};
  QeGeVector3d textYAxis{0.0, 1.0, 0.0};
  bool textInsideHorizontal = false;
  bool textOutsideHorizontal = false;
  double verticalPositionFactor = 0.0;
  bool textHorizontal = false;
  bool hasSplitText = false;
  double secondLineHeight = 0.0;
  double firstLineHeight = 0.0;
  double splitTextWidth = 0.0;
};

// The extents of a multiline text in its own axes (its direction turned to
// the X axis while measured).
QeGeExtents3d qedimTextExtents(QeDbMText* text);
