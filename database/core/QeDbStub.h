#pragma once
// The record behind an object id. The database owns every stub for its whole
// life; stubs live in its handle-to-stub tree (QeStubBTree), and in blocks of
// the tree's stub factory.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "database/core/QeDbObjectId.h"

// The stub's state: one word, each bit with one meaning. Stub flags are never
// stored in a file.
namespace QeDbStubFlags {
// The object was modified since the file was read.
inline constexpr std::uint32_t kModified = 0x00000001;
inline constexpr std::uint32_t kErased = 0x00000002;
// Visited by an audit pass (cleared before the pass ends).
inline constexpr std::uint32_t kAuditVisited = 0x00000004;
// The reader is reading the object at this moment.
inline constexpr std::uint32_t kBeingLoaded = 0x00000008;
// Block of an external reference whose dependent records have long names.
inline constexpr std::uint32_t kLongNameXref = 0x00000010;
// Met as owned by another object; queued once for a full load.
inline constexpr std::uint32_t kOwnershipQueued = 0x00000020;
// Target of a hard pointer or hard ownership met while a file was read.
inline constexpr std::uint32_t kHardReferenced = 0x00000040;
inline constexpr std::uint32_t kRedirected = 0x00000100;
inline constexpr std::uint32_t kNoLock = 0x00000200;
inline constexpr std::uint32_t kPinned = 0x00000400;
inline constexpr std::uint32_t kNewObject = 0x00000800;
// Round-trip data of the loaded object has been restored.
inline constexpr std::uint32_t kRoundTripRestored = 0x00001000;
// The object's save preparation ran (cleared again when the save ends).
inline constexpr std::uint32_t kPreparedForSave = 0x00002000;
// Written by the current DXF save: a second write is refused.
inline constexpr std::uint32_t kWrittenInSave = 0x00004000;
// With kNotLoaded: the object is made when first opened (setMadeOnOpen).
inline constexpr std::uint32_t kMadeOnOpen = 0x00008000;
inline constexpr std::uint32_t kExtIdMapping = 0x00010000;
inline constexpr std::uint32_t kExtRedirect = 0x00020000;
inline constexpr std::uint32_t kExtUnload = 0x00040000;
inline constexpr std::uint32_t kDatabaseOwn = 0x00080000;
inline constexpr std::uint32_t kExtFirst = 0x00010000;
inline constexpr std::uint32_t kExtLast = 0x00400000;
inline constexpr std::uint32_t kExtMask = 0x007F0000;
inline constexpr std::uint32_t kSingleExt = 0x00800000;
// Read by a whole-file load, its round-trip data not yet restored: the first
// open restores it (qedbPayOwedRestore).
inline constexpr std::uint32_t kRestoreOwed = 0x01000000;
inline constexpr std::uint32_t kOwnerTranslated = 0x04000000;
inline constexpr std::uint32_t kCloned = 0x08000000;
inline constexpr std::uint32_t kPermanentlyErased = 0x10000000;
// The object is not in memory: opening it reads it from the file (its
// first read, or again after an unload).
inline constexpr std::uint32_t kNotLoaded = 0x20000000;
// The object in memory is the one the file holds.
inline constexpr std::uint32_t kReadFromFile = 0x40000000;
// The object is paged out: opening it pages it back in.
inline constexpr std::uint32_t kPagedOut = 0x80000000;
// The two erased bits and the two bits of an object away are always tested together.
inline constexpr std::uint32_t kErasedMask = kErased | kPermanentlyErased;
inline constexpr std::uint32_t kSurrogateMask = kNotLoaded | kPagedOut;
}  // namespace QeDbStubFlags

// A stub names its database by a number, not a pointer: a drawing has a stub
// per object, and the number fits where the flags leave room. A database
// holds its number for its whole life (0: no database).
namespace qedbstubslot {
// Live databases at once: 1M. A flat table (its pages untouched but the
// first) so that a stub or an object reads its database in one step and
// without a lock; number 0 is null.
inline constexpr std::uint32_t kNumbers = 1u << 20;
extern QeDbDatabase* g_databases[kNumbers];
inline QeDbDatabase* databaseOf(std::uint32_t number) { return g_databases[number]; }
// Taken by a database as it is made and given back when it is gone
// (stubs included); raises eQeOutOfMemory when all are taken.
std::uint32_t take(QeDbDatabase* database);
void giveBack(std::uint32_t number);
// The database's number; 0 for null.
std::uint32_t numberOf(const QeDbDatabase* database);
}  // namespace qedbstubslot

class QeDbStub {
public:
  // One extension record of the chain (pointer-sized value).
  struct Extension {
    std::uintptr_t value;
    Extension* next;
  };

  QeDbStub(QeDbDatabase* database, QeDbHandle handle)
      : m_databaseNumber(qedbstubslot::numberOf(database)), m_handle(handle) {}
  // For a maker that knows the database's number (qedbstubslot::numberOf).
  QeDbStub(std::uint32_t databaseNumber, QeDbHandle handle) : m_databaseNumber(databaseNumber), m_handle(handle) {}
  QeDbStub(const QeDbStub&) = delete;
  QeDbStub& operator=(const QeDbStub&) = delete;
  ~QeDbStub() {
    if (m_flags & (QeDbStubFlags::kExtMask | QeDbStubFlags::kSingleExt)) freeExtensions();
  }

  std::uint32_t flags() const { return m_flags; }
  bool hasFlag(std::uint32_t mask) const { return (m_flags & mask) != 0; }
  void setFlags(std::uint32_t mask) { m_flags |= mask; }
  void clearFlags(std::uint32_t mask) { m_flags &= ~mask; }
  void setFlag(std::uint32_t mask, bool on) { on ? setFlags(mask) : clearFlags(mask); }

  const QeDbHandle& handle() const { return m_handle; }
  QeDbDatabase* database() const { return qedbstubslot::databaseOf(m_databaseNumber); }
  // Null while the slot keeps the file offset of an object not yet read.
  QeRxObject* object() const {
    return (m_slot & kOffsetTag) ? nullptr : reinterpret_cast<QeRxObject*>(m_slot);
  }
  const QeDbObjectId& ownerId() const { return m_ownerId; }
  void setOwnerId(const QeDbObjectId& owner) { m_ownerId = owner; }

  // Holds another object (the old one released, the new one referenced).
  void setObject(QeRxObject* object);
  // Drops the object pointer without releasing it (the caller owns that
  // reference). A file offset in the slot stays.
  QeRxObject* takeObject() {
    QeRxObject* p = object();
    if (p) m_slot = 0;
    return p;
  }

  // An object the reader has not read keeps only its place in the file, in
  // the object slot (with kNotLoaded set by the caller); opening its id
  // reads it (qedbReadObjectOfStub). A held object is released.
  bool hasFileOffset() const { return (m_slot & kOffsetTag) != 0; }
  // Neither an object nor a file offset.
  bool isEmpty() const { return m_slot == 0; }
  std::int64_t fileOffset() const { return static_cast<std::int64_t>(m_slot) >> 1; }
  void setFileOffset(std::int64_t offset);
  // An object its file record gave nothing of its own (a sequence end that
  // repeats its owner's properties) is made when its id is first opened: the
  // slot holds an offset, which no reader takes, and the stub says so.
  void setMadeOnOpen() {
    setFileOffset(0);
    setFlags(QeDbStubFlags::kMadeOnOpen | QeDbStubFlags::kNotLoaded);
  }
  bool isMadeOnOpen() const { return hasFlag(QeDbStubFlags::kMadeOnOpen) && hasFileOffset(); }
  // Empties the slot for the read of the object at the offset.
  std::int64_t takeFileOffset() {
    const std::int64_t offset = fileOffset();
    m_slot = 0;
    return offset;
  }

  // Extensions: one pointer-sized value per kind bit 0x10000 .. 0x400000.
  bool hasExtension(std::uint32_t kind) const { return (m_flags & kind) != 0; }
  std::uintptr_t extension(std::uint32_t kind) const;
  void setExtension(std::uint32_t kind, std::uintptr_t value);
  void removeExtension(std::uint32_t kind);
  void freeExtensions();

  // The redirect target (extension kind 0x20000), null when missing.
  QeDbStub* redirectTarget() const;
  void setRedirectTarget(QeDbStub* target);

  // Adds a reference to the held object and marks the stub pinned.
  void pinObject();
  void unpinObject();
  // Holds the object, clears the erased bits and points the object's
  // implementation back at this stub and its database.
  void bindObject(QeDbObject* object);
  // Unhooks the held object when others still reference it, then drops the
  // stub's reference. Does nothing for surrogates or a sole holder.
  void detachObject();
  void markPermanentlyErased();

private:
  // Objects are at least 2-aligned: an odd slot is a shifted file offset.
  static constexpr std::uintptr_t kOffsetTag = 1;

  // The extension word (chain head, or the value in single mode) of the few
  // stubs that have one; kept beside the stubs, not in each of them.
  std::uintptr_t extensionWord() const;
  void storeExtensionWord(std::uintptr_t word);

  std::uint32_t m_flags = 0;
  std::uint32_t m_databaseNumber = 0;  // not counted
  QeDbHandle m_handle;
  std::uintptr_t m_slot = 0;  // the object (counted), or the tagged file offset
  QeDbObjectId m_ownerId;
};

// Creates and frees stubs.
class QeDbStubFactory {
public:
  virtual ~QeDbStubFactory() = default;
  virtual QeDbStub* newStub(QeDbDatabase* database, QeDbHandle handle) = 0;
  virtual void freeStub(QeDbStub* stub) = 0;
};

// Stubs in blocks: a drawing has one per object, and each on its own costs
// the allocator's overhead besides. A freed stub's room is reused; the
// blocks go with the factory, which therefore outlives every stub it made
// (the handle tree frees its stubs before its factory).
class QeDbStubExtFactory : public QeDbStubFactory {
public:
  QeDbStubExtFactory() = default;
  ~QeDbStubExtFactory() override;
  QeDbStubExtFactory(const QeDbStubExtFactory&) = delete;
  QeDbStubExtFactory& operator=(const QeDbStubExtFactory&) = delete;
  QeDbStub* newStub(QeDbDatabase* database, QeDbHandle handle) override;
  void freeStub(QeDbStub* stub) override;

private:
  union Room {
    Room* nextFree;
    alignas(QeDbStub) unsigned char bytes[sizeof(QeDbStub)];
  };
  std::vector<std::unique_ptr<Room[]>> m_blocks;
  std::size_t m_used = 0;       // rooms handed out of the last block
  std::size_t m_blockSize = 0;  // rooms of the last block
  Room* m_free = nullptr;
  // The number of the database last asked for (a factory serves one).
  QeDbDatabase* m_lastDatabase = nullptr;
  std::uint32_t m_lastNumber = 0;
};

// A new QeDbStubExtFactory for a database's handle tree; the caller owns it.
QeDbStubFactory* qedbNewStubFactory();

// Lets go of what a stub holds (its object and extensions) before its room
// is freed.
void qedbReleaseStub(QeDbStub* stub);

// Pool of per-object locks keyed by address, used while a database opens
// objects under locks (threading mode 1).
class QeMutexPool {
public:
  struct Entry {
    const void* key = nullptr;
    std::recursive_mutex* mutex = nullptr;  // created on first use
    int users = 0;
    Entry* next = nullptr;
  };
  struct Bucket {
    Entry first;  // the inline first entry
    bool firstUsed = false;
    std::mutex lock;

    Bucket() = default;
    ~Bucket();
    Entry* acquire(const void* key);
    void release(const void* key);
  };

  QeMutexPool() = default;
  ~QeMutexPool() { clear(); }
  QeMutexPool(const QeMutexPool&) = delete;
  QeMutexPool& operator=(const QeMutexPool&) = delete;

  int bucketCount() const { return m_count; }
  // Replaces the buckets by n fresh ones (0 frees them all).
  void resize(int n);
  void clear() { resize(0); }

  // The entry of the key, with its user count raised and its lock created.
  Entry* acquire(const void* key);
  void release(const void* key);
  int bucketIndexOf(const void* key) const;
  // Number of live entries of one bucket (diagnostics).
  int entryCount(int bucket) const;

private:
  Bucket* m_buckets = nullptr;
  int m_count = 0;
};

// Scoped lock of one stub; a no-op unless the database opens under locks
// (threading mode 1) and more than one thread runs.
class QeDbStubLock {
public:
  QeDbStubLock(QeDbStub* stub, QeDbDatabase* database);
  ~QeDbStubLock();
  QeDbStubLock(const QeDbStubLock&) = delete;
  QeDbStubLock& operator=(const QeDbStubLock&) = delete;
  bool isLocked() const { return m_key != nullptr; }

private:
  const void* m_key = nullptr;
  std::recursive_mutex* m_mutex = nullptr;
  QeMutexPool* m_pool = nullptr;
};
