#pragma once
// What a DXF file names before it defines it (or never defines): finished
// once the whole file is read. The DXF loader installs a sink that queues
// them; without a sink they run at once.

#include "kernel/QeRxObject.h"

class QeDbDxfFiler;

class QeDbEntityDxfLoadResolver : public QeRxObject {
public:
  virtual void resolve() = 0;
  QeDbDxfFiler* filer() const { return m_filer; }
  void setFiler(QeDbDxfFiler* filer) { m_filer = filer; }

private:
  QeDbDxfFiler* m_filer = nullptr;
};
using QeDbEntityDxfLoadResolverPtr = QeSmartPtr<QeDbEntityDxfLoadResolver>;

using QeDbEntityResolverSink = void (*)(QeDbDxfFiler* filer, QeDbEntityDxfLoadResolver* resolver);
void qedbSetEntityResolverSink(QeDbEntityResolverSink sink);
// Hands the resolver to the sink, or runs it now.
void qedbQueueEntityResolver(QeDbDxfFiler* filer, QeDbEntityDxfLoadResolver* resolver);
