#pragma once
// How the graphics system follows the structure of a drawing it caches
// (which block a reference inserts, the attributes of a reference, which
// layout owns a block, draw order, live sections) without knowing the
// database's classes. The drawing side answers through one accessor.

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "kernel/QeOpaqueId.h"

#include "kernel/QeRxObject.h"

class QeGiContext;
class QeGiDrawable;
class QeGiPathNode;

// Told once when the drawing it watches is destroyed (an external
// reference unloaded): it drops what it caches of that drawing.
class QeGsXrefUnloadClient {
public:
  virtual ~QeGsXrefUnloadClient() = default;
  virtual void databaseUnloaded() = 0;
};

// What a section makes of one entity: four lists of entities in the order
// the section gives them, and two values of its settings (50 each when it
// has none).
struct QeGiSectionGeometry {
  std::vector<QeRxObjectPtr> pieces[4];
  std::int32_t values[2] = {50, 50};
};

// A cache in front of the section computation: one result per section and
// drawable path, each computed at most once; requests for other keys never
// wait for a computation in progress. A run-time object of the class
// "QeGiSectionGeometryMap", held by reference count.
class QeGiSectionGeometryMap : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiSectionGeometryMap)
public:
  // The result for the entity at the end of the path; null when the
  // computation failed (then and for every later request of the key).
  virtual const QeGiSectionGeometry* sectionGeometry(const QeGiDrawable* section, const QeGiPathNode* path,
                                                     const QeRxObject* entity, const QeGeMatrix3d& transform) = 0;
  virtual void clear() = 0;
};
using QeGiSectionGeometryMapPtr = QeSmartPtr<QeGiSectionGeometryMap>;

class QeGiIndirectEntityDataBase {
public:
  virtual ~QeGiIndirectEntityDataBase() = default;
  virtual long referenceCount() const { return 1; }
};

class QeGiIndirectEntityDataForLayout : public QeGiIndirectEntityDataBase {
public:
  virtual QeOpaqueId blockRecordOfLayout(const QeRxObject* layout) const = 0;
  virtual bool isModelLayout(const QeRxObject* layout) const = 0;
  virtual bool layoutPsLtScale(const QeRxObject* layout) const = 0;
};

class QeGiIndirectEntityDataForBlock : public QeGiIndirectEntityDataBase {
public:
  virtual bool blockReferencesChanged(const QeRxObject* block) const = 0;
  virtual bool isXrefBlock(const QeRxObject* block) const = 0;
  // The attached drawing of an external reference; null for a block.
  virtual QeRxObject* xrefDatabaseOf(const QeRxObject* block) const = 0;
  virtual bool isLayoutBlock(const QeRxObject* block) const = 0;
};

class QeGiIndirectEntityDataForBlockRef : public QeGiIndirectEntityDataBase {
public:
  class AttribIterator {
  public:
    virtual ~AttribIterator() = default;
    virtual void start() = 0;
    virtual bool done() const = 0;
    virtual void step() = 0;
    virtual QeOpaqueId currentId() const = 0;
    // The current attribute as a drawable, held until the next step.
    virtual const QeGiDrawable* currentEntity() = 0;
  };
  virtual QeOpaqueId blockRecordOfReference(const QeRxObject* reference) const = 0;
  virtual void blockTransformOf(const QeRxObject* reference, QeGeMatrix3d& transform) const = 0;
  virtual std::shared_ptr<AttribIterator> newAttributeIterator(const QeRxObject* reference,
                                                               bool skipErased) const = 0;
};

class QeGiIndirectEntityDataForSortents : public QeGiIndirectEntityDataBase {
public:
  virtual QeOpaqueId sortentsBlockId(const QeRxObject* table) const = 0;
};

class QeGiIndirectEntityDataForLongTransaction : public QeGiIndirectEntityDataBase {
public:
  class WorkSetIterator {
  public:
    virtual ~WorkSetIterator() = default;
    virtual bool done() const = 0;
    virtual void step() = 0;
    virtual QeOpaqueId currentId() const = 0;
  };
  // The block the transaction's work set was checked out into.
  virtual QeOpaqueId longTransactionBlockId(const QeRxObject* transaction) const = 0;
  virtual bool isInWorkSet(const QeRxObject* transaction, const QeOpaqueId& id) const = 0;
  virtual std::shared_ptr<WorkSetIterator> newWorkSetIterator(const QeRxObject* transaction, bool withRemoved,
                                                              bool withNonPrimary) const = 0;
  // Null when the drawing has none, or no transaction manager is running.
  virtual QeOpaqueId currentLongTransaction(QeRxObject* database) const = 0;
};

class QeGiIndirectEntityAccessor {
public:
  // The kinds the graphics system asks about.
  enum Kind : int {
    kLayout = 0,
    kBlock = 1,
    kBlockReference = 2,
    kSortents = 3,
    kLongTransaction = 4,
    kAttribute = 5,
    kUnderlayReference = 6,
  };
  virtual ~QeGiIndirectEntityAccessor() = default;

  virtual bool isKindOfIndirect(const QeRxObject* object, int kind) const = 0;
  // A block reference (and, when asked, whether it is a multiple insert).
  virtual bool isBlockReferenceClass(const QeRxObject* object, bool* isMultiple = nullptr) const = 0;
  // The data of a kind; null for a kind without data or an object of
  // another kind.
  virtual const QeGiIndirectEntityDataBase* indirectData(const QeRxObject* object, int kind) const = 0;
  // The reactor given, or a new one for the client when none is, added to
  // the drawing's reactors and answered with a reference; the drawing
  // holds none, so the caller keeps it and removes it.
  virtual QeRxObjectPtr addXrefUnloadReactor(QeRxObject* database, QeRxObject* reactor,
                                             QeGsXrefUnloadClient* client) const = 0;
  virtual void removeXrefUnloadReactor(QeRxObject* database, QeRxObject* reactor) const = 0;
  virtual void setDatabaseMultiThreaded(QeRxObject* database, bool on) const = 0;
  virtual QeOpaqueId modelSpaceBlockId(QeRxObject* database) const = 0;
  virtual QeOpaqueId paperSpaceBlockId(QeRxObject* database) const = 0;
  virtual QeOpaqueId currentLayoutIdOf(QeRxObject* database) const = 0;
  virtual bool objectFlag0(const QeRxObject* object) const = 0;
  // The drawing's live section, when the drawing of `owner` (or `owner`
  // itself when it is a drawing) has one that can cut; `settingsId` then
  // names the section's settings. Null otherwise.
  virtual QeRxObjectPtr liveSection(const QeRxObject* owner, QeOpaqueId& settingsId) const = 0;
  virtual bool isSectionLive(const QeRxObject* object) const = 0;
  // The geometry the section makes of the entity placed by the transform;
  // false when the object is not a section or the section cannot.
  virtual bool sectionGeometry(const QeRxObject* section, const QeRxObject* entity, const QeGeMatrix3d& transform,
                               QeGiSectionGeometry& result) const = 0;
  // A new map bound to this accessor, with one reference.
  virtual QeGiSectionGeometryMapPtr newSectionGeometryMap() const = 0;
  // -1 when the box lies wholly on the positive side of the section's
  // plane, 1 wholly on the negative side, 0 across it, -2 for an object
  // that is not a section.
  virtual int classifyBoxAgainstSection(const QeRxObject* section, const QeGeExtents3d& box) const = 0;
  // An id the drawing keeps cached, which the graphics side only compares
  // between drawings; null without a drawing.
  virtual QeOpaqueId databaseCachedId(QeRxObject* database) const = 0;
};

// What a drawing context's class carries under the class
// "QeGiIndirectEntityAccessor": the accessor of the drawings it draws.
class QeGiIndirectEntityAccessorPE : public QeRxObject {
public:
  virtual const QeGiIndirectEntityAccessor& accessor() const = 0;
};

// The accessor the class of the context carries; null for a context
// whose class carries none.
const QeGiIndirectEntityAccessor* qegsIndirectAccessorOf(const QeGiContext* context);

// The accessor of a graphics system that caches no drawing: it knows no
// structure, so every question answers false, null, 0 or nothing.
class QeGsIndirectEntityAccessorStubImpl : public QeGiIndirectEntityAccessor {
public:
  static const QeGsIndirectEntityAccessorStubImpl& instance();

  bool isKindOfIndirect(const QeRxObject*, int) const override { return false; }
  bool isBlockReferenceClass(const QeRxObject*, bool* isMultiple = nullptr) const override {
    if (isMultiple) *isMultiple = false;
    return false;
  }
  const QeGiIndirectEntityDataBase* indirectData(const QeRxObject*, int) const override { return nullptr; }
  QeRxObjectPtr addXrefUnloadReactor(QeRxObject*, QeRxObject*, QeGsXrefUnloadClient*) const override {
    return QeRxObjectPtr();
  }
  void removeXrefUnloadReactor(QeRxObject*, QeRxObject*) const override {}
  void setDatabaseMultiThreaded(QeRxObject*, bool) const override {}
  QeOpaqueId modelSpaceBlockId(QeRxObject*) const override { return QeOpaqueId(); }
  QeOpaqueId paperSpaceBlockId(QeRxObject*) const override { return QeOpaqueId(); }
  QeOpaqueId currentLayoutIdOf(QeRxObject*) const override { return QeOpaqueId(); }
  bool objectFlag0(const QeRxObject*) const override { return false; }
  QeRxObjectPtr liveSection(const QeRxObject*, QeOpaqueId& settingsId) const override {
    settingsId = QeOpaqueId();
    return QeRxObjectPtr();
  }
  bool isSectionLive(const QeRxObject*) const override { return false; }
  bool sectionGeometry(const QeRxObject*, const QeRxObject*, const QeGeMatrix3d&,
                       QeGiSectionGeometry&) const override {
    return false;
  }
  QeGiSectionGeometryMapPtr newSectionGeometryMap() const override { return QeGiSectionGeometryMapPtr(); }
  int classifyBoxAgainstSection(const QeRxObject*, const QeGeExtents3d&) const override { return 0; }
  QeOpaqueId databaseCachedId(QeRxObject*) const override { return QeOpaqueId(); }
};
