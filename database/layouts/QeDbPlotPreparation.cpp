/*
 * Turns a page setup into paper, printable and device rectangles, and then into the view through
 * which the current layout is plotted. qedbPreparePlot reads the settings, turns paper and margins
 * by the rotation, settles the scale and rounds the plotted rectangle to whole points.
 * qedbPlotView runs it first, because the plot type picks both the source object and the area, and
 * one of the areas is built from the printable rectangle and the scale. The area is gathered in
 * the source's eye coordinates, and its centre is taken back to world space at the end.
 */
#include "database/layouts/QeDbPlotPreparation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbViewportViewData.h"
#include "database/tables/QeDbViewportTable.h"
#include "kernel/QeError.h"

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
    // The old values are copied first because each assignment below overwrites a margin that
    // another one still needs. Left 20, bottom 7.5, right 10 and top 5 become left 5, bottom 20,
    // right 7.5 and top 10.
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
  // qedbPlotView divides by this scale, so a zero, tiny or non-finite value becomes 1 here. A
  // custom scale of 1 to 0 gives 0 above and ends as 1, while 1 to 2 stays 0.5.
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
  // Margins that together exceed the paper give an empty area, not one with its edges exchanged.
  const double width = std::max(0.0, p.printableMax.x - p.printableMin.x);
  const double height = std::max(0.0, p.printableMax.y - p.printableMin.y);
  // Takes a length in millimetres but a limit already in points. The inner max keeps the upper
  // bound from falling below 0, as std::clamp requires, and non-finite input gives 0 before it can
  // reach lround. On a sheet 297 mm wide, 20 mm is 56.69 points and becomes 57.
  auto points = [&](double mm, double limit) {
    if (!std::isfinite(mm) || !std::isfinite(limit)) return 0;
    return static_cast<int>(std::lround(std::clamp(mm * k, 0.0, std::max(0.0, limit))));
  };
  p.deviceLeft = points(left, p.paperWidthPoints);
  p.deviceBottom = points(bottom, p.paperHeightPoints);
  // Each edge is clamped by itself, so an origin that pushes the area over the paper's edge cuts
  // the rectangle short and does not move it back.
  p.deviceRight = points(left + width, p.paperWidthPoints);
  p.deviceTop = points(bottom + height, p.paperHeightPoints);
  return p;
}

namespace {

// A table of another class throws; a null id is passed on for the caller to test.
QeDbObjectId recordNamed(const QeDbObjectId& tableId, const QeString& name) {
  QeDbObjectPtr table = tableId.openObjectOrThrow(QeDb::kForRead);
  auto* symbols = dynamic_cast<QeDbSymbolTable*>(table.get());
  if (!symbols) QeThrowNotThatKindOfClass(table->classDescriptor(), QeDbSymbolTable::desc());
  return symbols->getIdAt(name);
}

}  // namespace

QeDbPlotView qedbPlotView(QeDbDatabase* db, bool paper) {
  if (!db) throw QeError(eQeNoDatabase);
  QeDbObjectPtr layoutObject = qedblayout::currentLayoutId(db).openObjectOrThrow(QeDb::kForRead);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) QeThrowNotThatKindOfClass(layoutObject->classDescriptor(), QeDbLayout::desc());
  QeDbPlotView view;
  view.plot = qedbPreparePlot(layout);
  const QeDbPlotPreparation& plot = view.plot;

  QeDbObjectId sourceId;
  // The named view is tested before the paper flag, so it is the source for a sheet too.
  if (plot.plotType == 3) {
    sourceId = recordNamed(db->viewTableId(), layout->plotViewName());
    if (sourceId.isNull()) throw QeError(eQeKeyNotFound);
  } else if (paper) {
    sourceId = layout->overallViewportId();
  } else {
    QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow(QeDb::kForRead);
    auto* viewports = dynamic_cast<QeDbSymbolTable*>(table.get());
    if (!viewports) QeThrowNotThatKindOfClass(table->classDescriptor(), QeDbSymbolTable::desc());
    sourceId = qedbViewportTableFindActiveRecordId(viewports);
  }
  if (sourceId.isNull()) throw QeError(eQeNullObjectId);
  QeDbObjectPtr source = sourceId.openObjectOrThrow(QeDb::kForRead);
  const QeAbstractViewPE* pe = QeAbstractViewPE::of(source.get());
  view.direction = qedbUnitOr(pe->direction(source.get()), QeGeVector3d(0.0, 0.0, 1.0));
  view.upVector = pe->upVector(source.get());
  const QeGeMatrix3d toEye = pe->worldToEye(source.get());

  // The source's own view: its field about the point it looks at, the
  // origin of its eye coordinates.
  const double w = pe->fieldWidth(source.get()), h = pe->fieldHeight(source.get());
  QeGePoint2d lo(-w / 2.0, -h / 2.0), hi(w / 2.0, h / 2.0);
  // Extents without a valid range leave lo and hi as they are, which is how an empty space falls
  // back to the source's own view. The depth along the view is dropped.
  auto take = [&](const QeGeExtents3d& eye) {
    if (!eye.isValidExtents()) return;
    lo = QeGePoint2d(eye.minPoint().x, eye.minPoint().y);
    hi = QeGePoint2d(eye.maxPoint().x, eye.maxPoint().y);
  };
  const bool paperSpace = paper && plot.plotType != 3;
  switch (plot.plotType) {
    case 1: {
      QeGeExtents3d world;
      const QeDbObjectId block = paperSpace ? layout->blockTableRecordId() : db->modelSpaceId();
      if (qedbBlockWorldExtents(block, world)) take(qedbTransformedExtents(world, toEye));
      break;
    }
    case 2:
      take(paperSpace ? qedbLimitsInEye(pe, source.get(), db->getPLIMMIN(), db->getPLIMMAX())
                      : qedbLimitsInEye(pe, source.get(), db->getLIMMIN(), db->getLIMMAX()));
      break;
    case 4: {  // the window's corners seen on the view plane
      double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
      layout->plotWindowArea(xmin, ymin, xmax, ymax);
      QeGeExtents3d window;
      window.addPoint(QeGePoint3d(xmin, ymin, 0.0));
      window.addPoint(QeGePoint3d(xmax, ymax, 0.0));
      take(qedbTransformedExtents(window, toEye));
      break;
    }
    case 5: {
      QeGeExtents3d printable;
      // Dividing paper lengths by the scale gives drawing units: at scale 2, an x range of 20 to
      // 277 becomes 10 to 138.5.
      printable.addPoint(QeGePoint3d(plot.printableMin.x / plot.scale, plot.printableMin.y / plot.scale, 0.0));
      printable.addPoint(QeGePoint3d(plot.printableMax.x / plot.scale, plot.printableMax.y / plot.scale, 0.0));
      take(qedbTransformedExtents(printable, toEye));
      break;
    }
    default:  // 0 and 3: the source's own view
      break;
  }
  view.fieldWidth = std::fabs(hi.x - lo.x);
  view.fieldHeight = std::fabs(hi.y - lo.y);
  // The centre is put at eye depth 0 before it goes back to world space. Corners (-10, -5) and
  // (30, 15) give a field of 40 by 20 and an eye centre of (10, 5).
  QeGePoint3d centre((lo.x + hi.x) / 2.0, (lo.y + hi.y) / 2.0, 0.0);
  centre.transformBy(pe->eyeToWorld(source.get()));
  view.target = centre;
  return view;
}
