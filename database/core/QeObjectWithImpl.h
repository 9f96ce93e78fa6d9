#pragma once
// The concrete class of a database class X over its implementation XImpl:
// one block of the engine allocator holds the public object and its
// implementation; the public part's implementation pointer designates the
// member, which the public part therefore never deletes.

#include <new>
#include <utility>

#include "database/core/QeDbObject.h"
#include "kernel/QeRxObject.h"

template <class XImpl>
struct QeImplHolder {
  template <class... Args>
  explicit QeImplHolder(Args&&... args) : m_impl(std::forward<Args>(args)...) {}
  XImpl m_impl;
};

template <class X, class XImpl>
class QeObjectWithImpl : private QeImplHolder<XImpl>, public X {
public:
  // The first reference of a new object. An implementation whose
  // constructor raises leaves nothing behind: the public part is not built
  // yet and the block goes back to the allocator.
  template <class... Args>
  static QeSmartPtr<X> createInstance(Args&&... args) {
    auto* object = new QeObjectWithImpl(std::forward<Args>(args)...);
    return QeSmartPtr<X>(static_cast<X*>(object), kQeAdoptRef);
  }

  ~QeObjectWithImpl() override { this->detachImpl(); }

  XImpl* implObject() { return &this->m_impl; }

  static void* operator new(std::size_t size) {
    void* block = EngineAlloc(size);
    if (!block) throw std::bad_alloc();
    return block;
  }
  static void operator delete(void* block) { EngineFree(block); }

protected:
  template <class... Args>
  explicit QeObjectWithImpl(Args&&... args)
      : QeImplHolder<XImpl>(std::forward<Args>(args)...), X(&this->QeImplHolder<XImpl>::m_impl) {}
};

// The pseudo-constructor a class registration takes for X over XImpl.
template <class X, class XImpl>
QeRxObjectPtr qedbMakeWithImpl() {
  return QeRxObjectPtr(QeObjectWithImpl<X, XImpl>::createInstance());
}
