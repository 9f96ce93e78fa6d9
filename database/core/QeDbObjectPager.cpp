/*
 * Takes closed database objects out of memory and brings them back when somebody asks for them.
 * The pager keeps the stubs of resident objects in a ring ordered by last use, with each node
 * hanging on its stub as an extension and a sentinel stub closing the ring. A paging run walks
 * from the least recently used end and either drops an object that can be read again from its file
 * or writes it to the page store. In both cases a resolver takes the object's place in the stub,
 * and the first query for a database object class makes it restore the object. The pager's methods
 * call each other under one recursive lock.
 */
#include "database/core/QeDbObjectPager.h"

#include <new>
#include <vector>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

using namespace QeDbStubFlags;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// True for the database object class and whatever derives from it. Only such a query makes a
// resolver bring its object back; a query for another class is answered by the resolver itself.
bool isObjectClass(const QeRxClass* wanted) {
  const QeRxClass* objectClass = QeDbObject::desc();
  return wanted && objectClass && (wanted == objectClass || wanted->inheritsFrom(objectClass));
}

// Allocation through the engine allocator; a failure is std::bad_alloc.
template <class T, class... A>
QeSmartPtr<T> makeResolver(A&&... args) {
  QeSmartPtr<T> made = QeRxObjectImpl<T>::createObject(std::forward<A>(args)...);
  if (!made) throw std::bad_alloc();
  return made;
}

// Stands in the stub of a paged-out object.
class QeObjPageResolver : public QeRxObject {
public:
  QeObjPageResolver(QeDbObjectPager* pager, std::uint64_t key) : m_pager(pager), m_key(key) {}

  QeRxObject* queryProtocol(const QeRxClass* wanted) const override {
    if (!isObjectClass(wanted)) return QeRxObject::queryProtocol(wanted);
    // Paging in replaces this resolver in the stub.
    QeSmartPtr<QeObjPageResolver> keep(const_cast<QeObjPageResolver*>(this));
    QeDbObjectPtr object = m_pager->pageInObject(m_key);
    return object ? object->queryProtocol(wanted) : nullptr;
  }

private:
  QeDbObjectPager* m_pager;  // not counted: the database outlives its stubs' resolvers' use
  std::uint64_t m_key;
};

// Stands in the stub of an unloaded object: reads it again from the file.
class QeObjUnloadResolver : public QeRxObject {
public:
  // The graphics node and file offset wait here while the object is gone: the offset finds the
  // record again, the node is handed to the object made from it.
  QeObjUnloadResolver(QeDbStub* stub, std::int64_t fileOffset, QeGsCache* gsNode)
      : m_stub(stub), m_fileOffset(fileOffset), m_gsNode(gsNode) {}

  // The reload runs with the stub emptied and marked as being loaded. If it throws or yields no
  // object, the resolver returns to the stub, so a later query can try again.
  QeRxObject* queryProtocol(const QeRxClass* wanted) const override {
    if (!isObjectClass(wanted)) return QeRxObject::queryProtocol(wanted);
    QeDbFilerController* controller = qedbCurrentController(m_stub->database());
    if (!controller) return nullptr;
    QeSmartPtr<QeObjUnloadResolver> keep(const_cast<QeObjUnloadResolver*>(this));
    QeDbFilerControllerPtr keepController(controller);
    // Adopts the reference the stub held, which leaves the stub empty for loadObject to bind the
    // new object.
    QeSmartPtr<QeRxObject> held(m_stub->takeObject(), kQeAdoptRef);
    m_stub->setFlags(QeDbStubFlags::kBeingLoaded);
    // Saved before the load because binding an object clears the erased mark; an erased object
    // must still be erased once it is back.
    const std::uint32_t erased = m_stub->flags() & kErasedMask;
    QeDbObjectPtr object;
    try {
      object = controller->loadObject(m_fileOffset);
      m_stub->setFlags(erased);
    } catch (...) {
      m_stub->clearFlags(QeDbStubFlags::kBeingLoaded);
      // Nothing was bound: the resolver goes back so the id stays readable.
      if (!m_stub->object()) m_stub->setObject(held.get());
      throw;
    }
    m_stub->clearFlags(QeDbStubFlags::kBeingLoaded);
    if (!object) {
      if (!m_stub->object()) m_stub->setObject(held.get());
      return nullptr;
    }
    // The object was not opened by the one who queried it, so it must look closed before it is
    // handed out.
    object->impl()->clearFlags(QeDbObjectFlags::kOpen | QeDbObjectFlags::kOpenForWrite);
    object->impl()->setObjectGsNode(m_gsNode);
    restore(object.get());
    return object->queryProtocol(wanted);
  }

protected:
  // Hook for state that the file record does not carry; it runs after a successful reload, before
  // the object answers the query.
  virtual void restore(QeDbObject*) const {}

private:
  QeDbStub* m_stub;
  std::int64_t m_fileOffset;
  QeGsCache* m_gsNode;
};

// The same for a viewport record or a viewport entity: its view link is not
// in the file.
class QeObjUnloadResolverEx : public QeObjUnloadResolver {
public:
  QeObjUnloadResolverEx(QeDbStub* stub, std::int64_t fileOffset, QeGsCache* gsNode, std::int32_t viewLink)
      : QeObjUnloadResolver(stub, fileOffset, gsNode), m_viewLink(viewLink) {}

protected:
  void restore(QeDbObject* object) const override {
    // The slot pointer is null for an object without a view link, and then nothing is written.
    if (std::int32_t* slot = object->impl()->viewLinkSlot()) *slot = m_viewLink;
  }

private:
  std::int32_t m_viewLink;
};

// Pointer-sized raw values of a page.
void wrPointer(QeDbPageFiler& filer, const void* p) {
  // The address itself goes into the page, so a page means something only to the running process
  // that wrote it, and only while the thing pointed to stays alive.
  const auto value = reinterpret_cast<std::uintptr_t>(p);
  filer.wrBytes(&value, sizeof value);
}
// T must be the type that was written at this place: the page holds a bare address and nothing
// here checks it.
template <class T>
T* rdPointer(QeDbPageFiler& filer) {
  std::uintptr_t value = 0;
  filer.rdBytes(&value, sizeof value);
  return reinterpret_cast<T*>(value);
}

// The database's undo stays off while a page is read back.
struct UndoSuppressed {
  explicit UndoSuppressed(QeDbDatabase* db) : db(db) {
    if (db) db->adjustUndoSuppression(true);
  }
  // Also runs when reading the page throws, so each suppression is matched by its release.
  ~UndoSuppressed() {
    if (db) db->adjustUndoSuppression(false);
  }
  QeDbDatabase* db;
};

}  // namespace

// ---------------------------------------------------------------------------

QeDbObjectPager* QeDbObjectPager::create(QeDbPageStore* store, QeDbFilerController* controller,
                                         QeDbStub* sentinel) {
  // Null means that nothing will be paged. Unloading needs a controller that loads partially,
  // since the record must be readable later: a store that offers only kUnloads gets no pager for a
  // fully loaded file.
  if (!store) return nullptr;
  const std::int32_t kinds = store->pagingKinds();
  const bool pages = (kinds & QeDbPageStore::kKeepsPages) != 0;
  const bool unloads = (kinds & QeDbPageStore::kUnloads) && controller && controller->isPartialLoad();
  if (!pages && !unloads) return nullptr;
  return new QeDbObjectPager(store, sentinel);
}

QeDbObjectPager::QeDbObjectPager(QeDbPageStore* store, QeDbStub* sentinel)
    : m_kinds(store->pagingKinds()), m_store(store), m_sentinel(sentinel) {
  if (m_sentinel) {
    // A sentinel linked to itself is the empty ring, so linking and unlinking need no special case
    // for the first or last stub.
    auto* node = new QePageListNode{m_sentinel, m_sentinel, 0};
    m_sentinel->setExtension(kExtUnload, reinterpret_cast<std::uintptr_t>(node));
  }
}

QeDbObjectPager::~QeDbObjectPager() {
  Guard guard(m_lock);
  freeList();
}

// Null when the stub is not in the ring; the extension value is the node's address.
QePageListNode* QeDbObjectPager::nodeOf(const QeDbStub* stub) {
  return reinterpret_cast<QePageListNode*>(stub->extension(kExtUnload));
}

// Closes the gap between the neighbours but leaves the node on its stub, ready to be linked again.
// With a single stub A in the ring, both links of the sentinel's node end up at the sentinel
// again.
void QeDbObjectPager::unlink(QePageListNode* node) {
  if (node->prev) nodeOf(node->prev)->next = node->next;
  if (node->next) nodeOf(node->next)->prev = node->prev;
  node->prev = node->next = nullptr;
}

// Puts the stub just before the sentinel, the most recent end; the sentinel's next is the least
// recent. With A, B in the ring, touching A gives B, A.
void QeDbObjectPager::linkMostRecent(QeDbStub* stub) {
  QePageListNode* node = nodeOf(stub);
  if (node) {
    unlink(node);
  } else {
    node = new QePageListNode{};
    stub->setExtension(kExtUnload, reinterpret_cast<std::uintptr_t>(node));
  }
  QePageListNode* anchor = nodeOf(m_sentinel);
  node->next = m_sentinel;
  node->prev = anchor->prev;
  // Must come before the anchor's prev is overwritten, as it still needs the old last stub. In an
  // empty ring that is the sentinel, so this sets the sentinel's own next.
  nodeOf(anchor->prev)->next = stub;
  anchor->prev = stub;
}

void QeDbObjectPager::remove(QeDbStub* stub) {
  QePageListNode* node = nodeOf(stub);
  if (!node) return;
  // The extension goes before the node is deleted, so that nodeOf cannot return a freed node.
  stub->removeExtension(kExtUnload);
  unlink(node);
  delete node;
}

void QeDbObjectPager::freeList() {
  if (!m_sentinel) return;
  QeDbStub* stub = m_sentinel;
  // Each stub loses its node as it is passed, the sentinel first. Coming round to the sentinel
  // therefore finds no node and ends the loop.
  while (QePageListNode* node = nodeOf(stub)) {
    QeDbStub* next = node->next;
    stub->removeExtension(kExtUnload);
    delete node;
    if (!next) break;
    stub = next;
  }
}

// The offset is kept only for a store that unloads, because it serves solely to read the record
// again.
void QeDbObjectPager::registerLoaded(QeDbStub* stub, std::int64_t fileOffset) {
  Guard guard(m_lock);
  if (!(m_kinds & QeDbPageStore::kUnloads) || !stub || stub == m_sentinel) return;
  linkMostRecent(stub);
  nodeOf(stub)->fileOffset = fileOffset;
}

// Lists the stub if it was not listed yet, whatever kind of paging the store does, so objects that
// never came from a file can be paged out too.
void QeDbObjectPager::touch(QeDbStub* stub) {
  Guard guard(m_lock);
  if (stub && stub != m_sentinel) linkMostRecent(stub);
}

// Goes from the least to the most recently used. An object that is open or that the store refuses
// is passed over; only eQePagingStopped ends the run early.
void QeDbObjectPager::pageObjects() {
  Guard guard(m_lock);
  if (!m_sentinel || !nodeOf(m_sentinel)) throw QeError(eQeNotInitializedYet);
  QeDbStub* stub = nodeOf(m_sentinel)->next;
  while (stub && stub != m_sentinel) {
    // Taken first, because paging the object out deletes its node.
    QeDbStub* next = nodeOf(stub)->next;
    if (stub->hasFlag(kPermanentlyErased)) {
      remove(stub);
    } else if (pageObject(stub) == eQePagingStopped) {
      return;
    }
    stub = next;
  }
}

// Paging in builds the object from its class descriptor, so an object whose class the registry
// does not return under its own name is kept in memory, as proxies are.
bool QeDbObjectPager::staysResident(const QeDbObject* object) {
  const QeRxClass* cls = object->classDescriptor();
  return object->isProxy() || !cls || qedbClassByName(cls->className()) != cls ||
         cls->className() == u"AcDbProxyObject" || cls->className() == u"AcDbProxyEntity";
}

// Zero does not promise that the object went: it is also returned when the stub merely left the
// ring or neither kind of paging applied. An open or refused object stays listed for a later run.
int QeDbObjectPager::pageObject(QeDbStub* stub) {
  Guard guard(m_lock);
  // Only resident objects are listed; one that went otherwise leaves the list.
  QeDbObject* object = stub->hasFlag(kSurrogateMask) ? nullptr : dynamic_cast<QeDbObject*>(stub->object());
  if (!object) {
    remove(stub);
    return 0;
  }
  if (object->impl()->openMode() != QeDb::kNotOpen) return eQeInvalidOpenState;
  if (staysResident(object)) {
    remove(stub);
    return 0;
  }
  const int r = m_store->mayPageOut(QeDbObjectId(stub));
  if (r != 0) return r;
  QeDbDatabase* db = m_store->database();
  // Unloading is preferred where it is possible, as it writes nothing. Transient reactors rule it
  // out because the file does not hold them, whereas a page does: with both kinds offered, an
  // object with one reactor is paged out instead.
  const bool unload = (m_kinds & QeDbPageStore::kUnloads) && stub->hasFlag(kReadFromFile) && db &&
                      qedbCurrentController(db) && object->impl()->transientReactors().isEmpty();
  if (unload)
    unloadObject(stub);
  else if (m_kinds & QeDbPageStore::kKeepsPages)
    pageOutObject(stub);
  return 0;
}

void QeDbObjectPager::unloadObject(QeDbStub* stub) {
  Guard guard(m_lock);
  QePageListNode* node = nodeOf(stub);
  // Read now, since the node is deleted at the end of this method.
  const std::int64_t fileOffset = node ? node->fileOffset : 0;
  QeDbObject* object = dynamic_cast<QeDbObject*>(stub->object());
  QeGsCache* gsNode = nullptr;
  std::int32_t* viewLink = nullptr;
  if (object) {
    gsNode = object->impl()->objectGsNode();
    object->impl()->setObjectGsNode(nullptr);
    viewLink = object->impl()->viewLinkSlot();
  }
  QeSmartPtr<QeObjUnloadResolver> resolver;
  if (viewLink)
    resolver = QeSmartPtr<QeObjUnloadResolver>(makeResolver<QeObjUnloadResolverEx>(stub, fileOffset, gsNode, *viewLink).get());
  else
    resolver = makeResolver<QeObjUnloadResolver>(stub, fileOffset, gsNode);
  // The object goes away with the stub's reference unless someone else holds it.
  stub->detachObject();
  // takeObject hands over the stub's reference, and this release gives it up.
  if (QeRxObject* held = stub->takeObject()) held->release();
  stub->setFlags(kNotLoaded);
  stub->clearFlags(kReadFromFile);
  stub->setObject(resolver.get());
  remove(stub);
}

// Page layout: class, id, graphics node, the object's own fields, reactor count, reactor
// addresses. pageInObject reads the same sequence, so the two must change together.
void QeDbObjectPager::pageOutObject(QeDbStub* stub) {
  Guard guard(m_lock);
  QeDbPageFiler filer(nullptr, m_store->database());
  QeDbObjectPtr object;
  QeDbObjectId(stub).openObjectOrThrow(object, QeDb::kForRead, true);
  QeDbObjectImpl* impl = object->impl();
  filer.wrClassPtr(object->classDescriptor());
  filer.wrRawId(QeDbObjectId(stub));
  wrPointer(filer, impl->objectGsNode());
  object->dwgOut(&filer);
  QeDbObjectReactorArray reactors = object->getTransientReactors();
  filer.wrInt32(static_cast<std::int32_t>(reactors.length()));
  for (const QeDbObjectReactorPtr& reactor : reactors) wrPointer(filer, reactor.get());
  // The store must receive the stream from its first byte, not from where writing stopped.
  filer.rewind();
  impl->setObjectGsNode(nullptr);
  object.release();
  std::uint64_t key = 0;
  if (!m_store->writePage(key, filer.stream())) return;
  QeSmartPtr<QeObjPageResolver> resolver = makeResolver<QeObjPageResolver>(this, key);
  // The page names the reactors by address: they stay alive while it is out.
  m_pageReactors[key] = std::move(reactors);
  stub->detachObject();
  if (QeRxObject* held = stub->takeObject()) held->release();
  stub->setFlags(kPagedOut);
  stub->setObject(resolver.get());
  remove(stub);
}

// Rebuilds the object in the stub named by the page, where binding it displaces the resolver. A
// missing page, class or stub throws eQeInvalidInput, and a class that makes no database object
// throws eQeWrongObjectType.
QeDbObjectPtr QeDbObjectPager::pageInObject(std::uint64_t key) {
  Guard guard(m_lock);
  QeStreamBufPtr page = m_store->readPage(key);
  if (!page) throw QeError(eQeInvalidInput);
  QeDbDatabase* db = m_store->database();
  UndoSuppressed suppressed(db);
  QeDbPageFiler filer(page.get(), db);
  QeRxClass* cls = filer.rdClassPtr();
  QeDbStub* stub = filer.rdRawId().stub();
  QeGsCache* gsNode = rdPointer<QeGsCache>(filer);
  if (!cls || !stub) throw QeError(eQeInvalidInput);
  QeDbObjectPtr object = QeDbObjectPtr::cast(cls->newInstance().get());
  if (!object) throw QeError(eQeWrongObjectType);
  QeDbObjectImpl* impl = object->impl();
  // Binding clears the erased mark, which an erased object keeps.
  const std::uint32_t erased = stub->flags() & kErasedMask;
  stub->bindObject(object.get());
  stub->setFlags(erased);
  impl->setOpenMode(QeDb::kForWrite);
  object->dwgIn(&filer);
  const std::int32_t count = filer.rdInt32();
  for (std::int32_t i = 0; i < count; ++i) object->addReactor(rdPointer<QeDbObjectReactor>(filer));
  // Dropped only after the reactors are attached again: until then this entry is what keeps the
  // addresses in the page valid.
  m_pageReactors.erase(key);
  impl->setObjectGsNode(gsNode);
  // Comes back as it went, closed and unchanged: a graphics mark left from
  // the read would make its next close look like an edit.
  impl->clearFlags(QeDbObjectFlags::kNew | QeDbObjectFlags::kModified | QeDbObjectFlags::kXDataModified |
                   QeDbObjectFlags::kGraphicsModified | QeDbObjectFlags::kOpen | QeDbObjectFlags::kOpenForWrite);
  stub->clearFlags(kPagedOut);
  return object;
}

namespace {
// The object's whole state in the page encoding.
std::vector<std::uint8_t> pageBytes(QeDbObject* object, QeDbDatabase* db) {
  // Without a stream given, the filer writes to one of its own, which is read back below.
  QeDbPageFiler filer(nullptr, db);
  object->dwgOut(&filer);
  QeStreamBuf* stream = filer.stream();
  std::vector<std::uint8_t> bytes(stream->length());
  filer.rewind();
  // An empty vector may have no buffer to read into.
  if (!bytes.empty()) stream->readBytes(bytes.data(), bytes.size());
  return bytes;
}
}  // namespace

// Decides which loaded objects may later be dropped and read again. Each record is read a second
// time and compared in page form; kReadFromFile survives only where the bytes and the owner agree,
// and without it pageObject never unloads the object.
void QeDbObjectPager::settleLoaded(QeDbFilerController* controller) {
  Guard guard(m_lock);
  if (!controller || !m_sentinel) return;
  QeDbDatabase* db = m_store->database();
  // Collected first, because reading the records again can relink stubs while the ring is being
  // walked.
  std::vector<QeDbStub*> listed;
  forEachListed([&](QeDbStub* stub) {
    if (stub->hasFlag(kReadFromFile) && !stub->hasFlag(kSurrogateMask)) listed.push_back(stub);
  });
  for (QeDbStub* stub : listed) {
    QeDbObjectPtr current = QeDbObjectPtr::cast(stub->object());
    // An object that is open or missing cannot be compared, so it counts as differing from the
    // file.
    if (!current || current->impl()->openMode() != QeDb::kNotOpen) {
      stub->clearFlags(kReadFromFile);
      continue;
    }
    const std::uint32_t flags = stub->flags();
    // The owner lives in the stub, which the record read again writes: a
    // repair made after the load (a block begin given back to its record)
    // is kept, and makes the object differ from the file.
    const QeDbObjectId owner = stub->ownerId();
    const std::int64_t fileOffset = nodeOf(stub)->fileOffset;
    // The record read again takes the stub for the while; the object comes back.
    QeSmartPtr<QeRxObject> held(stub->takeObject(), kQeAdoptRef);
    stub->setFlags(QeDbStubFlags::kBeingLoaded);
    bool same = false;
    try {
      QeDbObjectPtr fresh = controller->loadObject(fileOffset);
      if (fresh) {
        // Readable for the comparison only.
        fresh->impl()->setFlags(QeDbObjectFlags::kOpen);
        current->impl()->setFlags(QeDbObjectFlags::kOpen);
        same = pageBytes(fresh.get(), db) == pageBytes(current.get(), db);
        current->impl()->clearFlags(QeDbObjectFlags::kOpen);
        fresh->impl()->clearFlags(QeDbObjectFlags::kOpen);
        // The copy is cut loose from the stub and the database before it goes away, as both still
        // belong to the object that was there before.
        fresh->impl()->setId(nullptr);
        fresh->impl()->setDatabase(nullptr);
      }
    } catch (const QeError&) {
      // A record that cannot be read again counts as different, which keeps its object from being
      // unloaded.
      same = false;
    }
    if (stub->ownerId() != owner) same = false;
    stub->setOwnerId(owner);
    // Whatever the second read bound to the stub is released before the original object goes back
    // in.
    if (QeRxObject* stray = stub->takeObject()) stray->release();
    stub->setObject(held.get());
    // Wipes every bit first, since setFlags only adds: marks left by the second read, kBeingLoaded
    // among them, must not mix with the saved flags.
    stub->clearFlags(~std::uint32_t(0));
    stub->setFlags(same ? flags : flags & ~kReadFromFile);
  }
}

// ---------------------------------------------------------------------------
// The database's side

void QeDbDatabaseImpl::createPager(QeDbFilerController* controller) {
  // Does nothing when a pager exists already or there is no host.
  QeDbDatabase* db = QeDbObjectImpl::database();
  if (m_pPager || !m_pHostApp || !db) return;
  // The program's host supplies no page store, deliberately: paging runs
  // only for hosts (and tests) that hand one out.
  QeSmartPtr<QeDbPageStore> store(m_pHostApp->newPageStore(db), kQeAdoptRef);
  if (!store) return;
  // The pager asks its store for the database, so the store has to know it before any paging.
  store->setDatabase(db);
  m_pPager = QeDbObjectPager::create(store.get(), controller, ownStub());
}

void QeDbDatabaseImpl::destroyPager() {
  // Page resolvers still in stubs point to the pager without holding it, so no paged-out object
  // may be asked for after this.
  delete m_pPager;
  m_pPager = nullptr;
}

void QeDbDatabaseImpl::registerLoadedObject(QeDbStub* stub, std::int64_t fileOffset) {
  if (m_pPager) m_pPager->registerLoaded(stub, fileOffset);
}

void QeDbDatabaseImpl::touchObject(QeDbStub* stub) {
  if (m_pPager) m_pPager->touch(stub);
}

// Does nothing for a null database or one without a pager.
void qedbPageObjects(QeDbDatabase* database) {
  QeDbDatabaseImpl* impl = database ? QeDbDatabase::getImpl(database) : nullptr;
  if (impl && impl->m_pPager) impl->m_pPager->pageObjects();
}
