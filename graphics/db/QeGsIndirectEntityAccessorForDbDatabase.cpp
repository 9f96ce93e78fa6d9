// The drawing's structure as the graphics system follows it.

#include "graphics/db/QeGsIndirectEntityAccessorForDbDatabase.h"

#include "graphics/db/QeGiSectionGeometryMapImpl.h"
#include "graphics/db/QeGsDbAdapters.h"

#include "database/core/QeApLongTransactionManager.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbLongTransaction.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbMInsertBlock.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/render/QeDbSection.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// Null passes through as null, so that callers can answer with a null id, while an object of
// another class raises.
QeDbDatabase* asDatabase(QeRxObject* object) {
  if (!object) return nullptr;
  auto* db = dynamic_cast<QeDbDatabase*>(object);
  if (!db) throw QeError(eQeNotThatKindOfClass);
  return db;
}

// Like the other data classes below, it has no fields: the object comes with each call and is cast
// there, and an object of the wrong class gives a null id, false or null instead of an error.
class LayoutData : public QeGiIndirectEntityDataForLayout {
public:
  QeOpaqueId blockRecordOfLayout(const QeRxObject* object) const override {
    const auto* layout = dynamic_cast<const QeDbLayout*>(object);
    return layout ? layout->blockTableRecordId() : QeDbObjectId();
  }
  bool isModelLayout(const QeRxObject* object) const override {
    const auto* layout = dynamic_cast<const QeDbLayout*>(object);
    QeDbDatabase* db = layout ? layout->database() : nullptr;
    // A layout is the model's when its block record is the database's model space; the layout's
    // name plays no part. A layout outside a database is never the model's.
    return db && layout->blockTableRecordId() == db->modelSpaceId();
  }
  bool layoutPsLtScale(const QeRxObject* object) const override {
    const auto* layout = dynamic_cast<const QeDbLayout*>(object);
    return layout && layout->psltscale();
  }
};

// Reaches the record's implementation, where states and flags are kept. Null when the object is no
// block record or its implementation is of another class, which the callers turn into false.
const QeDbBlockTableRecordImpl* blockFields(const QeRxObject* object) {
  const auto* block = dynamic_cast<const QeDbBlockTableRecord*>(object);
  return block ? dynamic_cast<const QeDbBlockTableRecordImpl*>(block->impl()) : nullptr;
}

class BlockData : public QeGiIndirectEntityDataForBlock {
public:
  // Reads the state without resetting it, so asking twice gives the same answer until something
  // else changes the record.
  bool blockReferencesChanged(const QeRxObject* object) const override {
    const QeDbBlockTableRecordImpl* b = blockFields(object);
    return b && b->hasState(QeDbBlockState::kReferencesChanged);
  }
  bool isXrefBlock(const QeRxObject* object) const override {
    const QeDbBlockTableRecordImpl* b = blockFields(object);
    return b && b->hasFlag(QeDbBlockFlags::kExternalReference);
  }
  QeRxObject* xrefDatabaseOf(const QeRxObject* object) const override {
    const auto* block = dynamic_cast<const QeDbBlockTableRecord*>(object);
    return block ? qedbblock::xrefDatabase(block) : nullptr;
  }
  bool isLayoutBlock(const QeRxObject* object) const override {
    const auto* block = dynamic_cast<const QeDbBlockTableRecord*>(object);
    // A block belongs to a layout when its record names one, which covers model space and paper
    // spaces alike if they have a layout id.
    return block && !qedbblock::layoutId(block).isNull();
  }
};

// Walks a reference's attributes. When erased ones are to be skipped, the position after
// construction, start() and step() is either an attribute that is not erased or the end. With
// erased, live, erased in the list, it begins on the second and one step finishes it.
class AttributeIterator : public QeGiIndirectEntityDataForBlockRef::AttribIterator {
public:
  // The iterator given must not be null, since it is used at once. The first skip is needed
  // because the list may begin with erased attributes.
  AttributeIterator(QeDbObjectIteratorPtr it, bool skipErased) : m_it(std::move(it)), m_skipErased(skipErased) {
    skip();
  }
  void start() override {
    m_it->start();
    skip();
  }
  bool done() const override { return m_it->done(); }
  void step() override {
    m_it->step();
    skip();
  }
  QeOpaqueId currentId() const override { return m_it->objectId(); }
  const QeGiDrawable* currentEntity() override {
    // The member keeps the attribute referenced after the return, so the drawable can be used
    // until the next call replaces it or the iterator goes. A step alone does not release it.
    m_current = m_it->entity(QeDb::kForRead, false);
    if (!m_current) return nullptr;
    const auto* drawable = dynamic_cast<const QeGiDrawable*>(m_current.get());
    if (!drawable) throw QeError(eQeNotThatKindOfClass);
    return drawable;
  }

private:
  // The end is tested before the id is read, so a list of nothing but erased attributes stops
  // cleanly at its end.
  void skip() {
    while (m_skipErased && !m_it->done() && m_it->objectId().isErased()) m_it->step();
  }
  QeDbObjectIteratorPtr m_it;
  bool m_skipErased;
  QeDbObjectPtr m_current;
};

class BlockRefData : public QeGiIndirectEntityDataForBlockRef {
public:
  QeOpaqueId blockRecordOfReference(const QeRxObject* object) const override {
    const auto* reference = dynamic_cast<const QeDbBlockReference*>(object);
    return reference ? reference->blockTableRecord() : QeDbObjectId();
  }
  void blockTransformOf(const QeRxObject* object, QeGeMatrix3d& transform) const override {
    const auto* reference = dynamic_cast<const QeDbBlockReference*>(object);
    // The output is written in both cases, so a caller's earlier matrix never survives a call with
    // an object that is no block reference.
    transform = reference ? reference->blockTransformForScale() : QeGeMatrix3d();
  }
  std::shared_ptr<AttribIterator> newAttributeIterator(const QeRxObject* object, bool skipErased) const override {
    const auto* reference = dynamic_cast<const QeDbBlockReference*>(object);
    // Null here means the object is no block reference; a reference without attributes still gets
    // an iterator, one that is done from the start.
    if (!reference) return nullptr;
    return std::make_shared<AttributeIterator>(reference->attributeIterator(), skipErased);
  }
};

class SortentsData : public QeGiIndirectEntityDataForSortents {
public:
  QeOpaqueId sortentsBlockId(const QeRxObject* object) const override {
    const auto* table = dynamic_cast<const QeDbSortentsTable*>(object);
    return table ? table->blockId() : QeDbObjectId();
  }
};

// A null inner iterator counts as an empty work set: done at once, with steps that do nothing and
// a null current id.
class WorkSetIterator : public QeGiIndirectEntityDataForLongTransaction::WorkSetIterator {
public:
  explicit WorkSetIterator(QeDbLongTransWorkSetIteratorPtr it) : m_it(std::move(it)) {}
  bool done() const override { return !m_it || m_it->done(); }
  void step() override {
    // Stepping past the end is ignored, so the inner iterator is never advanced once it is done.
    if (m_it && !m_it->done()) m_it->next();
  }
  QeOpaqueId currentId() const override { return m_it ? m_it->objectId() : QeDbObjectId(); }

private:
  QeDbLongTransWorkSetIteratorPtr m_it;
};

class LongTransactionData : public QeGiIndirectEntityDataForLongTransaction {
public:
  QeOpaqueId longTransactionBlockId(const QeRxObject* object) const override {
    const auto* transaction = dynamic_cast<const QeDbLongTransaction*>(object);
    return transaction ? transaction->destinationBlockId() : QeDbObjectId();
  }
  bool isInWorkSet(const QeRxObject* object, const QeOpaqueId& id) const override {
    const auto* transaction = dynamic_cast<const QeDbLongTransaction*>(object);
    return transaction && transaction->isInWorkSet(QeDbObjectId(id));
  }
  std::shared_ptr<WorkSetIterator> newWorkSetIterator(const QeRxObject* object, bool withRemoved,
                                                      bool withNonPrimary) const override {
    const auto* transaction = dynamic_cast<const QeDbLongTransaction*>(object);
    if (!transaction) return nullptr;
    // The leading :: is needed. Inside this class the plain name means the nested class of the
    // base, not the iterator defined above that derives from it.
    return std::make_shared<::WorkSetIterator>(transaction->newWorkSetIterator(withRemoved, withNonPrimary));
  }
  QeOpaqueId currentLongTransaction(QeRxObject* database) const override {
    const QeApLongTransactionManager* manager = qeLongTransactionManager();
    // The cast runs whether or not there is a manager, so an object that is no database raises in
    // both cases. A null database or an absent manager gives a null id.
    QeDbDatabase* db = asDatabase(database);
    return manager && db ? manager->currentLongTransactionFor(db) : QeDbObjectId();
  }
};

// One constant instance of each serves all drawings. Callers receive their addresses from
// indirectData and must not delete them.
const LayoutData g_layout;
const BlockData g_block;
const BlockRefData g_reference;
const SortentsData g_sortents;
const LongTransactionData g_longTransaction;

}  // namespace

// Made on the first call and kept to the end of the program, so references to it may be stored. It
// holds no drawing; the database is passed to each method that needs one.
const QeGsIndirectEntityAccessorForDbDatabase& QeGsIndirectEntityAccessorForDbDatabase::instance() {
  static const QeGsIndirectEntityAccessorForDbDatabase accessor;
  return accessor;
}

// Null is of no kind, and a kind not listed here answers false.
bool QeGsIndirectEntityAccessorForDbDatabase::isKindOfIndirect(const QeRxObject* object, int kind) const {
  if (!object) return false;
  switch (kind) {
    case kLayout: return dynamic_cast<const QeDbLayout*>(object) != nullptr;
    case kBlock: return dynamic_cast<const QeDbBlockTableRecord*>(object) != nullptr;
    case kBlockReference: return dynamic_cast<const QeDbBlockReference*>(object) != nullptr;
    case kSortents: return dynamic_cast<const QeDbSortentsTable*>(object) != nullptr;
    case kLongTransaction: return dynamic_cast<const QeDbLongTransaction*>(object) != nullptr;
    case kAttribute: return dynamic_cast<const QeDbAttribute*>(object) != nullptr;
    case kUnderlayReference:
      // By its registered class: the underlay entities derive from it.
      for (const QeRxClass* c = object->classDescriptor(); c; c = c->parentClass())
        if (c->className() == u"AcDbUnderlayReference") return true;
      return false;
    default: return false;
  }
}

// The flag pointer may be null. When the object is no block reference the flag is not written, so
// it has a meaning only after a true answer.
bool QeGsIndirectEntityAccessorForDbDatabase::isBlockReferenceClass(const QeRxObject* object,
                                                                    bool* isMultiple) const {
  if (!dynamic_cast<const QeDbBlockReference*>(object)) return false;
  // A multiple insert is itself a block reference, which is why it passes the first test and is
  // told apart only here.
  if (isMultiple) *isMultiple = dynamic_cast<const QeDbMInsertBlock*>(object) != nullptr;
  return true;
}

const QeGiIndirectEntityDataBase* QeGsIndirectEntityAccessorForDbDatabase::indirectData(const QeRxObject* object,
                                                                                      int kind) const {
  // A null object skips the check and gets the data object for the kind alone, so a caller can
  // fetch an interface before it has an object. An object of another kind gives null.
  if (object && !isKindOfIndirect(object, kind)) return nullptr;
  switch (kind) {
    case kLayout: return &g_layout;
    case kBlock: return &g_block;
    case kBlockReference: return &g_reference;
    case kSortents: return &g_sortents;
    case kLongTransaction: return &g_longTransaction;
    // Attributes and underlay references end here: isKindOfIndirect recognises them, but there is
    // no data object for them.
    default: return nullptr;
  }
}

void QeGsIndirectEntityAccessorForDbDatabase::setDatabaseMultiThreaded(QeRxObject* database, bool on) const {
  // A null database is ignored, while an object that is no database raises, as in the id queries
  // below.
  if (QeDbDatabase* db = asDatabase(database)) db->setMultiThreadMode(on ? 1 : 0);
}

QeOpaqueId QeGsIndirectEntityAccessorForDbDatabase::modelSpaceBlockId(QeRxObject* database) const {
  QeDbDatabase* db = asDatabase(database);
  return db ? db->modelSpaceId() : QeDbObjectId();
}

QeOpaqueId QeGsIndirectEntityAccessorForDbDatabase::paperSpaceBlockId(QeRxObject* database) const {
  QeDbDatabase* db = asDatabase(database);
  return db ? db->paperSpaceId() : QeDbObjectId();
}

QeOpaqueId QeGsIndirectEntityAccessorForDbDatabase::currentLayoutIdOf(QeRxObject* database) const {
  QeDbDatabase* db = asDatabase(database);
  return db ? qedblayout::currentLayoutId(db) : QeDbObjectId();
}

QeGiSectionGeometryMapPtr QeGsIndirectEntityAccessorForDbDatabase::newSectionGeometryMap() const {
  return QeRxObjectImpl<QeGiSectionGeometryMapImpl, QeGiSectionGeometryMap>::createObject(*this);
}

bool QeGsIndirectEntityAccessorForDbDatabase::isSectionLive(const QeRxObject* object) const {
  const auto* section = dynamic_cast<const QeDbSection*>(object);
  return section && section->isLive();
}

// Answers -2 for an object that is no section, which keeps that case apart from the side values
// -1, 0 and 1.
int QeGsIndirectEntityAccessorForDbDatabase::classifyBoxAgainstSection(const QeRxObject* object,
                                                                       const QeGeExtents3d& box) const {
  const auto* section = dynamic_cast<const QeDbSection*>(object);
  if (!section) return -2;
  QeGePoint3d origin;
  // A section without a readable first vertex gives 0, the same answer as a box that the plane
  // crosses, so the box is not put on either side.
  if (section->numVertices() < 1 || section->vertex(0, origin) != 0) return 0;
  // Only the plane through the first vertex is tested; further vertices of the section line have
  // no influence on the result.
  return classifyBoxAgainstPlane(origin, section->planeNormal(), box);
}

// Cuts one entity with the section and hands back the pieces in the entity's own frame. The result
// is written only once the cut has succeeded; on false it is as the caller left it.
bool QeGsIndirectEntityAccessorForDbDatabase::sectionGeometry(const QeRxObject* object, const QeRxObject* entityObject,
                                                              const QeGeMatrix3d& transform,
                                                              QeGiSectionGeometry& result) const {
  const auto* section = dynamic_cast<const QeDbSection*>(object);
  const auto* entity = dynamic_cast<const QeDbEntity*>(entityObject);
  if (!section || !entity) return false;
  // The section lies in the drawing's frame, so an entity placed by a transform has to be cut
  // where it appears. The identity case avoids the copy.
  const bool placed = !transform.isEqualTo(QeGeMatrix3d::kIdentity);
  QeDbEntityPtr copy;
  // The transform goes onto a copy so that the entity in the drawing is not moved. An entity that
  // cannot be copied this way is not cut.
  if (placed && (entity->getTransformedCopy(transform, copy) != 0 || copy.isNull())) return false;
  std::vector<QeDbEntityPtr> lists[5];
  // The call takes a pointer to a non-const entity, hence the cast for the unplaced case. It fills
  // five lists, of which the first four are handed on below.
  if (section->generateSectionGeometry(placed ? copy.get() : const_cast<QeDbEntity*>(entity), lists[0], lists[1],
                                       lists[2], lists[3], lists[4], false) != 0)
    return false;
  // Undoes the placement. An entity placed 10 to the right is cut there as a copy, and its pieces
  // are then moved 10 to the left, ready to be drawn under the same transform again.
  const QeGeMatrix3d back = placed ? transform.inverse() : QeGeMatrix3d::kIdentity;
  for (int i = 0; i < 4; ++i) {
    // Cleared first, so a result object can be used again for the next entity without collecting
    // old pieces.
    result.pieces[i].clear();
    for (QeDbEntityPtr& piece : lists[i]) {
      // Null entries are dropped, so the pieces passed on can be used without a test.
      if (piece.isNull()) continue;
      if (placed) piece->transformBy(back);
      result.pieces[i].push_back(QeRxObjectPtr(piece.get()));
    }
  }
  // The default of 50 is set for both values before anything that can fail, so they are defined on
  // each successful return.
  result.values[0] = result.values[1] = 50;
  // The settings are opened only when the fourth list has pieces, which saves the opening for
  // entities without them. Settings that come back null leave the defaults in place.
  if (!result.pieces[3].empty()) {
    try {
      if (QeSmartPtr<QeDbSectionSettings> settings = section->openSettings(QeDb::kForRead)) {
        result.values[0] = settings->value70(1, 8);
        result.values[1] = settings->value71(1, 8);
      }
    } catch (const QeError&) {
      // Without settings the faded part keeps half its colour.
    }
  }
  return true;
}

// The owner may be the database itself or an object in it. Null or an object of another kind leads
// to a null database, for which the answer is an empty pointer and a null settings id.
QeRxObjectPtr QeGsIndirectEntityAccessorForDbDatabase::liveSection(const QeRxObject* owner,
                                                                    QeOpaqueId& settingsId) const {
  if (const auto* db = dynamic_cast<const QeDbDatabase*>(owner))
    return liveSectionOf(const_cast<QeDbDatabase*>(db), settingsId);
  const auto* object = dynamic_cast<const QeDbObject*>(owner);
  return liveSectionOf(object ? object->database() : nullptr, settingsId);
}

QeRxObjectPtr QeGsIndirectEntityAccessorForDbDatabase::addXrefUnloadReactor(QeRxObject* database,
                                                                            QeRxObject* reactor,
                                                                            QeGsXrefUnloadClient* client) const {
  auto* unload = dynamic_cast<QeGsXrefUnloadReactor*>(reactor);
  // A null reactor is allowed and makes the next call create one. An object that is not an unload
  // reactor raises, so it is not mistaken for that case and replaced by a new reactor.
  if (reactor && !unload) QeThrowNotThatKindOfClass(reactor->classDescriptor(), QeDbDatabaseReactor::desc());
  // The pointer returned by the call lives until the whole expression is done, so a newly made
  // reactor is still referenced when the result takes it over. The caller must keep the result,
  // because the database does not.
  return QeRxObjectPtr(qegsAddXrefUnloadReactor(database, unload, client).get());
}

void QeGsIndirectEntityAccessorForDbDatabase::removeXrefUnloadReactor(QeRxObject* database,
                                                                      QeRxObject* reactor) const {
  qegsRemoveXrefUnloadReactor(database, dynamic_cast<QeGsXrefUnloadReactor*>(reactor));
}

QeOpaqueId QeGsIndirectEntityAccessorForDbDatabase::databaseCachedId(QeRxObject* database) const {
  QeDbDatabase* db = asDatabase(database);
  // The model space block stands for the database here, so this is the same id that
  // modelSpaceBlockId gives.
  return db ? db->modelSpaceId() : QeDbObjectId();
}

QeRxObjectPtr QeGsIndirectEntityAccessorForDbDatabase::liveSectionOf(QeDbDatabase* db, QeOpaqueId& settingsId) {
  // Cleared before the first return, so an empty answer always comes with a null settings id and
  // never with one from an earlier call.
  settingsId = QeOpaqueId();
  if (!db || db->sectionManagerId().isNull()) return QeRxObjectPtr();
  QeDbObjectPtr managerObject = qedbTablesOpen(db->sectionManagerId(), QeDb::kForRead, false);
  auto* manager = dynamic_cast<QeDbSectionManager*>(managerObject.get());
  // A manager id that leads to an object of another class raises, unlike a missing manager or live
  // section, which simply means that nothing is cut. Callers that must go on drawing have to catch
  // this.
  if (!manager) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId live = manager->liveSection();
  if (live.isNull() || live.isErased()) return QeRxObjectPtr();
  QeDbObjectPtr sectionObject = qedbTablesOpen(live, QeDb::kForRead, false);
  auto* section = dynamic_cast<QeDbSection*>(sectionObject.get());
  // A usable section belongs to this same database, has at least two vertices to form a line and
  // has a normal with a direction. With one vertex or a zero normal there is no plane to cut by.
  if (!section || section->database() != db || section->numVertices() < 2 || section->planeNormal().isZeroLength())
    return QeRxObjectPtr();
  settingsId = section->settingsId();
  // The object is returned still referenced, so the section stays available after the local
  // pointers here are gone.
  return QeRxObjectPtr(sectionObject.get());
}

bool QeGsIndirectEntityAccessorForDbDatabase::objectFlag0(const QeRxObject* object) const {
  const auto* dbObject = dynamic_cast<const QeDbObject*>(object);
  // Reads bit 0x1 of the implementation's flags; an object that is not from a database, or has no
  // implementation, gives false.
  return dbObject && dbObject->impl() && dbObject->impl()->isFlagSet(0x1);
}

// Compares the signed distances of the eight corners. With the origin at zero and the normal along
// +z, a box from z 1 to 2 gives -1, one from -2 to -1 gives 1 and one from -1 to 1 gives 0.
int QeGsIndirectEntityAccessorForDbDatabase::classifyBoxAgainstPlane(const QeGePoint3d& origin,
                                                                     const QeGeVector3d& normal,
                                                                     const QeGeExtents3d& box) {
  const QeGePoint3d lo = box.minPoint(), hi = box.maxPoint();
  int first = 0;
  for (int i = 0; i < 8; ++i) {
    // The three low bits of i choose low or high in x, y and z. For i = 5, binary 101, the corner
    // is high x, low y, high z.
    const QeGePoint3d corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    const double d = (corner - origin).dotProduct(normal);
    // Distances within 1e-10 count as lying on the plane. The normal is not normalised here, so
    // its length scales the distance and with it this tolerance.
    const int sign = d < -1e-10 ? -1 : d > 1e-10 ? 1 : 0;
    if (i == 0)
      first = sign;
    else if (sign != first)
      return 0;
  }
  // The sign is turned round: the side the normal points to is -1 and the side behind it is 1. A
  // flat box lying in the plane has 0 at each corner and stays 0.
  return -first;
}
