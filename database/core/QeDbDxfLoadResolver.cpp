#include "database/core/QeDbDxfLoadResolver.h"

namespace {
QeDbEntityResolverSink g_sink = nullptr;
}  // namespace

void qedbSetEntityResolverSink(QeDbEntityResolverSink sink) { g_sink = sink; }

void qedbQueueEntityResolver(QeDbDxfFiler* filer, QeDbEntityDxfLoadResolver* resolver) {
  if (!resolver) return;
  resolver->setFiler(filer);
  if (g_sink)
    g_sink(filer, resolver);
  else
    resolver->resolve();
}
