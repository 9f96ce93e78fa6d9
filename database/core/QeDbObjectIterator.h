#pragma once
// Iterators over the entities of a block table record or of a complex
// entity, forward or backward, optionally passing over erased entities.
// Three kinds: over a container's paged id list, over a list of objects
// that are not in a database, and over entities chained by next and
// previous links as R13-R15 files store them.

#include <cstdint>

#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectIteratorList.h"
#include "kernel/QeRxObject.h"

class QeDbObjectIterator;
using QeDbObjectIteratorPtr = QeSmartPtr<QeDbObjectIterator>;

class QeDbObjectIterator : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbObjectIterator)
public:
  ~QeDbObjectIterator() override = default;

  virtual void start(bool atBeginning = true, bool skipErased = true) = 0;
  virtual bool done() const = 0;
  virtual QeDbObjectId objectId() const = 0;
  // The object opened in the mode, or null when it cannot be opened.
  virtual QeDbObjectPtr entity(int mode = QeDb::kForRead, bool openErased = false) = 0;
  virtual void step(bool forward = true, bool skipErased = true) = 0;
  virtual bool seekEntity(const QeDbObject* entity) = 0;
  virtual bool seek(const QeDbObjectId& id) = 0;
};

// Over a container's id list (not owned; eQeNullObjectPointer when null).
class QeDbObjectIteratorImpl : public QeDbObjectIterator {
public:
  using List = QeLinkedArray<QeDbObjectId>;
  using Position = QeLinkedArrayPosition<QeDbObjectId>;

  static QeDbObjectIteratorPtr create(const List* list, bool atBeginning = true, bool skipErased = true);

  void start(bool atBeginning = true, bool skipErased = true) override;
  bool done() const override;
  QeDbObjectId objectId() const override;
  QeDbObjectPtr entity(int mode = QeDb::kForRead, bool openErased = false) override;
  void step(bool forward = true, bool skipErased = true) override;
  bool seekEntity(const QeDbObject* entity) override;
  bool seek(const QeDbObjectId& id) override;
  QeRxObjectPtr duplicate() const override;
  virtual void skipErased(bool forward);

  const Position& position() const { return m_position; }

protected:
  explicit QeDbObjectIteratorImpl(const List* list) : m_list(list) {}

private:
  const List* m_list;
  Position m_position;
};

// Over objects that are not in a database: no ids, no erased state.
class QeDbNonDBROObjectIteratorImpl : public QeDbObjectIterator {
public:
  using List = QeLinkedArray<QeDbObject*>;
  using Position = QeLinkedArrayPosition<QeDbObject*>;

  static QeDbObjectIteratorPtr create(const List* list, bool atBeginning = true, bool skipErased = true);

  void start(bool atBeginning = true, bool skipErased = true) override;
  bool done() const override;
  // eQeNotApplicable: the members have no ids.
  QeDbObjectId objectId() const override;
  QeDbObjectPtr entity(int mode = QeDb::kForRead, bool openErased = false) override;
  void step(bool forward = true, bool skipErased = true) override;
  bool seekEntity(const QeDbObject* entity) override;
  bool seek(const QeDbObjectId& id) override;
  QeRxObjectPtr duplicate() const override;
  virtual void skipErased(bool forward) {}

protected:
  explicit QeDbNonDBROObjectIteratorImpl(const List* list) : m_list(list) {}

private:
  const List* m_list;
  Position m_position;
};

// An entity's next (forward) or previous link, as the chained iterator
// follows it.
QeDbObjectId qedbEntityLink(QeDbObject* entity, bool forward);

// Over entities chained by their links, from the first to the last id.
// Damaged chains cannot loop it: following more links than the database
// has objects raises eQeInvalidDrawing.
class QeDbAc15ListObjectIteratorImpl : public QeDbObjectIterator {
public:
  static QeDbObjectIteratorPtr create(const QeDbObjectId& first, const QeDbObjectId& last, bool atBeginning = true,
                                      bool skipErased = true);

  void start(bool atBeginning = true, bool skipErased = true) override;
  bool done() const override { return m_current.isNull(); }
  QeDbObjectId objectId() const override { return m_current; }
  QeDbObjectPtr entity(int mode = QeDb::kForRead, bool openErased = false) override;
  void step(bool forward = true, bool skipErased = true) override;
  bool seekEntity(const QeDbObject* entity) override;
  bool seek(const QeDbObjectId& id) override;
  QeRxObjectPtr duplicate() const override;
  virtual void skipErased(bool forward);

protected:
  QeDbAc15ListObjectIteratorImpl(const QeDbObjectId& first, const QeDbObjectId& last)
      : m_first(first), m_last(last) {}

private:
  // Moves the current id along one link.
  void follow(bool forward);

  QeDbObjectId m_current;
  QeDbObjectId m_first;
  QeDbObjectId m_last;
  std::int64_t m_linksFollowed = 0;
};
