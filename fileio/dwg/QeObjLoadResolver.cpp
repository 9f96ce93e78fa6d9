#include "fileio/dwg/QeObjLoadResolver.h"

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "kernel/QeRxClass.h"

namespace
{
// The class query of the resolver: the database-object protocol loads.
QeRxObject* resolverQuery(const QeObjLoadResolver* resolver, const QeRxClass* wanted);
} // namespace

static QeRxClass* g_pDesc_QeObjLoadResolver = nullptr;
QeRxClass* QeObjLoadResolver::desc() { return g_pDesc_QeObjLoadResolver; }
QeRxClass* QeObjLoadResolver::classDescriptor() const { return g_pDesc_QeObjLoadResolver; }
QeRxObject* QeObjLoadResolver::queryProtocol(const QeRxClass* pClass) const { return resolverQuery(this, pClass); }
void QeObjLoadResolver::rxInit()
{
  QeRxInitClass(g_pDesc_QeObjLoadResolver, u"QeObjLoadResolver", QeRxObject::desc(), QE_RX_NO_CONS);
}
void QeObjLoadResolver::rxUninit() { QeRxUninitClass(g_pDesc_QeObjLoadResolver); }

QeSmartPtr<QeObjLoadResolver> QeObjLoadResolver::create(QeDbStub* stub, int64_t offset)
{
  return QeRxObjectImpl<QeObjLoadResolver>::createObject(stub, offset);
}

QeRxObject* QeObjLoadResolver::loadThroughController() const
{
  QeDbStub* stub = m_stub;
  if (!stub)
    return nullptr;
  QeDbFilerController* controller = qedbCurrentController(stub->database());
  if (!controller)
    return nullptr;
  // The stub's reference to the resolver moves here for the read.
  QeRxObject* held = stub->takeObject();
  QeSmartPtr<QeRxObject> keep(held, kQeAdoptRef);
  QeDbFilerControllerPtr keepController(controller);
  stub->setFlags(QeDbLoadFlags::kBeingLoaded);
  // A page-in outside the whole load restores the proxies it read once it
  // is done (the outermost page-in, when one object pulls in others).
  const bool pagedIn = !controller->isDeferringProxyRestore();
  if (pagedIn)
    controller->setDeferringProxyRestore(true);
  // A recover names the object it could not read by its stub.
  QeDwgFileLoader* recovering = controller->auditInfo() ? dynamic_cast<QeDwgFileLoader*>(controller) : nullptr;
  QeDbStub* const outer = recovering ? recovering->exchangeResolvingStub(stub) : nullptr;
  QeDbObjectPtr object;
  try
  {
    object = controller->loadObject(m_offset);
    if (recovering)
      recovering->exchangeResolvingStub(outer);
  }
  catch (...)
  {
    if (recovering)
      recovering->exchangeResolvingStub(outer);
    if (pagedIn)
      controller->setDeferringProxyRestore(false);
    stub->clearFlags(QeDbLoadFlags::kBeingLoaded);
    // Nothing was bound: the resolver goes back so the id stays readable.
    if (!stub->object() && held)
      stub->setObject(held);
    throw;
  }
  stub->clearFlags(QeDbLoadFlags::kBeingLoaded);
  if (pagedIn)
  {
    controller->setDeferringProxyRestore(false);
    if (object)
      object->impl()->clearFlags(QeDbObjectFlags::kOpen | QeDbObjectFlags::kOpenForWrite);
    qedbRestoreQueuedProxies(controller);
    // A restored proxy has handed its id to the object of its class.
    if (object && stub->object() && stub->object() != object.get())
      object = QeDbObjectPtr::cast(stub->object());
  }
  if (!object)
  {
    stub->clearFlags(QeDbLoadFlags::kNotYetLoaded);
    return nullptr;
  }
  object->impl()->clearFlags(QeDbObjectFlags::kOpen | QeDbObjectFlags::kOpenForWrite);
  object->addRef();
  return object.get();
}

namespace
{
QeRxObject* resolverQuery(const QeObjLoadResolver* resolver, const QeRxClass* wanted)
{
  const QeRxClass* objectClass = QeDbObject::desc();
  if (wanted && objectClass && (wanted == objectClass || wanted->inheritsFrom(objectClass)))
  {
    // The object read answers for itself: a class it is not gives null.
    QeSmartPtr<QeRxObject> object(resolver->loadThroughController(), kQeAdoptRef);
    return object ? object->queryProtocol(wanted) : nullptr;
  }
  if (QeRxObject* answer = QeRxQueryOwnProtocol(resolver, QeObjLoadResolver::desc(), wanted))
    return answer;
  return resolver->QeRxObject::queryProtocol(wanted);
}
} // namespace
