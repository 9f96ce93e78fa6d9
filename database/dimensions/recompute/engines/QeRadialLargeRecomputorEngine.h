#pragma once
// The layout engine of jogged radial dimensions: the leg from the chord
// point towards the centre, the jog through the jog point, the stub to the
// override centre and the text on the first leg.

#include "database/dimensions/recompute/engines/QeRecomputorEngine.h"

class QeRadialLargeRecomputorEngine : public QeRecomputorEngine {
public:
  void toPlane(const QeGeMatrix3d& matrix) override;

  void computeJogGeometry();
  void updateJogTextDirection();
  void placeJogText(int dimtmove);
  void applyJogTextOffset(int dimtmove);
  void splitFirstLegForText();
  bool computeJogExtensionArc(double startAngle, double endAngle, double extension, double offset);

  QeGePoint3d center;
  QeGePoint3d chordPoint;
  QeGePoint3d overrideCenter;
  QeGePoint3d jogPoint;
  QeGePoint3d arrowTail;
  QeGePoint3d jogEnd;
  QeGePoint3d jogStart;
  double jogAngle = 1.5707963267948966;
  bool splitFirstLeg = false;
  QeGePoint3d farTextCrossing, nearTextCrossing;
  QeGeVector3d legDirection{1.0, 0.0, 0.0};
  double extArcStartAngle = 0.0;
  double extArcEndAngle = 0.0;
  std::uint16_t textCrossingCount = 0;
};
