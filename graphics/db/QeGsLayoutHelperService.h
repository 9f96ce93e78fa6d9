#pragma once
// The layout helpers as the database's graphics extension makes them: the
// service installed with the graphics adapters (qegsdbStartAdapters).

#include "database/core/QeDbLayoutHelperHook.h"

class QeGsLayoutHelperService : public QeDbLayoutHelperService {
public:
  // A model helper for the model layout, a paper helper for any other, set
  // up on the device (which must be a vectorizing device: eQeInvalidInput
  // otherwise); QeError_NotThatKindOfClass for an id that names no layout.
  std::unique_ptr<QeGsDevice> setupLayoutHelper(QeGsDevice* device, const QeDbObjectId& layoutId,
                                                QeDbDatabase* db) override;
  // The sheet's view of a paper helper, the active view of a model helper,
  // takes the plot view of the current layout and the device rectangle.
  void setupPlot(QeRxObject* viewSource, QeGsDevice* helper, QeDbDatabase* db) override;
  void zoomActiveViewToExtents(QeRxObject* viewSource, QeGsDevice* helper, QeDbDatabase* db, bool exact) override;

  static QeGsLayoutHelperService& instance();
};
