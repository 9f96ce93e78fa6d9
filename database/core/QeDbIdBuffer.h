#pragma once
// A database object that holds nothing but a list of object ids (the layer
// index keeps the entities of each layer in them), its iterator, and the
// reader of id lists in DWG data that it shares with other classes.

#include <cstdint>

#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectData.h"

class QeDbIdBufferIterator;
using QeDbIdBufferIteratorPtr = QeSmartPtr<QeDbIdBufferIterator>;

class QeDbIdBuffer : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbIdBuffer)
public:
  static QeSmartPtr<QeDbIdBuffer> createObject() { return qedbCreateObject<QeDbIdBuffer>(); }

  // A new iterator at the first id (read-checked). The caller keeps the
  // buffer open while iterating.
  QeDbIdBufferIteratorPtr newIterator() const;
  const QeDbObjectIdArray& ids() const;
  void addId(const QeDbObjectId& id);
  std::uint8_t versionByte() const;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbIdBuffer(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};
using QeDbIdBufferPtr = QeSmartPtr<QeDbIdBuffer>;

class QeDbIdBufferImpl : public QeDbObjectImpl {
public:
  QeDbObjectIdArray ids;
  // Kept in front of the ids in DWG data, not interpreted.
  std::uint8_t version = 0;
};

class QeDbIdBufferIterator : public QeRxObject {
public:
  explicit QeDbIdBufferIterator(const QeDbIdBuffer* buffer);
  void start() { m_index = 0; }
  bool done() const;
  void next() { ++m_index; }
  // eQeInvalidIndex at the end.
  QeDbObjectId id() const;
  // Starts over; true with the iterator on the first equal id, false (done)
  // when there is none.
  bool seek(const QeDbObjectId& id);
  // Removes the current id (write-checked) so that the iterator stands on
  // the one after it; eQeInvalidIndex at the end.
  void removeCurrentId();
  std::size_t index() const { return m_index; }

private:
  QeDbIdBufferPtr m_buffer;
  std::size_t m_index = 0;
};

void qedbIdBufferInitClasses();
void qedbIdBufferUninitClasses();
