// --viewports: every viewport of every paper layout, in tab order and the
// layout's viewport order, with what the plot protocol answers for it
// (standard scale type, whether it is standard, custom scale) and the view
// and plot extents the view protocol measures. `qedump --classes` also
// lists the view and plot protocol classes in their registration order.

#include <algorithm>
#include <string>
#include <vector>

#include "app/qedump/QeDump.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbHandle.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/layouts/QeDbAbstractPlotData.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbAdapterProtocols.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewport.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

std::string boxText(bool ok, const QeGeExtents3d& box) {
  if (!ok) return "none";
  if (!box.isValidExtents()) return "empty";
  const QeGePoint3d& lo = box.minPoint();
  const QeGePoint3d& hi = box.maxPoint();
  return qedumpReal(lo.x) + "," + qedumpReal(lo.y) + "," + qedumpReal(lo.z) + " " + qedumpReal(hi.x) + "," +
         qedumpReal(hi.y) + "," + qedumpReal(hi.z);
}

// `sheetToEye`: the layout's overall viewport's world-to-eye matrix.
void dumpViewport(QeDbViewport* vp, const QeGeMatrix3d& sheetToEye, std::ostream& out) {
  out << "  VIEWPORT " << vp->objectId().handle().toString().toUtf8() << " number=" << vp->number();
  try {
    const QeDbAbstractPlotData* plot = QeDbAbstractPlotData::of(vp);
    out << " standard=" << plot->standardScaleType(vp) << (plot->useStandardScale(vp) ? "" : "(custom)")
        << " scale=" << qedumpReal(plot->customScale(vp));
  } catch (const QeError& error) {
    out << " plot: " << error.description().toUtf8();
  }
  try {
    QeAbstractViewPE* view = QeAbstractViewPE::of(vp);
    QeGeExtents3d shown, plotted;
    const bool hasView = view->viewExtents(vp, shown);
    const bool hasPlot = view->plotExtents(vp, plotted);
    out << "\n    view extents " << boxText(hasView, shown) << "\n    plot extents " << boxText(hasPlot, plotted);
    // The viewport's frame on the sheet, in the sheet's eye coordinates.
    const QeGePoint3d c = vp->centerPoint();
    const double a = vp->width() / 2.0, b = vp->height() / 2.0;
    const QeGeExtents3d frame(QeGePoint3d(c.x - a, c.y - b, c.z), QeGePoint3d(c.x + a, c.y + b, c.z));
    out << "\n    frame " << boxText(true, qedbTransformedExtents(frame, sheetToEye));
  } catch (const QeError& error) {
    out << "\n    extents: " << error.description().toUtf8();
  }
  out << "\n";
}

}  // namespace

void qedumpViewports(QeDbDatabase* db, std::ostream& out) {
  for (const QeDumpLayout& entry : qedumpLayoutsInTabOrder(db)) {
    if (entry.model) continue;
    QeDbObjectPtr object;
    if (entry.layoutId.openObject(object, QeDb::kForRead) != 0) continue;
    auto* layout = dynamic_cast<QeDbLayout*>(object.get());
    if (!layout) continue;
    out << "LAYOUT " << entry.name << "\n";
    QeGeMatrix3d sheetToEye;
    bool first = true;
    for (const QeDbObjectId& id : layout->viewportIds()) {
      QeDbObjectPtr opened;
      if (id.openObject(opened, QeDb::kForRead) != 0) continue;
      auto* vp = dynamic_cast<QeDbViewport*>(opened.get());
      if (!vp) continue;
      if (first) {
        try {
          sheetToEye = QeAbstractViewPE::of(vp)->worldToEye(vp);
        } catch (const QeError&) {
        }
        first = false;
      }
      dumpViewport(vp, sheetToEye, out);
    }
  }
}

