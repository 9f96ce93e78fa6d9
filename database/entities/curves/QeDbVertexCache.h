#pragma once
// A loaded polyline may keep its plain vertices (no extended data, no
// extension dictionary) only as arrays in a cache: the vertex objects are
// released and each id's stub holds a resolver that builds the vertex again
// from the cache when the id is first opened. Each kind of polyline has its
// own arrays; building, following changes, resolving and dissolving are
// shared (QePolylineBaseImpl).

#include <cstddef>
#include <vector>

#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbEntity.h"

class QeDbStub;

class QeDbVertexCache : public QeDbObjectReactor {
public:
  // A polyline opened for modification gets its vertices back as objects.
  void openedForModify(const QeDbObject* object) override;

  virtual std::size_t size() const = 0;
  // Room for the entries of a chain of n vertices.
  virtual void reserve(std::size_t n) = 0;
  // Appends the vertex's entry; false for an object the cache cannot hold.
  virtual bool append(const QeDbObject* vertex) = 0;
  // Rewrites entry i (below size()) from the vertex.
  virtual void update(std::size_t i, const QeDbObject* vertex) = 0;
  // A new vertex holding entry i (below size()); raises eQeNotInitializedYet
  // when the vertex class is not registered.
  virtual QeDbEntityPtr makeVertex(std::size_t i) const = 0;
};

using QeDbVertexCachePtr = QeSmartPtr<QeDbVertexCache>;

// What a cached vertex's stub holds: asked for the database-object protocol,
// it builds the vertex from its polyline's cache and binds it to the stub.
class QePlineCacheResolver : public QeRxObject {
public:
  static QeSmartPtr<QePlineCacheResolver> create(QeDbStub* stub, std::size_t index);
  QeRxObject* queryProtocol(const QeRxClass* wanted) const override;

  QeDbStub* stub() const { return m_stub; }
  std::size_t index() const { return m_index; }
  // The vertex, bound to the stub (reference added); raises eQeInvalidIndex for
  // an index beyond the cache and eQeNotInitializedYet when the vertex class is
  // not registered.
  QeDbObject* resolve() const;

protected:
  QePlineCacheResolver(QeDbStub* stub, std::size_t index) : m_stub(stub), m_index(index) {}
  template <class T, class I>
  friend class QeRxObjectImpl;

private:
  QeDbStub* m_stub;
  std::size_t m_index;
};

// The resolver of a 3D polyline's cached vertex.
class Qe3dPolylineCacheResolver : public QePlineCacheResolver {
public:
  static QeSmartPtr<Qe3dPolylineCacheResolver> create(QeDbStub* stub, std::size_t index);

protected:
  using QePlineCacheResolver::QePlineCacheResolver;
  template <class T, class I>
  friend class QeRxObjectImpl;
};

// Appends a value to an array that stays empty while every value so far was
// the default: the first other value fills the earlier entries.
template <class T, class IsDefault>
void qedbAppendSparse(std::vector<T>& values, std::size_t index, std::size_t reserve, const T& value,
                      const T& fallback, IsDefault isDefault) {
  if (!values.empty()) {
    values.push_back(value);
    return;
  }
  if (isDefault(value)) return;
  values.reserve(reserve);
  values.assign(index, fallback);
  values.push_back(value);
}

// The same for a rewrite of entry i (the array covers every point).
template <class T, class IsDefault>
void qedbSetSparse(std::vector<T>& values, std::size_t index, std::size_t size, const T& value, const T& fallback,
                   IsDefault isDefault) {
  if (values.empty()) {
    if (isDefault(value)) return;
    values.assign(size, fallback);
  }
  if (index < values.size()) values[index] = value;
}
