// Class set-up of the DXF input, and the sinks through which database
// classes hand the loader the work that must wait for the whole file.

#include "database/core/QeCmColor.h"
#include "database/entities/QeDbEntityResolvers.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "fileio/dxf/QeDbAsciiDxfFilerImpl.h"
#include "fileio/dxf/QeDbBinaryDxfFilerImpl.h"
#include "fileio/dxf/QeDbDxfLoader.h"
#include "fileio/dxf/QeDbDxfPlaceholders.h"
#include "fileio/dxf/QeDbDxfWriter.h"

namespace {

// A resolver of another area run as one of the loader's.
template <class Inner>
class ForwardingResolver : public DxfLoadResolver {
public:
  // The wrapper holds the resolver through a smart pointer, so it can run long after the caller
  // that made it has returned.
  explicit ForwardingResolver(Inner* inner) : m_inner(inner) {}
  void resolve() override {
    if (m_inner) m_inner->resolve();
  }

private:
  QeSmartPtr<Inner> m_inner;
};

// Work is queued only when the filer's controller is a DXF loader. With a null filer or another
// controller nothing would come back to it later, so it runs at once. A null resolver is ignored.
template <class Inner>
void queueOrRun(QeDbDxfFiler* filer, Inner* resolver) {
  if (!resolver) return;
  auto* loader = filer ? dynamic_cast<QeDbDxfLoader*>(filer->controller()) : nullptr;
  if (!loader) {
    resolver->resolve();
    return;
  }
  QeSmartPtr<DxfLoadResolver> forward(new QeRxObjectImpl<ForwardingResolver<Inner>>(resolver), kQeAdoptRef);
  loader->addLoadResolver(forward.get());
}

void linetypeSink(QeDbDxfFiler* filer, QeDbLinetypeDxfLoadResolver* resolver) { queueOrRun(filer, resolver); }

void entitySink(QeDbDxfFiler* filer, QeDbEntityDxfLoadResolver* resolver) {
  // The filer is set before queueOrRun because that call may resolve on the spot.
  if (resolver) resolver->setFiler(filer);
  queueOrRun(filer, resolver);
}

// The object the loader is reading, for reports about it.
QeDbObjectPtr objectBeingRead(QeDbDxfFiler* filer) {
  auto* loader = filer ? dynamic_cast<QeDbDxfLoader*>(filer->controller()) : nullptr;
  QeDbObjectPtr object;
  // A failed open releases the pointer, so callers get either an opened object or null.
  if (loader && !loader->currentObject().isNull() &&
      loader->currentObject().openObject(object, QeDb::kForRead, true) != 0)
    object.release();
  return object;
}

// Counts nested set-ups. After two inits the first uninit brings it from 2 to 1 and changes
// nothing; the second reaches 0 and takes everything down.
int g_initCount = 0;

}  // namespace

void qedxfInitClasses() {
  // Later calls only raise the count, so each one needs its own uninit.
  if (g_initCount++ > 0) return;
  QeDbCommonDxfFilerImpl::rxInit();
  QeDbBinaryDxfFilerImpl::rxInit();
  QeDbAsciiDxfFilerImpl::rxInit();
  DxfLoadResolver::rxInit();
  QeDbDxfLoader::rxInit();
  QeDbDxfWriter::rxInit();
  qedxfPlaceholdersInitClasses();
  // The sinks and the hook go in last, once the classes are registered.
  qedbSetLinetypeResolverSink(&linetypeSink);
  qedbSetEntityResolverSink(&entitySink);
  qedbSetDxfLoaderObjectHook(&objectBeingRead);
}

void qedxfUninitClasses() {
  // A call without a matching init returns here, which keeps the count from going below zero.
  if (g_initCount == 0 || --g_initCount > 0) return;
  // Take-down runs in reverse: the hooks go first, so no database class can call into the loader
  // while its classes are being unregistered.
  qedbSetDxfLoaderObjectHook(nullptr);
  qedbSetEntityResolverSink(nullptr);
  qedbSetLinetypeResolverSink(nullptr);
  qedxfPlaceholdersUninitClasses();
  QeDbDxfWriter::rxUninit();
  QeDbDxfLoader::rxUninit();
  DxfLoadResolver::rxUninit();
  QeDbAsciiDxfFilerImpl::rxUninit();
  QeDbBinaryDxfFilerImpl::rxUninit();
  QeDbCommonDxfFilerImpl::rxUninit();
}
