#pragma once
// Drawing an entity from its stored graphics (the proxy-format blob kept
// with it). The entity base asks for this extension in its world draw; the
// module attaches the replaying one below to the entity class.

#include "database/entities/QeDbEntity.h"
#include "kernel/QeRxObject.h"

class QeGiWorldDraw;

class QeDbEntityWithGrDataPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbEntityWithGrDataPE)
public:
  // Draws the entity; answers as a world draw does (true: nothing left
  // for the viewports).
  virtual bool worldDraw(const QeDbEntity* entity, QeGiWorldDraw* worldDraw) = 0;
};

// Replays the stored blob (strings read as the loaded file's version
// wrote them).
class QeDbEntityGrDataReplay : public QeDbEntityWithGrDataPE {
  QE_RX_DECLARE_MEMBERS(QeDbEntityGrDataReplay)
public:
  bool worldDraw(const QeDbEntity* entity, QeGiWorldDraw* worldDraw) override;
};

// Attach and detach the replay on the entity class.
void qedbEntityGrDataInit();
void qedbEntityGrDataUninit();
