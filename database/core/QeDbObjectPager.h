#pragma once
// Taking closed objects out of memory. A database gets a pager only when its
// host supplies a page store (the program's host supplies none). The pager
// lists the objects that may leave memory, least recently used first, in a
// circular list threaded through the stubs (extension 0x40000), anchored at
// the database's own stub. A paging pass asks the store object by object:
// an object whose state is still its record in the drawing file is unloaded
// (read again from the file when next opened), any other is written to a
// page the store keeps (read back from it). Either way a resolver takes the
// object's place in its stub and brings it back on the next open.

#include <cstdint>
#include <map>
#include <mutex>

#include "database/core/QeDbObject.h"
#include "kernel/QeStreamBuf.h"

class QeDbFilerController;
class QeDbStub;

// The host's keeper of pages. A page is valid only inside the process that
// wrote it: it holds addresses of live objects.
class QeDbPageStore : public QeRxObject {
public:
  static constexpr std::int32_t kUnloads = 1;
  static constexpr std::int32_t kKeepsPages = 2;

  virtual std::int32_t pagingKinds() = 0;
  // The stream of a page written before, at its start; null for an unknown key.
  virtual QeStreamBufPtr readPage(std::uint64_t key) = 0;
  // Keeps the stream's content (the stream stands at its start); false when
  // nothing was kept.
  virtual bool writePage(std::uint64_t& key, QeStreamBuf* stream) = 0;
  virtual void setDatabase(QeDbDatabase* database) = 0;
  virtual QeDbDatabase* database() = 0;
  // 0 lets the object go now; any other code keeps it; eQePagingStopped also
  // ends the pass.
  virtual int mayPageOut(const QeDbObjectId& id) = 0;
};

// One listed stub (the stub's extension 0x40000).
struct QePageListNode {
  QeDbStub* prev = nullptr;
  QeDbStub* next = nullptr;
  std::int64_t fileOffset = 0;
};

class QeDbObjectPager {
public:
  // A pager when the store keeps pages, or unloads and the controller reads
  // the file partially; else null.
  static QeDbObjectPager* create(QeDbPageStore* store, QeDbFilerController* controller, QeDbStub* sentinel);
  QeDbObjectPager(QeDbPageStore* store, QeDbStub* sentinel);
  ~QeDbObjectPager();
  QeDbObjectPager(const QeDbObjectPager&) = delete;
  QeDbObjectPager& operator=(const QeDbObjectPager&) = delete;

  std::int32_t pagingKinds() const { return m_kinds; }
  QeDbPageStore* store() const { return m_store.get(); }

  // Unloading stores only: lists the stub as most recent with its offset.
  void registerLoaded(QeDbStub* stub, std::int64_t fileOffset);
  void touch(QeDbStub* stub);
  // One pass from the least recently used end.
  void pageObjects();
  int pageObject(QeDbStub* stub);
  void unloadObject(QeDbStub* stub);
  void pageOutObject(QeDbStub* stub);
  // The object of the page, with one reference for the caller.
  QeDbObjectPtr pageInObject(std::uint64_t key);

  // A page names classes by address; a proxy's class, or one only the file's
  // class list describes, need not outlive the object, so these stay resident.
  static bool staysResident(const QeDbObject* object);

  // After a load's own repairs: objects whose state no longer equals their
  // record in the file (read again through the controller to compare) lose
  // the mark that lets them be unloaded.
  void settleLoaded(QeDbFilerController* controller);

  // Listed stubs, least recently used first (diagnostics and tests).
  template <class F>
  void forEachListed(F&& f) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (QeDbStub* s = nodeOf(m_sentinel)->next; s != m_sentinel; s = nodeOf(s)->next) f(s);
  }

private:
  static QePageListNode* nodeOf(const QeDbStub* stub);
  void linkMostRecent(QeDbStub* stub);
  void unlink(QePageListNode* node);
  void remove(QeDbStub* stub);
  void freeList();

  std::int32_t m_kinds = 0;
  QeSmartPtr<QeDbPageStore> m_store;
  QeDbStub* m_sentinel = nullptr;
  std::recursive_mutex m_lock;
  // The transient reactors of paged-out objects, kept alive while their
  // page refers to them by address; by page key.
  std::map<std::uint64_t, QeDbObjectReactorArray> m_pageReactors;
};

// Runs a paging pass over the database's pager; nothing without one.
void qedbPageObjects(QeDbDatabase* database);
