#pragma once
// Context collections of a database (annotation scales and the like): the
// manager keeps them by name; a collection keeps its contexts and the
// current one.

#include <cstdint>
#include <map>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbObject;

// One context of a collection (an annotation scale, for one).
class QeDbObjectContext : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContext)
public:
  virtual QeString contextName() const = 0;
  // 0 once stored; eQeNotApplicable for a context whose name is fixed.
  virtual int setContextName(const QeString& name);
  // What context data keys the context by: for an annotation scale, its
  // scale object ("SCALE").
  virtual QeDbObjectId contextId() const = 0;
  virtual QeString ownerCollectionName() const = 0;
  // The same answers under the shorter names the engine's code uses.
  QeString getName() const { return contextName(); }
  QeString collectionName() const { return ownerCollectionName(); }
};
using QeDbObjectContextPtr = QeSmartPtr<QeDbObjectContext>;

// An annotation scale: paper units per drawing units under a name.
class QeDbAnnotationScale : public QeDbObjectContext {
  QE_RX_DECLARE_MEMBERS(QeDbAnnotationScale)
public:
  // A context as the engine makes one for a scale: not temporary.
  static QeSmartPtr<QeDbAnnotationScale> create(const QeString& name, double paperUnits, double drawingUnits);
  // Through the registered class (eQeNotInitializedYet when it is not): unnamed, units 1
  // and 1, temporary, unbound.
  static QeSmartPtr<QeDbAnnotationScale> createObject();
  QeString contextName() const override { return m_name; }
  void setName(const QeString& name) { m_name = name; }
  int setContextName(const QeString& name) override {
    m_name = name;
    return 0;
  }
  // The scale object the context stands for (its context data's key).
  QeDbObjectId contextId() const override { return m_scaleId; }
  QeString ownerCollectionName() const override;
  bool matchesScaleId(const QeDbObjectId& id) const { return id == m_scaleId; }
  // Bound (to a scale id that is not erased): the scale object's units as
  // it holds them now, eQeNotThatKindOfClass when the id holds another
  // kind of object. Unbound: the context's own.
  double paperUnits() const;
  double drawingUnits() const;
  // The context's own units: eQeInvalidInput for a value of zero or below,
  // which is not stored. A bound context goes on answering its scale's.
  int setPaperUnits(double units);
  int setDrawingUnits(double units);
  void setUnits(double paperUnits, double drawingUnits) {
    m_paperUnits = paperUnits;
    m_drawingUnits = drawingUnits;
  }
  // The scale object ("SCALE") the context stands for; null when unbound.
  QeDbObjectId scaleId() const { return m_scaleId; }
  void setScaleId(const QeDbObjectId& id) { m_scaleId = id; }
  bool isUnitScale() const { return m_isUnitScale; }
  void setIsUnitScale(bool unit) { m_isUnitScale = unit; }
  bool isTemporary() const { return m_isTemporary; }
  void setIsTemporary(bool temporary) { m_isTemporary = temporary; }
  // Paper units / drawing units into `factor`; 0 on success, eQeInvalidInput when the
  // drawing units are 0.
  int getScale(double& factor) const;
  // The same factor for the context's users: bound, 0.0 for drawing units
  // within 1e-10 of zero; unbound, eQeArithmeticOverflow then, with the
  // factor untouched.
  int scaleFactor(double& factor) const;
  // The six stored fields of another annotation scale, or the data of a
  // scale object ("SCALE", exactly that class: the copy stays unbound);
  // anything else changes nothing.
  void assignFrom(const QeRxObject* other) override;

protected:
  QeDbAnnotationScale() = default;

private:
  bool bound() const { return !m_scaleId.isErasedOrNull(); }
  // Both units as paperUnits and drawingUnits answer them, read at once.
  void units(double& paper, double& drawing) const;

  QeString m_name;
  double m_paperUnits = 1.0;
  double m_drawingUnits = 1.0;
  QeDbObjectId m_scaleId;
  bool m_isUnitScale = false;
  bool m_isTemporary = true;
};

// A view's annotation scale: the same data, filed in the view collection.
class QeDbAnnotationScaleView : public QeDbAnnotationScale {
  QE_RX_DECLARE_MEMBERS(QeDbAnnotationScaleView)
public:
  QeString ownerCollectionName() const override;

protected:
  QeDbAnnotationScaleView() = default;
};

class QeDbObjectContextCollection;

// Walks the contexts of a collection in their order.
class QeDbObjectContextCollectionIterator : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextCollectionIterator)
public:
  virtual void rewind() = 0;
  // False, without moving, when already past the last context.
  virtual bool advance() = 0;
  virtual bool atEnd() const = 0;
  // Null past the last context.
  virtual QeDbObjectContextPtr currentItem() const = 0;
};
using QeDbObjectContextCollectionIteratorPtr = QeSmartPtr<QeDbObjectContextCollectionIterator>;

// The contexts of one kind; each kind gives its own rules for adding,
// removing and the current context.
class QeDbObjectContextCollection : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextCollection)
public:
  virtual QeString collectionName() const = 0;
  // The current context for an object (null: the one set, if any).
  virtual QeDbObjectContextPtr currentContext(const QeDbObject* object) const = 0;
  // eQeInvalidInput for a null or nameless context, eQeKeyNotFound for one
  // whose name the collection does not hold.
  virtual int makeCurrent(const QeDbObjectContext* context) = 0;
  virtual int addContext(QeDbObjectContext* context) = 0;
  virtual int removeContext(const QeString& name) = 0;
  virtual int reservedContextOperation(QeDbObjectContext* context) = 0;
  virtual int reservedOperation() = 0;
  virtual bool reservedState() const = 0;
  virtual QeDbObjectContextPtr contextByName(const QeString& name) const = 0;
  virtual bool containsName(const QeString& name) const = 0;
  virtual QeDbObjectContextCollectionIteratorPtr newIterator() const = 0;

  // Shorter forms over the operations above.
  QeString name() const { return collectionName(); }
  QeDbObjectContextPtr currentContext() const { return currentContext(nullptr); }
  QeDbObjectContextPtr getContext(const QeString& name) const { return contextByName(name); }
  bool hasContext(const QeString& name) const { return containsName(name); }
  QeDbObjectContextPtr firstContext() const;
  // Counted and found through an iterator, unless the kind knows them.
  virtual int contextCount() const;
  // eQeOutOfRange outside 0 .. contextCount() - 1.
  virtual QeDbObjectContextPtr contextAt(int index) const;
};
using QeDbObjectContextCollectionPtr = QeSmartPtr<QeDbObjectContextCollection>;

// What both annotation-scale collections hold and do: contexts by name
// (case-sensitive), the current one and the database. The kinds differ in
// their name, their iterator and the class of context they take.
class QeDbAnnotationScaleCollectionImpl : public QeDbObjectContextCollection {
public:
  // The class of the contexts the collection takes.
  virtual QeRxClass* contextClass() const = 0;

  QeDbDatabase* database() const { return m_db; }
  void setDatabase(QeDbDatabase* db) { m_db = db; }

  // No current context set: the database's current annotation scale of the
  // object (open for read, eQeNotOpenForRead otherwise), kept as current from then on.
  QeDbObjectContextPtr currentContext(const QeDbObject* object) const override;
  using QeDbObjectContextCollection::currentContext;
  // The stored context of the name becomes current (not the argument).
  int makeCurrent(const QeDbObjectContext* context) override;
  // eQeInvalidInput for a context of another class or without a name; 0, changing
  // nothing, when the name is held. Otherwise the scale list gets a SCALE
  // for the context (made with its defaults when missing or empty), the
  // context is bound to it and stored. Both kinds add to the list alike.
  int addContext(QeDbObjectContext* context) override;
  // The context of the name goes, with its SCALE out of the scale list (not
  // erased); a current context of that name is cleared. eQeKeyNotFound when none.
  int removeContext(const QeString& name) override;
  int reservedContextOperation(QeDbObjectContext* context) override;
  int reservedOperation() override;
  bool reservedState() const override { return true; }
  QeDbObjectContextPtr contextByName(const QeString& name) const override;
  bool containsName(const QeString& name) const override;

  // The database's CANNOSCALE setter and the loaders: makes a context
  // current, storing one of a name not held first; null clears.
  void setCurrentContext(QeDbObjectContext* context);
  // A dimension's rebuild at each of its scales: current while it lasts, but
  // never stored, so a scale taken out of the drawing stays out.
  void lendCurrentContext(QeDbObjectContext* context) { m_current = QeDbObjectContextPtr(context); }
  // The collection's own store: a context of a name held replaces it (the
  // current one follows); the scale list is not touched.
  void storeContext(QeDbObjectContext* context);
  bool dropContext(const QeString& name);
  int contextCount() const override { return static_cast<int>(m_contexts.size()); }
  QeDbObjectContextPtr contextAt(int index) const override;

protected:
  // In key order; the key is the name a context had when stored, so a
  // context renamed later stays under it.
  struct Entry {
    QeString key;
    QeDbObjectContextPtr context;
  };
  std::vector<Entry>::const_iterator find(const QeString& key) const;

private:
  QeDbDatabase* m_db = nullptr;  // not counted: the database owns the collection
  std::vector<Entry> m_contexts;
  mutable QeDbObjectContextPtr m_current;
};

class QeDbAnnotationScaleCollection : public QeDbAnnotationScaleCollectionImpl {
  QE_RX_DECLARE_MEMBERS(QeDbAnnotationScaleCollection)
public:
  QeString collectionName() const override;
  QeRxClass* contextClass() const override;
  QeDbObjectContextCollectionIteratorPtr newIterator() const override;
};

class QeDbAnnotationScaleViewCollection : public QeDbAnnotationScaleCollectionImpl {
  QE_RX_DECLARE_MEMBERS(QeDbAnnotationScaleViewCollection)
public:
  QeString collectionName() const override;
  QeRxClass* contextClass() const override;
  QeDbObjectContextCollectionIteratorPtr newIterator() const override;
};

// Iterators of the two collections: a position in the collection's
// contexts, in key order; each holds its collection.
class QeDbAnnotationScaleCollectionIterator : public QeDbObjectContextCollectionIterator {
  QE_RX_DECLARE_MEMBERS(QeDbAnnotationScaleCollectionIterator)
public:
  void rewind() override { m_index = 0; }
  bool advance() override;
  bool atEnd() const override;
  QeDbObjectContextPtr currentItem() const override;
  void setCollection(const QeDbAnnotationScaleCollectionImpl* collection);

private:
  QeSmartPtr<QeDbAnnotationScaleCollectionImpl> m_collection;
  int m_index = 0;
};

class QeDbAnnotationScaleViewCollectionIterator : public QeDbAnnotationScaleCollectionIterator {
  QE_RX_DECLARE_MEMBERS(QeDbAnnotationScaleViewCollectionIterator)
};

// A new collection of each kind through its class (eQeNotInitializedYet when the class is
// not registered), for the database given.
QeSmartPtr<QeDbAnnotationScaleCollection> qedbCreateAnnotationScaleCollection(QeDbDatabase* db);
QeSmartPtr<QeDbAnnotationScaleViewCollection> qedbCreateAnnotationScaleViewCollection(QeDbDatabase* db);

class QeDbObjectContextManager : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextManager)
public:
  QeDbObjectContextManager() = default;
  // A new, empty manager through the registered class: eQeNotInitializedYet when it is not
  // registered, eQeNotThatKindOfClass when it makes something else.
  static QeSmartPtr<QeDbObjectContextManager> createObject();
  // False (nothing changed) when the name is taken or the collection null.
  bool registerContextCollection(const QeString& name, QeDbObjectContextCollection* collection);
  // The same as a result code: eQeInvalidInput for an empty name or a null collection;
  // 0 otherwise, the first collection of a name staying registered.
  int registerCollection(const QeString& name, QeDbObjectContextCollection* collection);
  bool unregisterContextCollection(const QeString& name);
  // The collection of a name, or null.
  QeDbObjectContextCollectionPtr contextCollection(const QeString& name) const;
  int collectionCount() const { return static_cast<int>(m_collections.size()); }

private:
  std::map<QeString, QeDbObjectContextCollectionPtr> m_collections;
};
using QeDbObjectContextManagerPtr = QeSmartPtr<QeDbObjectContextManager>;

inline constexpr const char16_t* kQeDbAnnotationScales = u"ACDB_ANNOTATIONSCALES";
inline constexpr const char16_t* kQeDbAnnotationScaleViews = u"ACDB_ANNOTATIONSCALE_VIEW_COLLECTION";

void qedbObjectContextInitClasses();
void qedbObjectContextUninitClasses();
