#include "database/layouts/QeDbPlotPreparation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "database/layouts/QeDbPlotSettings.h"

QeDbPlotPreparation qedbPreparePlot(const QeDbPlotSettings* settings) {
  QeDbPlotPreparation p;
  p.fitToPaper = settings->useStandardScale() && settings->standardScaleType() == 0;
  p.centered = settings->plotCentered();
  p.metricPaper = settings->plotPaperUnits() != 0;
  settings->paperSize(p.paperWidth, p.paperHeight);
  double x = 0.0, y = 0.0;
  settings->plotOrigin(x, y);
  settings->paperMargins(p.leftMargin, p.bottomMargin, p.rightMargin, p.topMargin);
  p.plotType = settings->plotType();
  p.rotation = settings->plotRotation();
  // A quarter turn either way lays the sheet on its side: the margins go
  // round with it.
  if (p.rotation == 1 || p.rotation == 3) {
    std::swap(p.paperWidth, p.paperHeight);
    std::swap(x, y);
    const double left = p.leftMargin, bottom = p.bottomMargin, right = p.rightMargin, top = p.topMargin;
    p.topMargin = right;
    p.rightMargin = bottom;
    p.bottomMargin = left;
    p.leftMargin = top;
  }
  p.origin = QeGePoint2d(x, y);

  double scale = 1.0;
  if (settings->useStandardScale()) {
    scale = settings->standardScaleFactor();
  } else {
    double numerator = 1.0, denominator = 1.0;
    settings->customPrintScale(numerator, denominator);
    scale = denominator != 0.0 ? numerator / denominator : 0.0;
  }
  if (!std::isfinite(scale) || std::fabs(scale) <= 1e-10) scale = 1.0;
  p.scale = scale;

  p.printableMin = QeGePoint2d(p.leftMargin, p.bottomMargin);
  p.printableMax = QeGePoint2d(p.paperWidth - p.rightMargin, p.paperHeight - p.topMargin);
  const double k = kQeDbPointsPerMillimetre;
  p.paperWidthPoints = p.paperWidth * k;
  p.paperHeightPoints = p.paperHeight * k;
  p.leftMarginPoints = p.leftMargin * k;
  p.bottomMarginPoints = p.bottomMargin * k;
  p.rightMarginPoints = p.rightMargin * k;
  p.topMarginPoints = p.topMargin * k;

  // The plot fills the printable area, moved by the origin unless it is
  // centred there; whole points, never outside the sheet.
  double left = p.printableMin.x, bottom = p.printableMin.y;
  if (!p.centered) {
    left += p.origin.x;
    bottom += p.origin.y;
  }
  const double width = std::max(0.0, p.printableMax.x - p.printableMin.x);
  const double height = std::max(0.0, p.printableMax.y - p.printableMin.y);
  auto points = [&](double mm, double limit) {
    if (!std::isfinite(mm) || !std::isfinite(limit)) return 0;
    return static_cast<int>(std::lround(std::clamp(mm * k, 0.0, std::max(0.0, limit))));
  };
  p.deviceLeft = points(left, p.paperWidthPoints);
  p.deviceBottom = points(bottom, p.paperHeightPoints);
  p.deviceRight = points(left + width, p.paperWidthPoints);
  p.deviceTop = points(bottom + height, p.paperHeightPoints);
  return p;
}
