#pragma once
// The way from the database's graphics extension to the layout helpers.
// The helpers live in the graphics library above the database, so the
// database cannot make them: that library installs its service at start-up
// (qegsdbStartAdapters) and the extension's helper operations go through
// it. Until then the default service answers eQeNotInitializedYet:
// without the graphics library there is no device to set a layout up on.

#include <memory>

#include "database/core/QeDbObjectId.h"

class QeDbDatabase;
class QeGsDevice;
class QeRxObject;

class QeDbLayoutHelperService {
public:
  virtual ~QeDbLayoutHelperService() = default;
  // The layout's helper (paper or model) set up on the device; it forwards
  // to the device, which must outlive it.
  virtual std::unique_ptr<QeGsDevice> setupLayoutHelper(QeGsDevice* device, const QeDbObjectId& layoutId,
                                                        QeDbDatabase* db);
  // The helper's view and device rectangle made ready to plot the current
  // layout by its page setup.
  virtual void setupPlot(QeRxObject* viewSource, QeGsDevice* helper, QeDbDatabase* db);
  // The helper's view set from the active viewport and fitted to its
  // extents (exactly, or with a margin of 2%).
  virtual void zoomActiveViewToExtents(QeRxObject* viewSource, QeGsDevice* helper, QeDbDatabase* db, bool exact);
};

// Null puts the default back; the caller keeps the service alive while it
// is installed.
void qedbSetLayoutHelperService(QeDbLayoutHelperService* service);
QeDbLayoutHelperService& qedbLayoutHelperService();
