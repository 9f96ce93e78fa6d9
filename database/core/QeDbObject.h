#pragma once
// Base of everything that lives in a drawing database: a thin public object
// over an implementation (QeDbObjectImpl) that holds all its data. This holds
// what the database core needs of objects; the object model builds the rest
// (filing, notifications, undo, transactions) on these classes.

#include <atomic>
#include <cstdint>

#include "database/core/QeDbObjectId.h"
#include "database/core/QeDbObjectData.h"
#include "database/core/QeDbStub.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxObject.h"

class QeDbContextDataManager;
class QeDbObjectImpl;
class QeDbDatabase;
class QeDbDwgFiler;
class QeDbDxfFiler;
class QeAuditInfo;
class QeRxClass;
class QeEntityContainer;
class QeDbFiler;
class QeResBuf;
using QeResBufPtr = QeSmartPtr<QeResBuf>;
class QeDbUndoFiler;
class QeDbIdMapping;
class QeDbIdPair;
class QeGeMatrix3d;
class QeDbObjectReactor;
class QeDbXrecord;

// Flag bits of QeDbObjectImpl.
namespace QeDbObjectFlags {
inline constexpr std::uint32_t kProxy = 0x00001;
inline constexpr std::uint32_t kUntranslatedClone = 0x00002;
inline constexpr std::uint32_t kDiffUndo = 0x00008;
inline constexpr std::uint32_t kMinVersion = 0x00040;
inline constexpr std::uint32_t kGraphicsModified = 0x00080;
inline constexpr std::uint32_t kXDataModified = 0x00100;
inline constexpr std::uint32_t kNew = 0x00200;
inline constexpr std::uint32_t kOpenForNotify = 0x00400;
inline constexpr std::uint32_t kNotifying = 0x00800;
inline constexpr std::uint32_t kOpen = 0x01000;
inline constexpr std::uint32_t kBeingUndone = 0x02000;
inline constexpr std::uint32_t kOpenForWrite = 0x04000;
inline constexpr std::uint32_t kOpenedErased = 0x08000;
inline constexpr std::uint32_t kInTransaction = 0x10000;
inline constexpr std::uint32_t kModified = 0x20000;
inline constexpr std::uint32_t kEraseTogglesAppend = 0x40000;
// Everything from 0x80 to 0x40000 goes at close.
inline constexpr std::uint32_t kClosedClearMask = 0x7FF80;
// Not flags of their own: the undo and transaction depths, each -1 (closed),
// 0, or in the side block. flags() and the setters leave them out.
inline constexpr std::uint32_t kUndoDepthZero = 0x00100000;
inline constexpr std::uint32_t kTransactionDepthZero = 0x00200000;
inline constexpr std::uint32_t kUndoDepthInSide = 0x00400000;
inline constexpr std::uint32_t kTransactionDepthInSide = 0x00800000;
inline constexpr std::uint32_t kDepthBits = 0x00F00000;
inline constexpr std::uint32_t kConstruction = 0x25208;
}  // namespace QeDbObjectFlags

class QeDbObjectImpl {
public:
  QeDbObjectImpl();
  virtual ~QeDbObjectImpl();
  QeDbObjectImpl(const QeDbObjectImpl&) = delete;
  QeDbObjectImpl& operator=(const QeDbObjectImpl&) = delete;

  // true sets modified; false clears modified and extended-data modified.
  virtual void setModified(bool modified);
  // Entity list of a container object (block records and the like), else null.
  virtual QeEntityContainer* entityContainer() { return nullptr; }
  // The view link of a viewport record (only pages file it, so an object
  // unloaded and read again from its file keeps it through the unload),
  // else null.
  virtual std::int32_t* viewLinkSlot() { return nullptr; }
  // The class that files record for the object (proxies: the class they stand for).
  virtual QeRxClass* saveAsClass(QeRxClass* cls) { return cls; }
  // Audit of the object's own data.
  virtual void audit(QeAuditInfo* auditInfo) {}
  // Step run by QeDbDatabase::addObject after the object became resident.
  // The base moves fields set before the object was added into its
  // extension dictionary.
  virtual void onAddedToDatabase(QeDbObject* object);
  // The class a proxy stands for; null for other objects.
  virtual QeRxClass* proxyOriginalClass() const { return nullptr; }

  // ---- Object model hooks (base behaviour in QeDbObjectModel.cpp).
  // Proxy data of a proxy implementation, else null.
  virtual QeRxObject* proxyExtension() const { return nullptr; }
  // Whether an erased object that no undo needs may leave the database at once.
  virtual bool canDropOnErase() const { return true; }
  // Told before the object is written with a filer.
  virtual void prepareForFiler(QeDbFiler* filer) {}
  // Extended data (QeDbXData.cpp).
  virtual QeResBufPtr xdataFor(const QeDbObject* object, const QeString& appName) const;
  virtual void setExtendedData(QeDbObject* object, const QeResBuf* chain, int sizeLimit, bool idsAllowed);
  virtual void writeXDataDxf(const QeDbObject* object, QeDbDxfFiler* filer) const;
  // `filerKind`: the writing filer's type (QeDbFilerType).
  virtual bool hasXDataForVersion(int version, int filerKind) const;
  virtual void auditXData(QeDbObject* object, QeAuditInfo* auditInfo);
  // A DXF group of the common part that the object model does not take; 0 when not taken.
  virtual int readDxfCommonGroup(QeDbObject* object, QeDbDxfFiler* filer, int code) { return 0; }
  // Round-trip data of older file versions. The base prepares (or restores)
  // the object's extension dictionary; overrides call it first.
  virtual void saveRoundTripData(QeDbObject* object, int saveArg, int version);
  virtual void restoreRoundTripData(QeDbObject* object, int loadArg, int version);
  // Sent to an owner when an owned object closes after a change.
  virtual void onChildModified(QeDbObject* object, QeDbObject* child) {}
  // True for an owner whose class does nothing with onChildModified: while
  // a file loads, its children's closes then need not open it.
  virtual bool ignoresChildChanges() const { return false; }
  // Manager of the annotation context data of an entity; null here.
  virtual QeDbContextDataManager* contextDataManager() const { return nullptr; }
  // What assignFrom copies beyond the filer copy.
  virtual void copyExtras(const QeDbObjectImpl* source) {}
  // An empty side block of the implementation's kind.
  virtual QeDbObjectSideData* newSideData() const;

  QeDbObjectCommonData& common() { return m_common; }
  const QeDbObjectCommonData& common() const { return m_common; }

  // The side block of rare data: null until something is set in it.
  QeDbObjectSideData* sideData() const { return m_common.side.get(); }
  QeDbObjectSideData& sideDataForWrite() {
    if (!m_common.side) m_common.side.reset(newSideData());
    return *m_common.side;
  }
  // Frees the side block once all it holds is back at its defaults.
  void dropSideDataIfEmpty() {
    if (m_common.side && m_common.side->isEmpty()) m_common.side.reset();
  }
  // Writes into the side block: a default written where there is none
  // makes none, and one written back leaves none behind once all the
  // block holds is default.
  template <class Side = QeDbObjectSideData, class Write>
  void writeSide(bool isDefault, Write write) {
    if (isDefault && !sideData()) return;
    write(static_cast<Side&>(sideDataForWrite()));
    if (isDefault) dropSideDataIfEmpty();
  }
  const QeDbObjectReactorArray& transientReactors() const;
  QeGsCache* objectGsNode() const { return sideData() ? sideData()->gsNode : nullptr; }
  void setObjectGsNode(QeGsCache* node);
  QeRxObject* transientFields() const { return sideData() ? sideData()->transientFields : nullptr; }
  // Takes the reference the caller holds; null drops the pointer, not the object.
  void setTransientFields(QeRxObject* fields);

  // The reference count of the public object lives here.
  int32_t addRef() { return AtomicIncrement(m_refCount); }
  int32_t releaseRef() { return AtomicDecrement(m_refCount); }
  int32_t refCount() const { return AtomicRead(m_refCount); }

  QeDbStub* stub() const { return m_id; }
  QeDbObjectId objectId() const { return QeDbObjectId(m_id); }
  void setId(QeDbStub* stub) { m_id = stub; }
  QeDbDatabase* database() const { return qedbstubslot::databaseOf(m_databaseNumber); }
  void setDatabase(QeDbDatabase* database) { m_databaseNumber = qedbstubslot::numberOf(database); }

  std::uint32_t flags() const { return m_flags & ~QeDbObjectFlags::kDepthBits; }
  bool isFlagSet(std::uint32_t mask) const { return (m_flags & mask & ~QeDbObjectFlags::kDepthBits) != 0; }
  void setFlags(std::uint32_t mask) { m_flags |= mask & ~QeDbObjectFlags::kDepthBits; }
  void clearFlags(std::uint32_t mask) { m_flags &= ~(mask & ~QeDbObjectFlags::kDepthBits); }
  void setFlag(std::uint32_t mask, bool on) { on ? setFlags(mask) : clearFlags(mask); }

  // 1 write (also for notify), 0 read, 2 notify, -1 closed.
  int openMode() const;
  // Adds the bits of a mode 0..2 (a lower mode needs a close first); -1
  // closes; any other value changes nothing.
  void setOpenMode(int mode);
  // Sets or clears the erased bit of the id stub; returns the stub (null,
  // and nothing changed, for an object outside a database).
  QeDbStub* setErasedFlag(bool erased);

  int undoDepth() const {
    return depthOf(QeDbObjectFlags::kUndoDepthZero, QeDbObjectFlags::kUndoDepthInSide, &QeDbObjectSideData::undoDepth);
  }
  void setUndoDepth(int depth) {
    setDepth(depth, QeDbObjectFlags::kUndoDepthZero, QeDbObjectFlags::kUndoDepthInSide, &QeDbObjectSideData::undoDepth);
  }
  int transactionDepth() const {
    return depthOf(QeDbObjectFlags::kTransactionDepthZero, QeDbObjectFlags::kTransactionDepthInSide,
                   &QeDbObjectSideData::transactionDepth);
  }
  void setTransactionDepth(int depth) {
    setDepth(depth, QeDbObjectFlags::kTransactionDepthZero, QeDbObjectFlags::kTransactionDepthInSide,
             &QeDbObjectSideData::transactionDepth);
  }

  // While above zero no undo record is written for the object.
  int undoSuppression() const {
    const QeDbObjectSideData* side = sideData();
    return side ? AtomicRead(side->undoSuppression) : 0;
  }
  void suppressUndo() { AtomicIncrement(sideDataForWrite().undoSuppression); }
  // The side block stays: another thread may suppress at once (a database's).
  void restoreUndo() {
    QeDbObjectSideData* side = sideData();
    if (side && AtomicRead(side->undoSuppression) > 0) AtomicDecrement(side->undoSuppression);
  }

  QeDbObjectId extensionDictionary() const { return sideData() ? sideData()->extensionDictionary : QeDbObjectId(); }
  void setExtensionDictionary(const QeDbObjectId& id) {
    writeSide(id.isNull(), [&](QeDbObjectSideData& s) { s.extensionDictionary = id; });
  }
  // Ids of the objects that hear this object's notifications (filed).
  const QeDbObjectIdArray& persistentReactors() const;
  // Makes the side block; dropSideDataIfEmpty after emptying the list.
  QeDbObjectIdArray& persistentReactorsForWrite() { return sideDataForWrite().persistentReactors; }
  void setPersistentReactors(const QeDbObjectIdArray& ids) {
    writeSide(ids.isEmpty(), [&](QeDbObjectSideData& s) { s.persistentReactors = ids; });
  }
  void clearPersistentReactors() { setPersistentReactors(QeDbObjectIdArray()); }

  // Owner id kept in the stub; null without stub.
  QeDbObjectId ownerIdOf() const;
  // Error eQeObjectNotInDatabase without stub.
  void setOwnerIdInStub(const QeDbObjectId& owner);

  static QeDbObjectImpl* getImpl(const QeDbObject* object);

private:
  int depthOf(std::uint32_t zero, std::uint32_t inSide, std::int32_t QeDbObjectSideData::*field) const {
    if (m_flags & inSide) return sideData()->*field;
    return (m_flags & zero) ? 0 : -1;
  }
  void setDepth(int depth, std::uint32_t zero, std::uint32_t inSide, std::int32_t QeDbObjectSideData::*field) {
    if ((depth == 0 || depth == -1) && !(m_flags & inSide))
      m_flags = depth == 0 ? (m_flags | zero) : (m_flags & ~zero);
    else
      setDepthInSide(depth, zero, inSide, field);
  }
  void setDepthInSide(int depth, std::uint32_t zero, std::uint32_t inSide, std::int32_t QeDbObjectSideData::*field);

  // Ordered so that no padding sits between the members and the last four
  // bytes are free for a derived part's first member. The database by its
  // number, as a stub names it (qedbstubslot); both depths start at 0.
  std::atomic<int32_t> m_refCount{-1};
  std::uint32_t m_flags =
      QeDbObjectFlags::kConstruction | QeDbObjectFlags::kUndoDepthZero | QeDbObjectFlags::kTransactionDepthZero;
  QeDbStub* m_id = nullptr;
  QeDbObjectCommonData m_common;
  std::uint32_t m_databaseNumber = 0;
};

class QeDbObject : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbObject)
public:
  ~QeDbObject() override;

  void addRef() override;
  void release() override;
  long referenceCount() const override;

  // Accessors; those that read object data raise eQeNotOpenForRead
  // unless the object is open.
  QeDbObjectId objectId() const;
  QeDbObjectId ownId() const { return objectId(); }
  bool hasId() const;
  bool isPersistent() const { return !objectId().isNull(); }
  QeDbHandle handle() const;
  QeDbDatabase* database() const;
  QeDbObjectId ownerId() const;
  bool isErased() const;

  bool isReadEnabled() const;
  bool isWriteEnabled() const;
  bool isNotifyEnabled() const;
  bool isOpenForWrite() const { return isWriteEnabled(); }
  bool isNewObject() const;
  bool isModified() const;
  bool isProxy() const;
  int openMode() const;

  // eQeNotOpenForRead unless open.
  void checkOpenForRead() const;
  // eQeNotOpenForWrite unless open for write; then marks the object
  // modified (the object model adds the undo record and the notifications).
  virtual void checkOpenForWrite(bool writeAutoUndo = true, bool notify = true);

  virtual void setOwnerId(const QeDbObjectId& owner);
  // Open hook: a non-zero result refuses the open.
  virtual int onOpen(int mode) { return 0; }
  // Close hook of an object that has an id.
  virtual void onClose() {}
  virtual void audit(QeAuditInfo* auditInfo);
  // Object-level application of a partial-undo record.
  virtual void applyUndoRecord(QeDbDwgFiler* undoFiler, QeRxClass* cls);

  // Closes the object: clears the open bits and the undo/transaction depths.
  void closeObject();

  // ---- Object model (QeDbObjectModel.cpp and its siblings).
  bool eraseStateChanged() const;
  bool isBeingUndone() const;
  bool isGraphicsModified() const;
  bool isUntranslatedClone() const;
  bool isModifiedAny() const;
  bool isModifiedXData() const;
  // eQeInvalidOpenState unless open for notify.
  void checkOpenForNotify() const;
  void setGsNode(QeGsCache* node);
  QeGsCache* gsNode() const;
  void clearEntityContainer();

  // Open state: raise to write through the own id (answers the open's
  // result), or close the write part (close hook and close notifications).
  int upgradeToWrite();
  void downgradeFromWrite();
  // 0, eQeNoDatabase without id, or the erase hook's refusal.
  int setErased(bool erasing = true);
  int erase(bool erasing = true) { return setErased(erasing); }
  void adjustUndoSuppression(bool suppress);
  // The undo filer into which a partial record is appended, or null.
  QeDbUndoFiler* undoFilerForWrite();

  // Ownership and extension dictionary.
  QeDbObjectId extensionDictionaryId() const;
  void createExtensionDictionary();
  bool releaseEmptyExtensionDictionary();
  // The xrecord under the key in the extension dictionary (both made when
  // missing; an entry of another class is replaced), open for write, with
  // the merge style set when it existed. Include QeDbXrecord.h to use it.
  QeSmartPtr<QeDbXrecord> openExtensionXrecord(const QeString& key, int mergeStyle = 1);

  // Reactors.
  bool hasPersistentReactor(const QeDbObjectId& id) const;
  QeDbObjectIdArray getPersistentReactors() const;
  QeDbObjectReactorArray getTransientReactors() const;
  void addReactor(QeDbObjectReactor* reactor);
  void removeReactor(QeDbObjectReactor* reactor);

  // Filing wrappers: common fields, then the class's own, then xdata.
  void dwgIn(QeDbDwgFiler* filer);
  void dwgOut(QeDbDwgFiler* filer) const;
  int readDxf(QeDbDxfFiler* filer);
  // Virtual so a class can leave its whole record out of a file.
  virtual void writeDxf(QeDbDxfFiler* filer) const;

  void transformXData(const QeGeMatrix3d& matrix);

  // Identity (QeDbObjectIdentity.cpp).
  void handOverIdentity(QeDbObject* replacement, bool moveXData = true, bool moveExtensionDictionary = true);
  void swapIdentityWith(const QeDbObjectId& otherId, bool swapXData = false, bool swapExtensionDictionary = false);

  // Fields (QeDbObjectFields.cpp).
  bool hasFields() const;
  QeDbObjectId getFieldId(const QeString& name) const;
  QeDbObjectPtr getField(const QeString& name, int mode = QeDb::kForRead) const;
  QeDbObjectId fieldDictionaryId() const;
  QeDbObjectPtr openFieldDictionary(int mode = QeDb::kForRead) const;

  // Copies another object of exactly this class through a copy filer.
  void assignFrom(const QeRxObject* source) override;

  // ---- Virtual operations of the object model.
  virtual int onErase(bool erasing) { return 0; }
  virtual void onHandOver(QeDbObject* replacement) {}
  virtual void onSwapIdentity(const QeDbObjectId& otherId, bool swapXData, bool swapExtensionDictionary) {}
  // The common part and then the descriptions on the rows of the class.
  virtual void readDwgFields(QeDbDwgFiler* filer);
  virtual void writeDwgFields(QeDbDwgFiler* filer) const;
  // The part every object files alone (owner, reactors, dictionary).
  void readCommonDwgFields(QeDbDwgFiler* filer);
  void writeCommonDwgFields(QeDbDwgFiler* filer) const;
  virtual int readDxfFields(QeDbDxfFiler* filer);
  virtual void writeDxfFields(QeDbDxfFiler* filer) const;
  // eQeNotApplicable unless the class has a release-12 form.
  virtual int readDxfR12Fields(QeDbDxfFiler* filer);
  virtual void writeDxfR12Fields(QeDbDxfFiler* filer) const;
  // How a duplicate record is cloned.
  virtual int mergeStyle() const { return 1; }
  virtual QeResBufPtr xdataFor(const QeString& appName = QeString()) const;
  virtual void setExtendedData(const QeResBuf* chain);
  virtual void addPersistentReactor(const QeDbObjectId& id);
  virtual void removePersistentReactor(const QeDbObjectId& id);
  virtual void onChildModified(QeDbObject* child);
  virtual void fireCloseNotifications();
  virtual QeDbObjectPtr deepClone(QeDbIdMapping& idMap, bool flag = true) const;
  virtual QeDbObjectPtr wblockClone(QeDbIdMapping& idMap, bool flag = true) const;
  virtual void adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap);
  // Notifications received as a persistent reactor of another object.
  virtual void copied(const QeDbObject* object, const QeDbObject* copy) {}
  virtual void erased(const QeDbObject* object, bool erasing) {}
  virtual void goodbye(const QeDbObject* object) {}
  virtual void openedForModify(const QeDbObject* object) {}
  virtual void modified(const QeDbObject* object) {}
  virtual void subObjectModified(const QeDbObject* object, const QeDbObject* subObject) {}
  virtual void modifyUndone(const QeDbObject* object) {}
  virtual void modifiedXData(const QeDbObject* object) {}
  virtual void unappended(const QeDbObject* object) {}
  virtual void reappended(const QeDbObject* object) {}
  virtual void objectClosed(const QeDbObjectId& id) {}
  virtual void modifiedGraphics(const QeDbObject* object) {}
  // The file version the object is written in.
  virtual int filingVersion(const QeDbFiler* filer) const;
  // What stands in for this one in a file of an older version: a new
  // object returned, or an object already in the database named through
  // `standInId` (arrives null). `exchangeXData` arrives true; cleared,
  // the extended data stays here. None here: null, a null id, the flag as
  // it came.
  virtual QeDbObjectPtr replacementForVersion(int version, QeDbObjectId& standInId, bool& exchangeXData) const;
  // Once per object: restores the round-trip data of an older file.
  virtual void restoreAfterLoad(int loadArg = 0, int version = 0);
  virtual QeDbObject* asEntity() { return nullptr; }
  virtual int propertyQuery(QeRxObject* query) const;
  virtual QeDbObjectId setField(const QeString& name, QeDbObject* field);
  virtual int removeFieldByName(const QeString& name);
  virtual int removeField(const QeDbObjectId& fieldId);
  virtual QeRxClass* saveAsClass() const;
  virtual int propertyQueryImpl(QeRxObject* query) const { return eQeNotImplementedYet; }
  virtual QeDbObjectPtr deepCloneImpl(QeDbIdMapping& idMap, bool flag) const;
  virtual QeDbObjectPtr wblockCloneImpl(QeDbIdMapping& idMap, bool flag) const;

  QeDbObjectImpl* impl() const { return m_pImpl; }

protected:
  explicit QeDbObject(QeDbObjectImpl* impl);
  // Detaches the implementation (the derived destructor destroyed it).
  void detachImpl() { m_pImpl = nullptr; }

private:
  void writeCommonDxfFields(QeDbDxfFiler* filer) const;

  QeDbObjectImpl* m_pImpl;
};

inline QeDbObjectImpl* QeDbObjectImpl::getImpl(const QeDbObject* object) {
  return object ? object->impl() : nullptr;
}

// A new object of class T through T's class object: eQeNotInitializedYet when T
// is not registered; an instance of another class raises
// QeError_NotThatKindOfClass; null when the class makes no instance.
template <class T>
QeSmartPtr<T> qedbCreateObject() {
  QeRxClass* cls = T::desc();
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr instance = cls->newInstance();
  QeSmartPtr<T> result;
  result = instance;  // checked cast
  return result;
}

// What the class makes; null where it makes nothing (an abstract class, which
// says so with eQeNotApplicable). Any other error of the making is raised.
inline QeRxObjectPtr qedbNewInstanceOrNull(const QeRxClass* cls) {
  try {
    return cls->newInstance();
  } catch (const QeError& error) {
    if (error.code() != eQeNotApplicable) throw;
  }
  return QeRxObjectPtr();
}
