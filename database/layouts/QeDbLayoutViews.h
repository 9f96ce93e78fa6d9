#pragma once
// The views a graphics device needs to show a layout: for the model layout
// one per "*Active" viewport record, for a paper layout one for the sheet
// (its overall viewport) and one per further viewport up to MAXACTVP.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObjectId.h"

class QeDbDatabase;
class QeGsDevice;
class QeGsView;

struct QeDbLayoutViews {
  // The sheet's view (paper layouts), null for the model layout.
  QeGsView* overall = nullptr;
  // Every view made, the overall one first, in the device's order.
  std::vector<QeGsView*> views;
};

// The views of a paper layout; a layout without an overall viewport gets a
// default one (8.4 x 6.4, metric 205.6 x 156) zoomed to what it shows.
// The paper layout's overall viewport, made when it has none (8.4 x 6.4,
// metric 205.6 x 156, zoomed to what it shows); a layout that had no paper
// gets the default one, plotted to fit its extents. Nothing is made while
// the layout is being undone.
QeDbObjectId qedbEnsureOverallViewport(const QeDbObjectId& layoutId);
QeDbLayoutViews qedbMakePaperLayoutViews(QeGsDevice* device, const QeDbObjectId& layoutId);
QeDbLayoutViews qedbMakeModelLayoutViews(QeGsDevice* device, QeDbDatabase* db);
// The current layout's views (model space when TILEMODE is 1).
QeDbLayoutViews qedbMakeActiveLayoutViews(QeGsDevice* device, QeDbDatabase* db);

// The 24 lineweights in device units for a display scale.
std::vector<std::uint8_t> qedbLineweightTable(double scale);
