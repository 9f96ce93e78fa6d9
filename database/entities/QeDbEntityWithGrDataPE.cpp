// Drawing entities from their stored graphics.

#include "database/entities/QeDbEntityWithGrDataPE.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "database/entities/QeGrData.h"
#include "kernel/QeRxClass.h"

namespace {
QeRxObjectPtr makeReplay() { return QeRxObjectPtr(new QeRxObjectImpl<QeDbEntityWithGrDataPE>(), kQeAdoptRef); }
}  // namespace

QEDB_DEFINE_MEMBERS(QeDbEntityWithGrDataPE, QeRxObject, u"QeDbEntityWithGrDataPE", &makeReplay)

bool QeDbEntityWithGrDataPE::draw(const QeDbEntity* entity, QeGiWorldDraw* worldDraw) {
  return qedbDrawStoredGraphics(entity, worldDraw);
}

// Every path returns true, so the answer does not tell whether something was drawn: a null
// argument, an entity without stored graphics and graphics held back by the display mode all look
// like a full replay.
bool qedbDrawStoredGraphics(const QeDbEntity* entity, QeGiWorldDraw* worldDraw) {
  if (!entity || !worldDraw) return true;
  std::size_t size = 0;
  const std::uint8_t* bytes = entity->entityImpl()->graphicsBytes(&size);
  if (!bytes || size == 0) return true;
  QeDbDatabase* db = entity->database();
  // Explode, recording and extents always see the full graphics.
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  // Without a database or host the mode counts as 1, which replays the graphics in full. Mode 2
  // puts the bounding box in their place and other values draw nothing, but only for regeneration
  // kinds outside the three tested below.
  if (const int mode = host ? host->proxyShow() : 1; mode != 1) {
    const QeGiRegenType kind = worldDraw->regenType();
    if (kind != kQeGiForExplode && kind != kQeGiSaveWorldDrawForProxy && kind != kQeGiForExtents) {
      if (mode == 2) qedbDrawProxyBoundingBox(entity, worldDraw);
      return true;
    }
  }
  // 31 is the version used for an entity that belongs to no database.
  const int version = db ? db->loadedFileVersion() : 31;  // the graphics are as the file wrote them
  qeGrDataDraw(bytes, size, worldDraw, version);
  return true;
}

void qedbEntityGrDataInit() { QeDbEntityWithGrDataPE::rxInit(); }

void qedbEntityGrDataUninit() { QeDbEntityWithGrDataPE::rxUninit(); }

void qedbEntityGrDataAttach(QeRxClass* cls) {
  QeRxClass* protocol = QeDbEntityWithGrDataPE::desc();
  // A class that already answers for this protocol keeps the extension it has, so a repeated
  // attach changes nothing.
  if (!cls || !protocol || cls->getProtocol(protocol)) return;
  QeSmartPtr<QeDbEntityWithGrDataPE> extension = protocol->newInstance();
  if (extension) cls->addProtocol(protocol, extension.get());
}

void qedbEntityGrDataDetach(QeRxClass* cls) {
  if (QeRxClass* protocol = QeDbEntityWithGrDataPE::desc(); cls && protocol) cls->removeProtocol(protocol);
}
