#pragma once
// Drawing an entity from its stored graphics (the proxy-format blob kept
// with it). The entity base asks for this extension in its world draw; an
// instance of its own is attached to each class that draws this way: the
// proxy entity, the reactive text and the sub-division mesh.

#include "database/entities/QeDbEntity.h"
#include "kernel/QeRxObject.h"

class QeGiWorldDraw;

class QeDbEntityWithGrDataPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbEntityWithGrDataPE)
public:
  // Replays the entity's stored graphics (strings read as the loaded file's
  // version wrote them); answers as a world draw does (true: nothing left
  // for the viewports).
  virtual bool draw(const QeDbEntity* entity, QeGiWorldDraw* worldDraw);
};

// The replay, for entities that draw their stored graphics without the
// extension (the stand-ins of classes without code of their own).
bool qedbDrawStoredGraphics(const QeDbEntity* entity, QeGiWorldDraw* worldDraw);

// Registers and removes the extension's class: once each (eQeExtendedError when
// it is registered already, eQeNotInitializedYet when it is not).
void qedbEntityGrDataInit();
void qedbEntityGrDataUninit();
// A new extension, made through its class, on the class (when it has none
// yet), and off it again.
void qedbEntityGrDataAttach(QeRxClass* cls);
void qedbEntityGrDataDetach(QeRxClass* cls);
