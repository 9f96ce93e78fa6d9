#pragma once
// The layout engine of linear (aligned and rotated) dimensions: the
// dimension line and its pieces, where text and arrowheads go by the fit
// variables, text the user moved, the jog of a jogged dimension line and
// the second text line after "\X". Everything is in plane coordinates.

#include <vector>

#include "database/dimensions/recompute/engines/QeRecomputorEngine.h"

class QeDbMText;

class QeAlignedRecomputorEngine : public QeRecomputorEngine {
public:
  void toPlane(const QeGeMatrix3d& matrix) override;
  void moveTextWithDimLine(double arrowLength) override;
  void moveTextAddLeader(double arrowLength, double extLineExtension) override;
  void moveTextNoLeader(double extLineExtension) override;
  virtual void placeTextInside(double extLineExtension);
  virtual void liftText();

  // ---- Geometry and dimension-line pieces.
  void setDimLineGeometry(double obliqueAngle, bool isRotated, double rotation);
  void setArrowDirections();
  void setDimLinePieces();
  void cutDimLineForText();
  void cutHalfDimLineForText();
  void setOutsideLines(bool suppressOutside, double dimLineExtension);
  int intersectTextBox(QeGePoint3d& first, QeGePoint3d& second, bool useDimLine);
  double textChordLengthValue();
  double horizontalChordLength();
  void makeTextDirectionReadable();

  // ---- Fit and default placement.
  void decideFit(int fitMode, bool forceTextInside);
  void testFit(bool checkText, bool checkArrows, bool withGap);
  void placeText(int textMovement, double extLineExtension);
  void computeTextUpDirection();
  double textLiftDistance();
  double unalignedTextHalfExtent();
  void lengthenExtLineForText();
  void placeTextOutside();
  void placeTextBesideExtLine(double largestArrow);
  void placeHorizontalTextOutside();

  // ---- Moved text, leaders, jog, second line.
  void fitUserTextWithDimLine();
  bool fitUserTextWithLeader(double extLineExtension);
  void fitUserTextFree(double extLineExtension);
  void moveDimLineThroughText(const QeGePoint3d& p);
  void placeMovedTextOutside(int textMovement, double extLineExtension);
  void setLeaderToText(const QeGePoint3d& p, const QeGeVector3d& v);
  void setHorizontalLeader(const QeGePoint3d& onLine, const QeGePoint3d& bend);
  void setTextExtLine(const QeGePoint3d& start, double signedLength);
  bool buildDimLineJog(QeGePoint3d& jogPosition, double heightFactor, std::vector<QeGePoint3d>& points,
                       QeDbMText* text, bool flag1, bool flag2);
  void placeSecondText(QeDbMText* text2, std::vector<QeGePoint3d>& points);

  double textChordLength = 0.0;
  bool hasTextChordLength = false;
  QeGeVector3d landingDirection{1.0, 0.0, 0.0};
  bool isDimLineHorizontal = false;
  QeGePoint3d dimLinePoint;
  QeGePoint3d dimLineMidPoint;
  QeGePoint3d trimmedDimLineStart;
  QeGePoint3d trimmedDimLineEnd;
  QeGePoint3d textCut1;
  QeGePoint3d textCut2;
  QeGeVector3d dimDirection{1.0, 0.0, 0.0};
  QeGeVector3d extDirection{0.0, 1.0, 0.0};
  QeGePoint3d outsideLine1Start, outsideLine1End;
  bool hasOutsideLine1 = false;
  QeGePoint3d outsideLine2Start, outsideLine2End;
  bool hasOutsideLine2 = false;
  bool isOneHalfSuppressed = false;
  bool fitsTogether = true;
  bool isSplitAtJog = false;
  QeGePoint3d jogSplitStart, jogSplitEnd;
  bool isLandingOpposite = false;
  int fitMode = 0;
  bool textBesideFirstLine = false;

private:
  // Text position and tips in the frame of the dimension line (origin at
  // its midpoint, x along it).
  void localFrame(QeGePoint3d& t, QeGePoint3d& s1, QeGePoint3d& s2) const;
  double span() const { return (dimLineEnd - dimLineStart).length(); }
  bool unaligned() const { return textRotationFixed; }
  void extLineCrossings(const QeGePoint3d& p);
};
