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

// One context of a collection (an annotation scale, for one).
class QeDbObjectContext : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContext)
public:
  virtual QeString getName() const = 0;
  virtual std::int64_t uniqueIdentifier() const = 0;
  virtual QeString collectionName() const = 0;
  // The same answers under the names the contexts' users know them by.
  virtual QeString contextName() const { return getName(); }
  // 0 once stored; eQeNotApplicable for a context whose name is fixed.
  virtual int setContextName(const QeString& name);
  virtual QeString ownerCollectionName() const { return collectionName(); }
};
using QeDbObjectContextPtr = QeSmartPtr<QeDbObjectContext>;

// An annotation scale: paper units per drawing units under a name.
class QeDbAnnotationScale : public QeDbObjectContext {
  QE_RX_DECLARE_MEMBERS(QeDbAnnotationScale)
public:
  static QeSmartPtr<QeDbAnnotationScale> create(const QeString& name, double paperUnits, double drawingUnits,
                                                std::int64_t identifier = 0);
  QeString getName() const override { return m_name; }
  void setName(const QeString& name) { m_name = name; }
  std::int64_t uniqueIdentifier() const override { return m_identifier; }
  QeString collectionName() const override;
  int setContextName(const QeString& name) override {
    m_name = name;
    return 0;
  }
  // The scale object the context stands for (its context data's key).
  QeDbObjectId contextId() const { return m_scaleId; }
  bool matchesScaleId(const QeDbObjectId& id) const { return id == m_scaleId; }
  // The scale object's own units when bound (kept in step by the scale).
  double paperUnits() const { return m_paperUnits; }
  double drawingUnits() const { return m_drawingUnits; }
  // eQeInvalidInput for a value of zero or below, which is not stored.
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
  // Paper units / drawing units into `factor`; 0 on success, 5 when the
  // drawing units are 0.
  int getScale(double& factor) const;
  // The same factor for the context's users: bound, 0.0 for drawing units
  // within 1e-10 of zero; unbound, 308 (arithmetic overflow) then, with
  // the factor untouched.
  int scaleFactor(double& factor) const;
  // The six stored fields of another annotation scale, or the data of a
  // scale object ("SCALE", exactly that class: the copy stays unbound);
  // anything else changes nothing.
  void assignFrom(const QeRxObject* other) override;

protected:
  QeDbAnnotationScale() = default;

private:
  QeString m_name;
  double m_paperUnits = 1.0;
  double m_drawingUnits = 1.0;
  std::int64_t m_identifier = 0;
  QeDbObjectId m_scaleId;
  bool m_isUnitScale = false;
  bool m_isTemporary = false;
};

// The copy of a scale object's data into an annotation scale: the scale
// objects' area installs it with their class (the core does not see that
// class). It answers false, changing nothing, for any other source. Null
// removes it.
using QeDbScaleToContextFn = bool (*)(QeDbAnnotationScale* target, const QeRxObject* source);
void qedbSetScaleToContext(QeDbScaleToContextFn copy);

// A view's annotation scale: the same data, filed in the view collection.
class QeDbAnnotationScaleView : public QeDbAnnotationScale {
  QE_RX_DECLARE_MEMBERS(QeDbAnnotationScaleView)
public:
  QeString collectionName() const override;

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

class QeDbObjectContextCollection : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextCollection)
public:
  QeDbObjectContextCollection(QeDbDatabase* db, const QeString& name) : m_db(db), m_name(name) {}
  QeString name() const { return m_name; }
  QeDbDatabase* database() const { return m_db; }

  // The current context (null when none is current).
  QeDbObjectContextPtr currentContext() const { return m_current; }
  // Makes a context current; null clears. A context of another name than
  // those held is added first (the loaders' and the header's way).
  void setCurrentContext(QeDbObjectContext* context);
  // Makes a held context current: 5 for a null or nameless context, 26 for
  // one whose name the collection does not hold.
  int makeCurrent(const QeDbObjectContext* context);
  // Adds a context; a context of a name already held replaces it (the
  // current one follows). Names are case-sensitive.
  void addContext(QeDbObjectContext* context);
  bool removeContext(const QeString& name);
  bool hasContext(const QeString& name) const { return static_cast<bool>(getContext(name)); }
  QeDbObjectContextPtr getContext(const QeString& name) const;
  QeDbObjectContextPtr contextByName(const QeString& name) const { return getContext(name); }
  bool containsName(const QeString& name) const { return hasContext(name); }
  QeDbObjectContextCollectionIteratorPtr newIterator() const;
  QeDbObjectContextPtr firstContext() const;
  int contextCount() const { return static_cast<int>(m_contexts.size()); }
  QeDbObjectContextPtr contextAt(int index) const;

private:
  QeDbDatabase* m_db;  // not counted: the database owns the collection
  QeString m_name;
  // In key order; the key is the name a context had when stored, so a
  // context renamed later stays under it.
  struct Entry {
    QeString key;
    QeDbObjectContextPtr context;
  };
  std::vector<Entry>::const_iterator find(const QeString& key) const;
  std::vector<Entry> m_contexts;
  QeDbObjectContextPtr m_current;
};
using QeDbObjectContextCollectionPtr = QeSmartPtr<QeDbObjectContextCollection>;

class QeDbAnnotationScaleCollection : public QeDbObjectContextCollection {
public:
  explicit QeDbAnnotationScaleCollection(QeDbDatabase* db);
};

class QeDbAnnotationScaleViewCollection : public QeDbObjectContextCollection {
public:
  explicit QeDbAnnotationScaleViewCollection(QeDbDatabase* db);
};

class QeDbObjectContextManager : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbObjectContextManager)
public:
  QeDbObjectContextManager() = default;
  // False (nothing changed) when the name is taken or the collection null.
  bool registerContextCollection(const QeString& name, QeDbObjectContextCollection* collection);
  // The same as a result code: 5 for an empty name or a null collection;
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
