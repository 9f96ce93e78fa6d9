/*
 * Manages the records behind object ids: what each one holds, the rare extra values attached to
 * it, the memory it lives in and the lock taken while it is used. A stub finds its database
 * through a numbered table, and its slot holds either a counted object or a tagged file offset.
 * Extension values sit in a shared table keyed by the stub's address, so they must be freed before
 * that address is reused. The factory releases a stub before recycling its room, and QeDbStubLock
 * borrows a lock from the database's pool for the length of a scope.
 */
#include "database/core/QeDbStub.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <new>
#include <unordered_map>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbObject.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeError.h"
#include "kernel/QeThreads.h"

using namespace QeDbStubFlags;

namespace qedbstubslot {
QeDbDatabase* g_databases[kNumbers];

namespace {
std::mutex g_numbersLock;
std::vector<std::uint32_t> g_freeNumbers;
// Starts at 1 because 0 means no database.
std::uint32_t g_nextNumber = 1;
}  // namespace

// Numbers given back are reused first, the latest one before the others: after 1 and 2 are taken
// and 1 is returned, the next call yields 1 again. Fresh numbers end at 1048575, the last index of
// the table.
std::uint32_t take(QeDbDatabase* database) {
  std::lock_guard<std::mutex> guard(g_numbersLock);
  std::uint32_t number;
  if (!g_freeNumbers.empty()) {
    number = g_freeNumbers.back();
    g_freeNumbers.pop_back();
  } else {
    if (g_nextNumber >= kNumbers) throw QeError(eQeOutOfMemory);
    number = g_nextNumber++;
  }
  g_databases[number] = database;
  return number;
}

// Call it once per number, after the stubs that carry it are gone: the number may go to another
// database, and a stub left behind would then resolve to that one.
void giveBack(std::uint32_t number) {
  if (number == 0) return;
  std::lock_guard<std::mutex> guard(g_numbersLock);
  g_databases[number] = nullptr;
  g_freeNumbers.push_back(number);
}

std::uint32_t numberOf(const QeDbDatabase* database) {
  const QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(database);
  return impl ? impl->m_stubNumber : 0;
}
}  // namespace qedbstubslot

void QeDbStub::setObject(QeRxObject* object) {
  QeRxObject* old = this->object();
  // object() is null for a file offset too, so without the second test setObject(nullptr) would
  // leave the offset in place.
  if (object == old && !hasFileOffset()) return;
  // The new object is referenced and stored before the old one is released, because that release
  // may destroy the old object and whatever it alone kept alive.
  if (object) object->addRef();
  m_slot = reinterpret_cast<std::uintptr_t>(object);
  if (old) old->release();
}

void QeDbStub::setFileOffset(std::int64_t offset) {
  QeRxObject* old = object();
  // Offset 100 is stored as 201, and fileOffset() shifts it back to 100. The shift costs the top
  // bit of the offset.
  m_slot = (static_cast<std::uintptr_t>(offset) << 1) | kOffsetTag;
  if (old) old->release();
}

namespace {
// Number of kind bits set below the kind: the record's place in the chain.
int chainIndex(std::uint32_t flags, std::uint32_t kind) {
  // Records are chained in ascending order of their kind bits. With 0x10000 and 0x40000 set, kind
  // 0x40000 has one lower bit set and so is at index 1.
  return std::popcount(flags & kExtMask & (kind - 1));
}
}  // namespace

namespace {
// Stubs are many and extensions few (redirects, the pager's list): the
// words live in one table for every database, under its own lock.
struct ExtensionTable {
  std::mutex lock;
  std::unordered_map<const QeDbStub*, std::uintptr_t> words;
};
ExtensionTable& extensionTable() {
  // Never destroyed: stubs of databases still open at exit free theirs late.
  static ExtensionTable* table = new ExtensionTable;
  return *table;
}
}  // namespace

// The caller must hold the table's lock. Taking it here would deadlock, since std::mutex is not
// recursive.
std::uintptr_t QeDbStub::extensionWord() const {
  const ExtensionTable& table = extensionTable();
  const auto found = table.words.find(this);
  return found == table.words.end() ? 0 : found->second;
}

void QeDbStub::storeExtensionWord(std::uintptr_t word) {
  ExtensionTable& table = extensionTable();
  // The flags decide between storing and erasing, so callers update m_flags before they call this.
  if (m_flags & kExtMask)
    table.words.insert_or_assign(this, word);
  else
    table.words.erase(this);
}

std::uintptr_t QeDbStub::extension(std::uint32_t kind) const {
  // Tested before locking, so a stub without this extension never touches the shared lock.
  if (!(m_flags & kind)) return 0;
  std::lock_guard<std::mutex> guard(extensionTable().lock);
  const std::uintptr_t word = extensionWord();
  if (m_flags & kSingleExt) return word;
  const Extension* rec = reinterpret_cast<const Extension*>(word);
  for (int i = chainIndex(m_flags, kind); rec && i > 0; --i) rec = rec->next;
  return rec ? rec->value : 0;
}

// Overwrites the value of a kind already present; otherwise adds it as the single value or as a
// chain record. Setting 0x40000 to A and then 0x10000 to B first turns A into a record, then
// inserts B at index 0, giving the chain B, A.
void QeDbStub::setExtension(std::uint32_t kind, std::uintptr_t value) {
  std::lock_guard<std::mutex> guard(extensionTable().lock);
  std::uintptr_t word = extensionWord();
  if (m_flags & kind) {
    if (m_flags & kSingleExt) {
      storeExtensionWord(value);
      return;
    }
    Extension* rec = reinterpret_cast<Extension*>(word);
    for (int i = chainIndex(m_flags, kind); rec && i > 0; --i) rec = rec->next;
    if (rec) rec->value = value;
    return;
  }
  if (!(m_flags & kExtMask)) {
    // The first extension is kept directly.
    m_flags |= kind | kSingleExt;
    storeExtensionWord(value);
    return;
  }
  Extension* head = reinterpret_cast<Extension*>(word);
  if (m_flags & kSingleExt) {
    // Expand the single value into a first record.
    head = new Extension{word, nullptr};
    m_flags &= ~kSingleExt;
  }
  const int index = chainIndex(m_flags, kind);
  // Walking the links rather than the records lets an insertion at index 0 update head like any
  // other link.
  Extension** link = &head;
  for (int i = 0; i < index && *link; ++i) link = &(*link)->next;
  *link = new Extension{value, *link};
  m_flags |= kind;
  storeExtensionWord(reinterpret_cast<std::uintptr_t>(head));
}

void QeDbStub::removeExtension(std::uint32_t kind) {
  if (!(m_flags & kind)) return;
  std::lock_guard<std::mutex> guard(extensionTable().lock);
  std::uintptr_t word = extensionWord();
  if (m_flags & kSingleExt) {
    // The single form has no record to delete; clearing both bits makes the store below erase the
    // table entry.
    m_flags &= ~(kind | kSingleExt);
    storeExtensionWord(0);
    return;
  }
  const int index = chainIndex(m_flags, kind);
  Extension* head = reinterpret_cast<Extension*>(word);
  Extension** link = &head;
  for (int i = 0; i < index && *link; ++i) link = &(*link)->next;
  if (Extension* rec = *link) {
    *link = rec->next;
    delete rec;
  }
  // Cleared before the count below, which must see only the kinds that remain.
  m_flags &= ~kind;
  word = reinterpret_cast<std::uintptr_t>(head);
  // Down to one record: collapse into the single form again.
  if (std::popcount(m_flags & kExtMask) == 1) {
    // Removing B from the chain B, A leaves A's record, whose value becomes the word itself.
    Extension* only = head;
    word = only ? only->value : 0;
    delete only;
    m_flags |= kSingleExt;
  } else if (!(m_flags & kExtMask)) {
    word = 0;
  }
  storeExtensionWord(word);
}

void QeDbStub::freeExtensions() {
  if (!(m_flags & (kExtMask | kSingleExt))) return;
  std::lock_guard<std::mutex> guard(extensionTable().lock);
  if (!(m_flags & kSingleExt)) {
    Extension* rec = reinterpret_cast<Extension*>(extensionWord());
    while (rec) {
      Extension* next = rec->next;
      delete rec;
      rec = next;
    }
  }
  // Clearing the bits first makes the store erase the entry, which would otherwise linger under an
  // address the factory hands out again.
  m_flags &= ~(kExtMask | kSingleExt);
  storeExtensionWord(0);
}

QeDbStub* QeDbStub::redirectTarget() const {
  return reinterpret_cast<QeDbStub*>(extension(kExtRedirect));
}

void QeDbStub::setRedirectTarget(QeDbStub* target) {
  setExtension(kExtRedirect, reinterpret_cast<std::uintptr_t>(target));
  m_flags |= kRedirected;
}

void QeDbStub::pinObject() {
  if (QeRxObject* held = object()) held->addRef();
  m_flags |= kPinned;
}

void QeDbStub::unpinObject() {
  // The bit shows that a pin's reference is still owed, so a second call releases nothing.
  if (!(m_flags & kPinned)) return;
  m_flags &= ~kPinned;
  if (QeRxObject* held = object()) held->release();
}

void QeDbStub::bindObject(QeDbObject* object) {
  setObject(object);
  m_flags &= ~kErasedMask;
  if (object && object->impl()) {
    object->impl()->setId(this);
    object->impl()->setDatabase(database());
  }
}

// A sole reference is left in the slot, so the object stays with its stub; qedbReleaseStub takes
// and releases it afterwards.
void QeDbStub::detachObject() {
  QeRxObject* held = this->object();
  if (!held || held->referenceCount() <= 1 || (m_flags & kSurrogateMask)) return;
  QeDbObject* object = qeCachedCast<QeDbObject>(held);
  // An object whose implementation already names another stub keeps that id and database.
  if (object && object->impl() && object->impl()->stub() == this) {
    object->impl()->setId(nullptr);
    object->impl()->setDatabase(nullptr);
  }
  takeObject()->release();
}

void QeDbStub::markPermanentlyErased() {
  m_flags |= kPermanentlyErased;
  detachObject();
}

// ---------------------------------------------------------------------------

void qedbReleaseStub(QeDbStub* stub) {
  // Runs first so that an object still referenced elsewhere loses its link to this stub before the
  // stub goes away. What is left in the slot after that is released next.
  stub->detachObject();
  if (QeRxObject* held = stub->takeObject()) held->release();
  stub->freeExtensions();
}

QeDbStubExtFactory::~QeDbStubExtFactory() = default;

// Takes a freed room first, then the next unused room of the last block, and allocates only when
// both fail. Blocks hold 32, 64, 128 and then 256 rooms each. Growing m_blocks moves only the
// pointers to the blocks, so stub addresses stay valid.
QeDbStub* QeDbStubExtFactory::newStub(QeDbDatabase* database, QeDbHandle handle) {
  Room* room = m_free;
  if (room) {
    m_free = room->nextFree;
  } else {
    // Also true before the first block exists, when both values are 0.
    if (m_used == m_blockSize) {
      // Small blocks: a small drawing leaves little of its last one unused.
      const std::size_t size = m_blockSize == 0 ? 32 : std::min<std::size_t>(m_blockSize * 2, 256);
      std::unique_ptr<Room[]> block(new Room[size]);
      m_blocks.push_back(std::move(block));
      m_blockSize = size;
      m_used = 0;
    }
    room = &m_blocks.back()[m_used++];
  }
  if (database != m_lastDatabase) {
    m_lastNumber = qedbstubslot::numberOf(database);
    m_lastDatabase = database;
  }
  return new (room->bytes) QeDbStub(m_lastNumber, handle);
}

// The stub must come from this factory, because its address is taken as that of a Room.
void QeDbStubExtFactory::freeStub(QeDbStub* stub) {
  if (!stub) return;
  qedbReleaseStub(stub);
  stub->~QeDbStub();
  Room* room = reinterpret_cast<Room*>(stub);
  // The link overwrites the stub's own bytes, so it is written only after the release and the
  // destructor.
  room->nextFree = m_free;
  m_free = room;
}

QeDbStubFactory* qedbNewStubFactory() { return new QeDbStubExtFactory(); }

// ---------------------------------------------------------------------------

QeMutexPool::Bucket::~Bucket() {
  // The inline entry keeps its lock even while unused.
  delete first.mutex;
  Entry* e = first.next;
  while (e) {
    Entry* next = e->next;
    delete e->mutex;
    delete e;
    e = next;
  }
}

// Searches both the inline entry and the chain before claiming a free place. The inline entry may
// be free while a key still sits in the chain, and claiming it at once would give that key two
// locks.
QeMutexPool::Entry* QeMutexPool::Bucket::acquire(const void* key) {
  std::lock_guard<std::mutex> guard(lock);
  Entry* entry = nullptr;
  if (firstUsed && first.key == key) entry = &first;
  for (Entry* e = first.next; !entry && e; e = e->next)
    if (e->key == key) entry = e;
  if (!entry) {
    if (!firstUsed) {
      entry = &first;
      firstUsed = true;
      entry->key = key;
      entry->users = 0;
    } else {
      entry = new Entry();
      entry->key = key;
      entry->next = first.next;
      first.next = entry;
    }
  }
  if (!entry->mutex) entry->mutex = new std::recursive_mutex();
  // Counted under the bucket lock, before the caller waits on the mutex, so another thread's
  // release cannot delete a mutex that is being waited for.
  ++entry->users;
  return entry;
}

void QeMutexPool::Bucket::release(const void* key) {
  std::lock_guard<std::mutex> guard(lock);
  if (firstUsed && first.key == key) {
    if (--first.users == 0) {
      // The inline entry keeps its lock for the next user.
      first.key = nullptr;
      firstUsed = false;
    }
    return;
  }
  for (Entry** link = &first.next; *link; link = &(*link)->next) {
    Entry* e = *link;
    if (e->key != key) continue;
    if (--e->users == 0) {
      *link = e->next;
      // The last user of a chained entry destroys its mutex, so it must be unlocked before this
      // call.
      delete e->mutex;
      delete e;
    }
    return;
  }
}

// Deletes the entries of the old buckets even when they have users, so no lock of the pool may be
// held when the count changes. An equal count keeps the buckets as they are.
void QeMutexPool::resize(int n) {
  if (n == m_count) return;
  delete[] m_buckets;
  m_buckets = n > 0 ? new Bucket[n] : nullptr;
  m_count = n > 0 ? n : 0;
}

// Drops the low four address bits and takes the remainder: 0x1230 becomes 0x123, or 291, and with
// 16 buckets lands in bucket 3. Keys that share a bucket are told apart by their full pointers.
int QeMutexPool::bucketIndexOf(const void* key) const {
  if (m_count <= 0) return -1;
  // The address as an unsigned 32-bit number.
  const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key));
  return static_cast<int>((address >> 4) % static_cast<std::uint32_t>(m_count));
}

QeMutexPool::Entry* QeMutexPool::acquire(const void* key) {
  const int index = bucketIndexOf(key);
  if (index < 0 || index >= m_count) throw QeError_InvalidIndex();
  return m_buckets[index].acquire(key);
}

void QeMutexPool::release(const void* key) {
  const int index = bucketIndexOf(key);
  // Returns quietly where acquire throws, since this runs in the destructor of QeDbStubLock.
  if (index < 0 || index >= m_count) return;
  m_buckets[index].release(key);
}

int QeMutexPool::entryCount(int bucket) const {
  if (bucket < 0 || bucket >= m_count) return 0;
  const Bucket& b = m_buckets[bucket];
  int n = b.firstUsed ? 1 : 0;
  for (const Entry* e = b.first.next; e; e = e->next) ++n;
  return n;
}

// Each early return leaves m_key null, which tells the destructor to do nothing. The decision is
// made once here, so a change in the thread count during the scope does not unbalance the lock.
// The mutex is recursive, so one thread may nest locks on the same stub.
QeDbStubLock::QeDbStubLock(QeDbStub* stub, QeDbDatabase* database) {
  if (!stub || !database || stub->hasFlag(kNoLock)) return;
  if (GetThreadsCounter().count() <= 1) return;
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(database);
  if (!impl || impl->m_threadingMode != 1) return;
  m_pool = &impl->m_mutexPool;
  QeMutexPool::Entry* entry = m_pool->acquire(stub);
  m_key = stub;
  m_mutex = entry->mutex;
  m_mutex->lock();
}

QeDbStubLock::~QeDbStubLock() {
  if (!m_key) return;
  // Unlocked before the entry is given back, because the pool may delete the mutex with its last
  // user.
  m_mutex->unlock();
  m_pool->release(m_key);
}
