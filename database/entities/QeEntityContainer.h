#pragma once
// The ordered member list a complex entity keeps (attributes of a block
// reference, vertices of polylines): a paged id list, the pending chain of
// an R13-R15 file until it is converted, and object pointers while the
// owner is not in a database yet. QeEntitySeqEndContainer adds the
// sequence end that closes attribute and vertex lists.
//
// An owner implementation derives from (or holds) a container, answers it
// from QeDbObjectImpl::entityContainer(), and implements ownerImpl() and
// isAllowed().

#include <cstdint>
#include <memory>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"
#include "database/core/QeDbObjectIterator.h"
#include "database/core/QeDbObjectIteratorList.h"

class QeDbEntity;
class QeDbDatabase;
class QeDbSequenceEnd;
struct QeGiMapper;

// The ids of an R13-R15 chain from `first` along the entities' next links,
// taking the links out of the entities. A chain that ends before `last` is
// reported (host warning; with audit information, reported and its tail
// rebuilt backwards from `last`). With `members`, an entity of a class they
// refuse is left out and reported ("Invalid subentity type"; a host warning
// without audit information), and the members after it are found backwards
// from `last`.
class QeEntityContainer;
std::vector<QeDbObjectId> qedbEntityChainToList(const QeDbObjectId& first, const QeDbObjectId& last,
                                                const QeDbObjectId& ownerId, QeAuditInfo* audit = nullptr,
                                                const QeEntityContainer* members = nullptr);

// After a DWG load: the entities that name a block record or a complex
// entity as their owner while its list holds them nowhere (a chain that
// skips them, consistently with their neighbours' links; a reference that
// says it has no attributes) are given back to it, where their own links
// place them, else at its end; each owner's case is reported (to the audit
// when one is given, else as a load warning). A complex entity's chain not
// walked yet is left to its walk.
void qedbTakeBackUnlistedEntities(QeDbDatabase* db, QeAuditInfo* audit);

class QeEntityContainer {
public:
  // 16 ids a page for block records, 8 for block references and polylines.
  explicit QeEntityContainer(std::uint32_t pageSize = 8);
  virtual ~QeEntityContainer();
  QeEntityContainer(const QeEntityContainer&) = delete;
  QeEntityContainer& operator=(const QeEntityContainer&) = delete;

  // The implementation of the owning object.
  virtual QeDbObjectImpl* ownerImpl() const = 0;
  // Whether an entity of the class may be a member.
  virtual bool isAllowed(const QeRxClass* cls) const = 0;

  // Held pointers become ids once the owner is in a database
  // (eQeIllegalReplacement when the ids belong to another database).
  virtual void makeDbResident();
  // For a file filer every non-erased member's DXF record, in order.
  virtual void writeSubentitiesDxf(QeDbDxfFiler* filer) const;

  // Property propagation: every member (erased ones too) opened for write
  // and set through the entity setter with the sub-entities flag off.
  virtual void setColorIndex(std::uint16_t index);
  virtual void setColor(const QeCmColor& color);
  virtual void setTransparency(std::uint32_t value);
  virtual void setDatabaseDefaults(QeDbDatabase* db);
  virtual void setColorId(const QeDbObjectId& id);
  virtual void setLayer(const QeDbObjectId& id);
  virtual void setLinetype(const QeDbObjectId& id);
  virtual void setMaterial(const QeDbObjectId& id);
  virtual void setVisualStyle(const QeDbObjectId& id, int kind);
  virtual void setPlotStyleName(std::uint8_t type, const QeDbObjectId& id);
  virtual void setMaterialMapper(const QeGiMapper* mapper);
  virtual void setLinetypeScale(double scale);
  virtual void setVisibility(int visibility);
  virtual void setLineWeight(std::int16_t lineWeight);
  virtual void setPropertiesFrom(const QeDbEntity* source);

  virtual void restoreAfterLoad(int loadArg, int version);
  virtual void saveRoundTripData(int saveArg, int version);
  // The next non-erased member after `id` (null id: the first), else null.
  virtual QeDbObjectId nextIdAfter(const QeDbObjectId& id);
  // Converts a pending R13-R15 chain (audited when the filer audits).
  virtual void convertAfterLoad(QeDbFiler* filer = nullptr);
  // Converts a pending R13-R15 chain, its faults said to the audit when one
  // is given, else as load warnings.
  void convertChainAudited(QeAuditInfo* auditInfo);
  // Checks an entity and answers what the list stores for it: its id when the
  // owner is resident, else the entity itself (as a null id; see appendEntity).
  // eQeNullObjectPointer, eQeIllegalEntityType, eQeAlreadyInDatabase,
  // eQeOwnerNotInDatabase on refusal.
  virtual QeDbObjectId prepareForAppend(QeDbObject* entity);
  virtual bool needsSequenceEnd() const { return false; }
  // Whether a pending R13-R15 chain becomes the list before it is walked,
  // so that what the owner refuses is left out of every walk.
  virtual bool listsChainBeforeWalking() const { return false; }

  // Appends a member: its id (null when the owner is not resident).
  // eQeObjectNotInDatabase for a non-resident owner whose list
  // already holds ids.
  QeDbObjectId appendEntity(QeDbObject* entity);
  QeDbObjectIteratorPtr newIterator(bool atBeginning = true, bool skipErased = true) const;
  QeDbObjectId firstEntityId() const;
  // Removes the id (eQeInvalidIndex on a damaged page); answers it, or null when absent.
  QeDbObjectId removeEntityId(const QeDbObjectId& id);
  // Puts members in before the one at `at` (past the end: after the last),
  // their ids only: for entities that own themselves to it already.
  void insertEntityIds(std::uint32_t at, const std::vector<QeDbObjectId>& ids);
  // Empties the list and appends a copy of every member of the other.
  void copyFrom(QeEntityContainer& other);
  // The owner's reaction to a changed member.
  void onSubentityModified(QeDbObject* owner, QeDbObject* subentity);

  // DWG form of the list (call from the owner's filing).
  void dwgInList(QeDbDwgFiler* filer);
  // Count and ids whatever the filer: the snapshot an undo record keeps of
  // a list (erased members too, so that undoing their erase finds them).
  void dwgInIdList(QeDbDwgFiler* filer);
  void dwgOutIdList(QeDbDwgFiler* filer) const;
  void dwgOutList(QeDbDwgFiler* filer) const;
  // 44 "Illegal replacement" when the list holds ids of another database.
  void checkIdsBelongTo(const QeDbDatabase* db) const;
  // After an identity hand-over made the owner resident: held pointers
  // become ids.
  void refreshAfterHandOver();

  // Member audit: duplicates and members of refused classes.
  void auditMembers(QeAuditInfo* auditInfo);

  std::uint32_t count() const;
  bool holdsIds() const { return m_holdsIds; }
  bool hasPendingChain() const { return m_rare && !m_rare->firstChainId.isNull(); }
  QeDbObjectId chainFirst() const { return m_rare ? m_rare->firstChainId : QeDbObjectId(); }
  QeDbObjectId chainLast() const { return m_rare ? m_rare->lastChainId : QeDbObjectId(); }
  void setChain(const QeDbObjectId& first, const QeDbObjectId& last);
  const QeLinkedArray<QeDbObjectId>& ids() const { return m_ids; }
  // Releases held pointers and empties the list.
  void clear();

protected:
  QeDbObjectId ownerId() const;
  QeDbDatabase* ownerDatabase() const;
  // Every member opened for write (erased too); the step gets each entity.
  template <class Step>
  void forEachMember(Step step, bool skipErased = false) const;
  void convertChainPlain();
  void releasePointers();

  // What few lists need, made on first use: members held by pointer while
  // the owner is not in a database, the chain of an R13-R15 file until it
  // is converted, the position of the last step.
  struct Rare {
    explicit Rare(std::uint32_t pageSize) : objects(pageSize) {}
    QeLinkedArray<QeDbObject*> objects;
    QeDbObjectId firstChainId;
    QeDbObjectId lastChainId;
    QeDbObjectIteratorPtr cachedIterator;
  };
  Rare& rare();
  void dropCachedIterator() {
    if (m_rare) m_rare->cachedIterator = nullptr;
  }
  // Frees the rare part once it holds nothing.
  void trimRare();

  mutable QeLinkedArray<QeDbObjectId> m_ids;
  std::unique_ptr<Rare> m_rare;
  std::uint32_t m_pageSize;
  bool m_holdsIds = true;
};

class QeEntitySeqEndContainer : public QeEntityContainer {
public:
  using QeEntityContainer::QeEntityContainer;

  void setColorIndex(std::uint16_t index) override;
  void setColor(const QeCmColor& color) override;
  void setTransparency(std::uint32_t value) override;
  void setDatabaseDefaults(QeDbDatabase* db) override;
  void setColorId(const QeDbObjectId& id) override;
  void setLayer(const QeDbObjectId& id) override;
  void setLinetype(const QeDbObjectId& id) override;
  void setMaterial(const QeDbObjectId& id) override;
  void setVisualStyle(const QeDbObjectId& id, int kind) override;
  void setPlotStyleName(std::uint8_t type, const QeDbObjectId& id) override;
  void setMaterialMapper(const QeGiMapper* mapper) override;
  void setLinetypeScale(double scale) override;
  void setVisibility(int visibility) override;
  void setLineWeight(std::int16_t lineWeight) override;
  void setPropertiesFrom(const QeDbEntity* source) override;
  void restoreAfterLoad(int loadArg, int version) override;
  void saveRoundTripData(int saveArg, int version) override;
  QeDbObjectId nextIdAfter(const QeDbObjectId& id) override;
  bool needsSequenceEnd() const override { return true; }

  // Creates the sequence end ("SEQEND") when missing and the owner is in a
  // database; it takes the owner's properties.
  void ensureSequenceEnd();
  // Member audit, then the sequence-end check (recreated when fixing).
  void audit(QeAuditInfo* auditInfo);

  // The list, then the sequence end as a hard-owner id (copy filers write null).
  void dwgInList(QeDbDwgFiler* filer);
  void dwgOutList(QeDbDwgFiler* filer) const;
  // For a file filer: the members, then the sequence end.
  void writeDxfSubentities(QeDbDxfFiler* filer) const;

  QeDbObjectId sequenceEndId() const { return m_sequenceEndId; }
  // Whether the sequence end waits to be made on its first open.
  bool sequenceEndWaitsForOpen() const;
  // Makes a waiting sequence end now, from the owner as it stands: before a
  // change of the owner's properties that the sequence end is not to follow.
  void makeWaitingSequenceEnd(QeDbEntity* owner);
  // Null when there is none or it cannot be opened; eQeNotThatKindOfClass when
  // the id names another class.
  QeSmartPtr<QeDbSequenceEnd> openSequenceEnd(int mode = QeDb::kForRead, bool openErased = false) const;
  void setSequenceEndId(const QeDbObjectId& id) { m_sequenceEndId = id; }

private:
  template <class Step>
  void applyToSequenceEnd(Step step) const;

  QeDbObjectId m_sequenceEndId;
};
