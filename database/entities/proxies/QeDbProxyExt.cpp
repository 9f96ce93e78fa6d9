/*
 * Lets code read a proxy's flags, original class names and raw data through one protocol
 * extension, without knowing whether it holds a proxy entity or a proxy object. Two static
 * instances of one template serve the two kinds, each casting to its own kind and forwarding to
 * it. They must be attached to the proxy classes before a lookup can find them.
 */
#include "database/entities/proxies/QeDbProxyExt.h"

#include "database/core/QeDbClassRows.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeDbProxyExt, QeRxObject, u"QeDbProxyExt", QE_RX_NO_CONS)

namespace {

// One static extension per proxy kind: never counted, never freed.
template <class Proxy>
class ProxyExtFor : public QeDbProxyExt {
public:
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }

  std::uint32_t proxyCapabilitiesOf(const QeDbObject* proxy) const override {
    return static_cast<std::uint32_t>(proxyOf(proxy)->proxyFlags());
  }
  QeString classNameOf(const QeDbObject* proxy) const override { return proxyOf(proxy)->originalClassName(); }
  QeString dxfNameOf(const QeDbObject* proxy) const override { return proxyOf(proxy)->originalDxfName(); }
  QeString appNameOf(const QeDbObject* proxy) const override { return proxyOf(proxy)->applicationDescription(); }
  void dataArrayOf(const QeDbObject* proxy, std::vector<std::uint8_t>& data) const override {
    const Proxy* typed = proxyOf(proxy);
    typed->checkOpenForRead();
    const QeProxyStuff* stuff = typed->proxyStuff();
    // Replaces the caller's array, leaving it empty without stuff; the bit count, string bits and
    // references are not handed out.
    data = stuff ? stuff->data : std::vector<std::uint8_t>();
  }

private:
  static const Proxy* proxyOf(const QeDbObject* object) {
    const auto* proxy = dynamic_cast<const Proxy*>(object);
    if (!proxy) {
      // A null pointer also fails the cast, so it is sorted out before the object is dereferenced
      // for its class.
      if (!object) throw QeError(eQeNullObjectPointer);
      QeThrowNotThatKindOfClass(object->classDescriptor(), Proxy::desc());
    }
    return proxy;
  }
};

ProxyExtFor<QeDbProxyEntity> g_entityExt;
ProxyExtFor<QeDbProxyObject> g_objectExt;

}  // namespace

QeDbProxyExt* QeDbProxyExt::of(const QeDbObject* object) {
  // Without a registered protocol class there is no key to query by, so the answer is null.
  if (!object || !desc()) return nullptr;
  return dynamic_cast<QeDbProxyExt*>(object->queryProtocol(desc()));
}

void qedbProxyExtInit() {
  QeDbProxyExt::rxInit();
  qedbProxyExtAttach();
}

// Does nothing until rxInit has given the protocol its descriptor; a proxy class without a
// descriptor is skipped.
void qedbProxyExtAttach() {
  QeRxClass* protocol = QeDbProxyExt::desc();
  if (!protocol) return;
  if (QeRxClass* cls = QeDbProxyEntity::desc()) cls->addProtocol(protocol, &g_entityExt);
  if (QeRxClass* cls = QeDbProxyObject::desc()) cls->addProtocol(protocol, &g_objectExt);
}

void qedbProxyExtUninit() {
  // Detaching comes before rxUninit because the descriptor is the key for removal.
  if (QeRxClass* protocol = QeDbProxyExt::desc()) {
    if (QeRxClass* cls = QeDbProxyObject::desc()) cls->removeProtocol(protocol);
    if (QeRxClass* cls = QeDbProxyEntity::desc()) cls->removeProtocol(protocol);
  }
  // eQeNotInitializedYet when it was never registered.
  QeDbProxyExt::rxUninit();
}
