// Drawing entities from their stored graphics.

#include "database/entities/QeDbEntityWithGrDataPE.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "database/entities/QeGrData.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeDbEntityWithGrDataPE, QeRxObject, u"QeDbEntityWithGrDataPE", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbEntityGrDataReplay, QeDbEntityWithGrDataPE, u"QeDbEntityGrDataReplay", QE_RX_NO_CONS)

bool QeDbEntityGrDataReplay::worldDraw(const QeDbEntity* entity, QeGiWorldDraw* worldDraw) {
  if (!entity || !worldDraw) return true;
  std::size_t size = 0;
  const std::uint8_t* bytes = entity->entityImpl()->graphicsBytes(&size);
  if (!bytes || size == 0) return true;
  QeDbDatabase* db = entity->database();
  // Explode, recording and extents always see the full graphics.
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  if (const int mode = host ? host->proxyShow() : 1; mode != 1) {
    const QeGiRegenType kind = worldDraw->regenType();
    if (kind != kQeGiForExplode && kind != kQeGiSaveWorldDrawForProxy && kind != kQeGiForExtents) {
      if (mode == 2) qedbDrawProxyBoundingBox(entity, worldDraw);
      return true;
    }
  }
  const int version = db ? db->loadedFileVersion() : 31;  // the graphics are as the file wrote them
  qeGrDataDraw(bytes, size, worldDraw, version);
  return true;
}

namespace {
QeStaticRxObject<QeDbEntityGrDataReplay> g_replay;
bool g_attached = false;
}  // namespace

void qedbEntityGrDataInit() {
  if (!QeDbEntityWithGrDataPE::desc()) {
    QeDbEntityWithGrDataPE::rxInit();
    QeDbEntityGrDataReplay::rxInit();
  }
  if (!g_attached && QeDbEntity::desc()) {
    QeDbEntity::desc()->addProtocol(QeDbEntityWithGrDataPE::desc(), &g_replay);
    g_attached = true;
  }
}

void qedbEntityGrDataUninit() {
  if (g_attached && QeDbEntity::desc() && QeDbEntityWithGrDataPE::desc())
    QeDbEntity::desc()->removeProtocol(QeDbEntityWithGrDataPE::desc());
  g_attached = false;
  if (QeDbEntityWithGrDataPE::desc()) {
    QeDbEntityGrDataReplay::rxUninit();
    QeDbEntityWithGrDataPE::rxUninit();
  }
}
