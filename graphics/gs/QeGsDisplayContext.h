#pragma once
// Small pieces the graphics system's vectorizer and module rely on: the
// context handed to nodes while a view is displayed, the class of nested
// metafiles, the optional thread-pool service the module looks up when it
// starts, and the protocol through which a caller reaches the transient
// manager of a device.

#include <cstdint>

#include "graphics/gs/QeGsNode.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeRxThreadPoolService.h"

class QeGsBaseVectorizer;
class QeGsDevice;

// What is passed to nodes; the base visits nothing.
class QeGsBaseContext {
public:
  virtual ~QeGsBaseContext() = default;
  virtual bool visitNode(QeGsNode& node) {
    (void)node;
    return false;
  }
};

// One display pass of a vectorizer: a node asked to display itself plays
// its recording through the context.
class QeGsDisplayContext : public QeGsBaseContext {
public:
  // The view index is that of the vectorizer's view (0 without one).
  explicit QeGsDisplayContext(QeGsBaseVectorizer& vectorizer);
  QeGsBaseVectorizer& vectorizer() const { return m_vectorizer; }
  std::int32_t viewIndex() const { return m_viewIndex; }
  // The view's regeneration type (0 without a view).
  std::int32_t regenType() const { return m_regenType; }
  // 1 when the view's device has both flags 0x8 and 0x10.
  std::int32_t deviceFlag() const { return m_deviceFlag; }
  bool visitNode(QeGsNode& node) override {
    node.display(*this);
    return true;
  }
  // Where a node's recording goes; the base plays nothing.
  virtual void play(const QeOpaqueId& id, bool highlighted, const QeGsEntityNode::Cached& recording) {
    (void)id;
    (void)highlighted;
    (void)recording;
  }

private:
  std::int32_t m_value = 0;
  QeGsBaseVectorizer& m_vectorizer;
  std::int32_t m_deviceFlag = 0;
  std::int32_t m_viewIndex = 0;
  std::int32_t m_regenType = 0;
};

// A metafile kept inside another metafile's entry: a plain counted object. Its
// class is registered by the module (eQeExtendedError twice,
// eQeNotInitializedYet when removed without being registered); desc() is null
// while it is not.
class QeGsNestedMetafile : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGsNestedMetafile)
};

// Asks for the application module "ThreadPool" without a message and keeps
// its service (QeError_NotThatKindOfClass for a module that is no thread
// pool); without one the service stays none and everything runs on the
// calling thread.
void qegsLoadThreadPoolService();
QeRxThreadPoolService* qegsThreadPoolService();
// Lets the module's services go at its stop, the shared empty metafiles
// with them.
void qegsReleaseModuleServices();

// The empty metafile every recording that drew nothing shares, one per
// awareness value with no bits outside 0x20006 (regeneration type, render
// mode, layers left out); null for any other value.
QeGiGeometryMetafilePtr qegsSharedEmptyMetafile(std::uint32_t awareness);

// The protocol through which any caller gets or sets the transient manager
// of a device: answers none for a device of another kind.
class QeGiTransientManagerPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiTransientManagerPE)
public:
  virtual QeRxObjectPtr transientManager(QeGsDevice* device) const = 0;
  virtual void setTransientManager(QeGsDevice* device, QeRxObject* manager) const = 0;
};

// The graphics system's extension, added to the class of its base
// vectorize device at module start and removed at stop.
void qegsRegisterTransientManagerPE();
void qegsUnregisterTransientManagerPE();
// The extension the device class holds, or null.
const QeGiTransientManagerPE* qegsTransientManagerPE();
