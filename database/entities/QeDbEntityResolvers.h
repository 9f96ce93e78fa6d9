#pragma once
// Entity properties that a DXF file names before it defines them (or never
// defines): finished once the whole file is read.

#include "database/core/QeDbDxfLoadResolver.h"
#include "database/core/QeDbObjectId.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDxfFiler;
class QeDbEntity;
class QeDbFilerController;

// The block references the reader deferred join their blocks' lists, each
// block opened once (see QeDbFilerController::defersBlockReferences).
void qedbRegisterDeferredBlockReferences(QeDbFilerController* reader);

// An entity on a layer the layer table lacks: the layer is created.
class QeDbMissingLayerReferenceResolver : public QeDbEntityDxfLoadResolver {
public:
  QeDbMissingLayerReferenceResolver(const QeString& layerName, const QeDbObjectId& entityId)
      : m_layerName(layerName), m_entityId(entityId) {}
  void resolve() override;

private:
  QeString m_layerName;
  QeDbObjectId m_entityId;
};

// An entity colour given by name: bound to the named colour object.
class QeDbColorNameDxfLoadResolver : public QeDbEntityDxfLoadResolver {
public:
  QeDbColorNameDxfLoadResolver(const QeDbObjectId& entityId, const QeString& key) : m_entityId(entityId), m_key(key) {}
  void resolve() override;

private:
  QeDbObjectId m_entityId;
  QeString m_key;
};

QeDbEntityDxfLoadResolverPtr qedbCreateMissingLayerResolver(const QeString& layerName, const QeDbObjectId& entityId);
QeDbEntityDxfLoadResolverPtr qedbCreateColorNameResolver(const QeDbObjectId& entityId, const QeString& key);
