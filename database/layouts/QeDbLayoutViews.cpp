/*
 * Makes the graphics views that show a layout on a device. The active-layout entry picks model or
 * paper space by TILEMODE; each branch then walks its database records, makes a view for those
 * that qualify through one shared helper and aims its camera. The paper branch first makes sure
 * the layout has an overall viewport, because that sheet's centre and size are the frame in which
 * the other viewports are placed. A null device or database gives a result without views. The
 * lineweight table at the end stands apart and depends on nothing but the display scale.
 */
#include "database/layouts/QeDbLayoutViews.h"

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbPlotSettingsValidator.h"
#include "geometry/QeGeExtents2d.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "graphics/gs/QeGsView.h"

namespace {

// Throws when the device yields no view, so callers use the result unchecked. Adding to the device
// and to the list happen together, which keeps the list in the device's order.
QeGsView* newView(QeGsDevice* device, QeDbLayoutViews& out) {
  QeGsView* view = device->createView();
  if (!view) throw QeError(eQeNullObjectPointer);
  device->add(view);
  out.views.push_back(view);
  return view;
}

// The camera of a database view through its view extension.
void copyCamera(QeGsView* view, const QeRxObject* source) {
  QeAbstractViewPE* pe = QeAbstractViewPE::of(source);
  const QeGePoint3d target = pe->target(source);
  // The eye point is the target moved out along the view direction: target (0,0,0) with direction
  // (0,0,1) is seen from (0,0,1).
  view->setView(target + pe->direction(source), target, pe->upVector(source), pe->fieldWidth(source),
                pe->fieldHeight(source), pe->isPerspective(source) ? QeGsView::kPerspective : QeGsView::kParallel);
}

bool usable(const QeDbViewport* vp) {
  const QeDbViewportImpl* v = vp->viewportImpl();
  // The test is on magnitude, so negative sizes pass and sizes near zero do not.
  return std::fabs(v->viewHeight) > 1e-10 && std::fabs(v->width) > 1e-10 && std::fabs(v->height) > 1e-10;
}

}  // namespace

QeDbObjectId qedbEnsureOverallViewport(const QeDbObjectId& layoutId) {
  QeDbObjectPtr layoutObject = layoutId.openObjectOrThrow(QeDb::kForRead);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  QeDbDatabase* db = layout->database();
  QeDbObjectId overallId = layout->overallViewportId();
  // The id goes back as found, so a caller can get a null or erased one here.
  if (!db || layout->isBeingUndone()) return overallId;
  if (overallId.isErasedOrNull()) {
    QeDbObjectPtr block = layout->blockTableRecordId().openObjectOrThrow(QeDb::kForWrite);
    auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
    if (!record) throw QeError(eQeNotThatKindOfClass);
    QeDbViewportPtr vp = QeDbViewport::createObject();
    const bool metric = db->getMEASUREMENT() == 1;
    // Appended before its id is read below, since joining the block is what brings it into the
    // database.
    qedbblock::appendEntity(record, vp.get());
    vp->setDatabaseDefaults(db);
    vp->setWidth(metric ? 205.6 : 8.4);
    vp->setHeight(metric ? 156.0 : 6.4);
    // View height equal to paper height makes one unit in the view one unit on the sheet, 156 on
    // 156 in metric.
    vp->setViewHeight(vp->height());
    overallId = vp->objectId();
    // Viewport and block are let go before the lists are refreshed and the viewport is opened for
    // write a second time.
    vp.release();
    block.release();
    qedbRefreshViewportLists(layout);
    // Zoomed once the layout knows it as its sheet: it shows the paper, not
    // the model.
    QeDbObjectPtr sheet = overallId.openObjectOrThrow(QeDb::kForWrite);
    if (auto* overall = dynamic_cast<QeDbViewport*>(sheet.get())) overall->setStandardScale(0);
  }
  // A layout that had no paper takes the default one, fitted to its extents,
  // with the paper limits on the sheet.
  QeDbHostAppServices* host = db->appServices();
  if (host && host->plotValidator()) {
    // The layout was opened for read, and both the paper defaults and the validator calls change
    // it.
    if (!layout->isWriteEnabled()) layout->upgradeToWrite();
    if (qedbApplyPaperDefaults(layout, db)) {
      // The validator fits the scale to the extents as it sets them (the
      // paper's corners then follow the fit). A fit it cannot make leaves
      // the settings it stored, and the sheet still shows.
      QeDbPlotSettingsValidator* validator = host->plotValidator();
      validator->setStandardScaleIndex(layout, 0);
      validator->setPlotAreaKind(layout, 1);
      QeGePoint3d paper[4], printable[4];
      qedbPaperGeometry(layout, paper, printable);
      // Starts inside out so that the first corner sets both ends: corners (0,0) and (297,210) end
      // as minimum (0,0) and maximum (297,210).
      QeGeExtents2d sheet(QeGePoint2d(1e20, 1e20), QeGePoint2d(-1e20, -1e20));
      for (const QeGePoint3d& corner : paper) sheet.addPoint(QeGePoint2d(corner.x, corner.y));
      qedbSetLayoutHeaderPoint(db, u"PLIMMIN", QeGePoint3d(sheet.minPoint().x, sheet.minPoint().y, 0.0));
      qedbSetLayoutHeaderPoint(db, u"PLIMMAX", QeGePoint3d(sheet.maxPoint().x, sheet.maxPoint().y, 0.0));
    }
  }
  return overallId;
}

QeDbLayoutViews qedbMakePaperLayoutViews(QeGsDevice* device, const QeDbObjectId& layoutId) {
  QeDbLayoutViews out;
  if (!device) return out;
  // Done before the layout is opened here, as it may need the layout for write.
  const QeDbObjectId overallId = qedbEnsureOverallViewport(layoutId);
  QeDbObjectPtr layoutObject = layoutId.openObjectOrThrow(QeDb::kForRead);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  QeDbDatabase* db = layout->database();
  QeDbObjectPtr overallObject = overallId.openObjectOrThrow(QeDb::kForRead, true);
  auto* overall = dynamic_cast<QeDbViewport*>(overallObject.get());
  if (!overall) throw QeError(eQeNotThatKindOfClass);
  out.overall = newView(device, out);
  copyCamera(out.overall, overall);
  overall->setGsView(out.overall);

  // The sheet spans the device; other viewports sit where they are on it.
  const QeGePoint3d sheet = overall->centerPoint();
  const double sheetWidth = overall->width(), sheetHeight = overall->height();
  const int most = db ? db->getMAXACTVP() : 64;
  // The sheet's own view takes the first place: with MAXACTVP 3, two further viewports that are on
  // get a view before the loop stops.
  int count = 1;
  for (const QeDbObjectId& id : layout->viewportIds()) {
    if (count >= most) break;
    if (id == overallId || id.isNull() || id.isErased()) continue;
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    auto* vp = dynamic_cast<QeDbViewport*>(object.get());
    if (!vp) throw QeError(eQeNotThatKindOfClass);
    if (!usable(vp)) continue;
    QeGsView* view = newView(device, out);
    copyCamera(view, vp);
    // A sheet without size would divide by zero, so the view then keeps the device area it was
    // made with.
    if (sheetWidth > 1e-10 && sheetHeight > 1e-10) {
      const QeGePoint3d c = vp->centerPoint();
      // Device coordinates run from 0 to 1 across the sheet. On a 10 x 8 sheet centred at (5,4), a
      // 4 x 2 viewport centred at (3,3) starts at (0.1,0.25) and ends at (0.5,0.5).
      const double x0 = (c.x - vp->width() / 2 - (sheet.x - sheetWidth / 2)) / sheetWidth;
      const double y0 = (c.y - vp->height() / 2 - (sheet.y - sheetHeight / 2)) / sheetHeight;
      view->setViewport(QeGePoint2d(x0, y0), QeGePoint2d(x0 + vp->width() / sheetWidth, y0 + vp->height() / sheetHeight));
    }
    vp->setGsView(view);
    if (!vp->isOn()) {
      // An off viewport keeps its view hidden and leaves its place to others.
      if (view->isVisible()) view->hide();
      continue;
    }
    ++count;
  }
  return out;
}

QeDbLayoutViews qedbMakeModelLayoutViews(QeGsDevice* device, QeDbDatabase* db) {
  QeDbLayoutViews out;
  if (!device || !db) return out;
  QeDbObjectPtr tableObject = db->viewportTableId().openObjectOrThrow(QeDb::kForRead);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  // Several records may share the name "*Active", one for each tile of the model layout, so the
  // whole table is walked instead of looking the name up once.
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); it && !it->done(); it->step()) {
    QeDbObjectPtr record = qedbTablesOpen(it->getRecordId(), QeDb::kForRead, false);
    auto* fields = record ? dynamic_cast<QeDbViewportRecordImpl*>(record->impl()) : nullptr;
    auto* named = dynamic_cast<QeDbSymbolTableRecord*>(record.get());
    if (!fields || !named || named->getName().compareIgnoringCase(u"*Active") != 0) continue;
    QeGsView* view = newView(device, out);
    const QeViInfo& v = fields->view;
    const QeGeVector3d up = qedbViewUpVector(v.viewDirection, v.twistAngle);
    const QeGeVector3d x = up.crossProduct(v.viewDirection.length() > 1e-10 ? v.viewDirection / v.viewDirection.length()
                                                                           : QeGeVector3d(0, 0, 1));
    // The view centre is an offset in the view plane, so it moves the target along the view's x
    // and up axes. Direction (0,0,2) with up (0,1,0) gives x (1,0,0), and centre (3,4) moves
    // target (0,0,0) to (3,4,0).
    const QeGePoint3d target = v.viewTarget + x * v.viewCenter.x + up * v.viewCenter.y;
    view->setView(target + v.viewDirection, target, up, fields->viewWidth, v.viewHeight,
                  (v.viewMode & 0x1) ? QeGsView::kPerspective : QeGsView::kParallel);
  }
  return out;
}

QeDbLayoutViews qedbMakeActiveLayoutViews(QeGsDevice* device, QeDbDatabase* db) {
  // A null database also goes this way, where it yields an empty result.
  if (!db || db->getTILEMODE()) return qedbMakeModelLayoutViews(device, db);
  QeDbObjectPtr block = qedbTablesOpen(db->paperSpaceId(), QeDb::kForRead, false);
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
  if (!record) return QeDbLayoutViews();
  return qedbMakePaperLayoutViews(device, qedbblock::layoutId(record));
}

std::vector<std::uint8_t> qedbLineweightTable(double scale) {
  static const int kFactors[24] = {2, 2, 2, 2, 2, 2, 2, 2, 6, 6, 8, 10, 10, 12, 14, 16, 18, 20, 20, 24, 26, 28, 30, 30};
  std::vector<std::uint8_t> table(24);
  // Adding 0.5 before the cut rounds to the nearest whole unit: at scale 1.25 a factor of 6 gives
  // 7.5 and is stored as 8.
  for (int i = 0; i < 24; ++i)
    table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<long long>(kFactors[i] * scale + 0.5));
  return table;
}
