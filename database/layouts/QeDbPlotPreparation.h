#pragma once
// A page setup made ready for plotting: the paper turned by the plot
// rotation, the margins, the scale and the rectangle of the device in whole
// points that the plotted area fills.

#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeDbDatabase;
class QeDbPlotSettings;

struct QeDbPlotPreparation {
  // Paper and margins in millimetres, turned by the rotation.
  double paperWidth = 0.0;
  double paperHeight = 0.0;
  double leftMargin = 0.0;
  double bottomMargin = 0.0;
  double rightMargin = 0.0;
  double topMargin = 0.0;
  // The same in points (72 to the inch).
  double paperWidthPoints = 0.0;
  double paperHeightPoints = 0.0;
  double leftMarginPoints = 0.0;
  double bottomMarginPoints = 0.0;
  double rightMarginPoints = 0.0;
  double topMarginPoints = 0.0;
  // The plot origin (millimetres), its coordinates exchanged when turned.
  QeGePoint2d origin;
  // The printable area in millimetres: inside the margins.
  QeGePoint2d printableMin;
  QeGePoint2d printableMax;
  int rotation = 0;
  int plotType = 0;
  bool fitToPaper = false;
  bool centered = false;
  bool metricPaper = false;
  // Paper units per drawing unit; never 0.
  double scale = 1.0;
  // The device rectangle in whole points, y upward from the paper's
  // lower left corner.
  int deviceLeft = 0;
  int deviceBottom = 0;
  int deviceRight = 0;
  int deviceTop = 0;
};

// Millimetres to points.
inline constexpr double kQeDbPointsPerMillimetre = 72.0 / 25.4;

// The plot of the settings (open for read).
QeDbPlotPreparation qedbPreparePlot(const QeDbPlotSettings* settings);

// The current layout plotted by its page setup: the view to plot through,
// centred on the area the plot type names and spanning it.
struct QeDbPlotView {
  QeDbPlotPreparation plot;
  QeGePoint3d target;
  QeGeVector3d direction{0.0, 0.0, 1.0};
  QeGeVector3d upVector{0.0, 1.0, 0.0};
  double fieldWidth = 0.0;
  double fieldHeight = 0.0;
};

// The view's source is the view record the page setup names for a view plot
// (eQeKeyNotFound when the view table has none of that name), else the
// layout's overall viewport for a sheet (`paper`), else the "*Active"
// viewport record. The area, in the source's eye coordinates, by plot type:
// 0 the source's view, 1 the extents of the layout's space (the source's
// view when it is empty), 2 its limits, 3 the named view, 4 the window,
// 5 the printable area over the scale (on the sheet). eQeNullObjectId
// without a source.
QeDbPlotView qedbPlotView(QeDbDatabase* db, bool paper);
