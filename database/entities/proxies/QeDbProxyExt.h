#pragma once
// What any code may ask of a proxy about the class it stands for, without
// knowing the proxy classes: the extension attached to the proxy entity and
// proxy object classes. Each answer needs the proxy open for read
// (eQeNotOpenForRead).

#include <cstdint>
#include <vector>

#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbObject;

class QeDbProxyExt : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbProxyExt)
public:
  virtual std::uint32_t proxyCapabilitiesOf(const QeDbObject* proxy) const = 0;
  virtual QeString classNameOf(const QeDbObject* proxy) const = 0;
  virtual QeString dxfNameOf(const QeDbObject* proxy) const = 0;
  virtual QeString appNameOf(const QeDbObject* proxy) const = 0;
  // The proxied data the proxy keeps, copied into the argument.
  virtual void dataArrayOf(const QeDbObject* proxy, std::vector<std::uint8_t>& data) const = 0;

  // The object's extension; null when it has none.
  static QeDbProxyExt* of(const QeDbObject* object);
};

// Registers the class and attaches the two extensions; the second start
// raises eQeExtendedError, a stop without a start eQeNotInitializedYet.
void qedbProxyExtInit();
// The two extensions on the proxy classes, once those and the protocol exist.
void qedbProxyExtAttach();
void qedbProxyExtUninit();
