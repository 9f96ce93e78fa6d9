#include "graphics/db/QeGsLayoutHelperService.h"

#include "database/core/QeDbDatabase.h"
#include "database/layouts/QeDbGsViewData.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbPlotPreparation.h"
#include "graphics/db/QeGsLayoutHelper.h"
#include "graphics/db/QeGsModelLayoutHelper.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeError.h"

namespace {

// The view a helper plots or zooms: the sheet's for a paper helper, the
// active one for a model helper. eQeInvalidInput for another device.
// With `plotting` the helper's device axes become those of the device
// rectangle of a plot: y grows upwards from the paper's lower left corner.
QeGsViewImpl* helperView(QeGsDevice* helper, bool& paper, bool plotting = false) {
  QeGsView* view = nullptr;
  if (auto* sheet = dynamic_cast<QeGsPaperLayoutHelper*>(helper)) {
    paper = true;
    if (plotting) sheet->setDeviceAxes(false, false);
    view = sheet->overallView();
  } else if (auto* model = dynamic_cast<QeGsModelLayoutHelper*>(helper)) {
    paper = false;
    if (plotting) model->setDeviceAxes(false, false);
    view = model->activeView();
  } else {
    throw QeError(eQeInvalidInput);
  }
  auto* impl = dynamic_cast<QeGsViewImpl*>(view);
  if (!impl) throw QeError(eQeNullObjectPointer);
  return impl;
}

QeAbstractViewPeForGsView* gsViewProtocol(QeGsViewObject& view) {
  auto* pe = dynamic_cast<QeAbstractViewPeForGsView*>(QeAbstractViewPE::of(&view));
  if (!pe) throw QeError(eQeNotThatKindOfClass);
  return pe;
}

// The viewport the drawing works in, whichever helper shows it.
QeDbObjectId activeViewportId(QeDbDatabase* db) {
  QeDbObjectPtr object = qedblayout::currentLayoutId(db).openObjectOrThrow(QeDb::kForRead);
  auto* layout = dynamic_cast<QeDbLayout*>(object.get());
  if (!layout) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbLayout::desc());
  return layout->currentViewportId();
}

}  // namespace

std::unique_ptr<QeGsDevice> QeGsLayoutHelperService::setupLayoutHelper(QeGsDevice* device,
                                                                        const QeDbObjectId& layoutId,
                                                                        QeDbDatabase* db) {
  auto* vectorizing = dynamic_cast<QeGsBaseVectorizeDevice*>(device);
  if (!vectorizing || !db) throw QeError(eQeInvalidInput);
  bool model = false;
  {
    QeDbObjectPtr object = layoutId.openObjectOrThrow(QeDb::kForRead);
    auto* layout = dynamic_cast<QeDbLayout*>(object.get());
    if (!layout) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbLayout::desc());
    model = layout->blockTableRecordId() == db->modelSpaceId();
  }
  // The helper bound to its drawing, its views made, its set-up finished.
  if (model) {
    std::unique_ptr<QeGsModelLayoutHelper> helper = createModelLayoutHelper(vectorizing, layoutId);
    helper->setup();
    return helper;
  }
  std::unique_ptr<QeGsPaperLayoutHelper> helper = createPaperLayoutHelper(vectorizing, layoutId);
  helper->setup();
  return helper;
}

void QeGsLayoutHelperService::setupPlot(QeRxObject*, QeGsDevice* helper, QeDbDatabase* db) {
  bool paper = false;
  QeGsViewImpl* view = helperView(helper, paper, true);
  const QeDbPlotView plot = qedbPlotView(db, paper);
  // The rectangle first, the view filling it: the view keeps its field to
  // the rectangle's shape.
  view->setViewport(QeGePoint2d(0.0, 0.0), QeGePoint2d(1.0, 1.0));
  view->setViewportPoints(QeGePoint2d(plot.plot.deviceLeft, plot.plot.deviceBottom),
                          QeGePoint2d(plot.plot.deviceRight, plot.plot.deviceTop));
  QeGsViewObject target(view);
  gsViewProtocol(target)->setView(&target, plot.target, plot.direction, plot.upVector, plot.fieldWidth,
                                  plot.fieldHeight, false, QeGeVector2d(0.0, 0.0));
}

void QeGsLayoutHelperService::zoomActiveViewToExtents(QeRxObject*, QeGsDevice* helper, QeDbDatabase* db,
                                                      bool exact) {
  if (!db) throw QeError(eQeInvalidInput);
  bool paper = false;
  QeGsViewImpl* view = helperView(helper, paper);
  const QeDbObjectId viewportId = activeViewportId(db);
  if (viewportId.isNull()) throw QeError(eQeNullObjectId);
  QeDbObjectPtr viewport = viewportId.openObjectOrThrow(QeDb::kForRead);
  QeGsViewObject target(view);
  QeAbstractViewPeForGsView* pe = gsViewProtocol(target);
  pe->setViewFromObject(&target, viewport.get());
  // The sheet's view spans the whole device.
  if (paper) pe->setViewportRectangle(&target, QeGePoint2d(0.0, 0.0), QeGePoint2d(1.0, 1.0));
  QeGeExtents3d extents;
  if (QeAbstractViewPE::of(viewport.get())->worldExtents(viewport.get(), extents))
    pe->zoomExtents(&target, &extents, exact ? 1.0 : 1.02);
}

QeGsLayoutHelperService& QeGsLayoutHelperService::instance() {
  static QeGsLayoutHelperService service;
  return service;
}
