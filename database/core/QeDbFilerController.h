#pragma once
// The base of every drawing reader (the DWG loaders and the DXF loader): the
// database being filled, the stream read from, the file version, the audit
// information of a recover, the progress meter, and the queue of owned
// references through which a full load reaches every object.
//
// A reader is made by the load driver (fileio), attached to its stream and
// then bound to the database with setDatabase, which makes it the database's
// current controller (see QeDbFileLoadHook.h) until the load ends.

#include <array>
#include <cstdint>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbVersion.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbObject;
class QeDbStub;
class QeAuditInfo;
class QeDbHostAppServices;
class QeDbHostAppProgressMeter;

using QeDbObjectPtr = QeSmartPtr<QeDbObject>;

// The preview entries of a drawing: codes 1 (header data), 2 (BMP), 3 (WMF)
// and 6 (PNG).
struct QeDbThumbnailBuffer {
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> bmp;
  std::vector<std::uint8_t> wmf;
  std::vector<std::uint8_t> png;
  void clear() {
    header.clear();
    bmp.clear();
    wmf.clear();
    png.clear();
  }
};

// Reference kinds of filed ids (QeDbDwgFiler::addReference).
namespace QeDbReferenceKind {
inline constexpr int kSoftPointer = 0;
inline constexpr int kHardPointer = 1;
inline constexpr int kSoftOwnership = 2;
inline constexpr int kHardOwnership = 3;
}  // namespace QeDbReferenceKind


class QeDbFilerController : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbFilerController)
public:
  QeDbFilerController();
  ~QeDbFilerController() override;
  QeDbFilerController(const QeDbFilerController&) = delete;
  QeDbFilerController& operator=(const QeDbFilerController&) = delete;

  // ---- Virtual operations, in slot order.
  // The file version enum (the current release and maintenance before a file is read).
  virtual int dwgVersion(int* maintenance = nullptr) const;
  // eQeUnsupportedMethod: the base has no multi-threaded reader.
  virtual QeResult loadObjectMT(std::int64_t offset, int thread, void* context);
  // Reads the object stored at the offset; null when there is none.
  virtual QeDbObjectPtr loadObject(std::int64_t offset) = 0;
  // Holds the stream (the same stream again changes nothing).
  virtual void setStream(QeStreamBuf* stream);
  virtual void setStreamAndMode(QeStreamBuf* stream, int mode);
  virtual void readThumbnailAt(QeDbThumbnailBuffer* buffer) {}
  virtual void loadThumbnail(QeDbThumbnailBuffer* buffer) {}
  // Binds the database (and makes this its current controller); the DWG
  // loaders read the file's structure here.
  virtual void setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter = nullptr);
  virtual void loadAllObjects() {}
  virtual void startSavingMeter(QeDbDatabase* database);
  virtual void stopSavingMeter() { meterStop(); }
  virtual void meterStart(QeDbDatabase* database, const QeString& text);
  virtual void meterStop();
  virtual bool supportsPartialLoad() const { return true; }
  virtual void setAuditInfo(QeAuditInfo* info) { m_auditInfo = info; }
  virtual QeAuditInfo* auditInfo() const { return m_auditInfo; }
  virtual void setPassword(const QeString& password) {}
  // A database holding only the header variables of the file; null here.
  virtual QeDbDatabase* loadHeaderOnly(QeDbHostAppServices* services) { return nullptr; }
  // The VBA project's bytes of a file that keeps them in their own section
  // (2004 and later); nothing for other files.
  virtual void loadVbaProject(std::uint32_t size, std::vector<std::uint8_t>& bytes) {}

  // ---- Plain members.
  void setDwgVersion(int version, int maintenance) {
    m_version = version;
    m_maintenance = maintenance;
  }
  QeDbDatabase* database() const { return m_database; }
  // The bound database ends: nothing reaches it through the reader any more.
  void forgetDatabase(const QeDbDatabase* database) {
    if (m_database != database) return;
    m_database = nullptr;
    forgetRecords();
  }
  QeStreamBuf* stream() const { return m_stream.get(); }
  int mode() const { return m_mode; }
  bool isPartialLoad() const { return m_partialLoad; }
  void setPartialLoad(bool on) { m_partialLoad = on; }
  bool isMultiThreaded() const { return m_multiThreaded; }
  void setMultiThreaded(bool on, int threads = 1) {
    m_multiThreaded = on;
    m_threadCount = threads;
  }
  int threadCount() const { return m_threadCount; }
  bool isLoadingAll() const { return m_loadingAll; }
  // Setting it (either way) stores it in the loader; true empties the queue.
  void setLoadingAll(bool on);
  // While set, addReference queues nothing.
  bool suppressOwnedReferences() const { return m_suppressOwned; }
  void setSuppressOwnedReferences(bool on) { m_suppressOwned = on; }
  QeDbHostAppProgressMeter* progressMeter() const { return m_meter; }

  // The queue of owned references (id, kind) that a full load drains.
  void queueOwnedReference(const QeDbObjectId& id, int kind);
  bool takeOwnedReference(QeDbObjectId& id, int* kind = nullptr);
  std::size_t ownedReferenceCount() const;
  void clearOwnedReferences();

  // What a filer does with a reference it read (kind as QeDbReferenceKind):
  // a hard pointer marks its stub; an ownership reference queues the owned
  // object once (unless suppressed).
  void addReference(const QeDbObjectId& id, int kind);

  // Reads the object of a stub that keeps its file offset and answers it,
  // bound to the stub; null when there is none there. The offset goes back
  // to the stub when the read fails before an object is bound.
  QeDbObjectPtr readObjectOfStub(QeDbStub* stub);
  // Whether an object is being read through readObjectOfStub: the file
  // cannot be read whole from inside one of its objects.
  bool isReadingObject() const { return m_objectReads.load(std::memory_order_relaxed) > 0; }
  // A recover names the object it could not read by the stub being read;
  // answers the stub it replaces (nested reads put it back).
  virtual QeDbStub* exchangeResolvingStub(QeDbStub* stub) { return nullptr; }

  // For an object read with a null owner: loads queued owned objects until
  // the stub has an owner or the queue is empty.
  void loadUntilOwnerKnown(QeDbStub* stub);

  // Every stub of the database loses the queued, hard-pointer and
  // written-in-save marks.
  static void clearLoadMarks(QeDbDatabase* database);

  // Proxies whose class is registered, turned back into it once the last
  // object is read: a loader defers while it reads objects and walks the
  // queue afterwards. A null or erased id is not queued.
  void queueProxyRestore(const QeDbObjectId& id);
  bool takeProxyRestore(QeDbObjectId& id);
  std::size_t proxyRestoreCount() const;
  bool isDeferringProxyRestore() const { return m_deferProxyRestore; }
  void setDeferringProxyRestore(bool on) { m_deferProxyRestore = on; }

  // The class map of the file: class numbers from 500 name the classes of
  // the file's class list (a registered class, or a proxy class record).
  void setFileClass(int classNumber, QeRxClass* cls);
  // Null for numbers that name no class.
  QeRxClass* fileClass(int classNumber) const;
  // The class number of a class (by name) in the class map; eQeInvalidKey
  // when it is not there.
  int classNumber(const QeRxClass* cls) const;

  // Table records found by name while the reader runs, by the name as the
  // file spells it: a drawing names a few layers and blocks in thousands of
  // entities, and each look-up opens the table and its records. Only found
  // records are kept, up to a bound a damaged file's stream of names cannot
  // pass; null for a name not kept or a record since erased.
  // The reader forgets them all where records may be renamed or replaced.
  QeDbObjectId knownRecord(const QeDbObjectId& table, const QeString& spelling) const;
  void rememberRecord(const QeDbObjectId& table, const QeString& spelling, const QeDbObjectId& record);
  void forgetRecords();

  // Anonymous block names a DWG file gives its BLOCK entities wait in the
  // marker while set: a reader that names the records once all are read
  // (the DWG loader) sets it.
  bool defersBlockNames() const { return m_defersBlockNames; }
  void setDefersBlockNames(bool on) { m_defersBlockNames = on; }

  // Block references read while set join their blocks' lists when the
  // reader says so (qedbRegisterDeferredBlockReferences): one write open of
  // each block instead of one per reference. Only a reader that registers
  // them at its end sets it.
  bool defersBlockReferences() const { return m_defersBlockReferences && !m_multiThreaded; }
  void setDefersBlockReferences(bool on) { m_defersBlockReferences = on; }
  // Answers how many are deferred.
  std::size_t deferBlockReference(const QeDbObjectId& block, const QeDbObjectId& reference) {
    m_deferredBlockReferences.emplace_back(block, reference);
    return m_deferredBlockReferences.size();
  }
  // (block, reference) in the order read; the list is left empty.
  std::vector<std::pair<QeDbObjectId, QeDbObjectId>> takeDeferredBlockReferences() {
    return std::exchange(m_deferredBlockReferences, {});
  }

protected:
  QeDbDatabase* m_database = nullptr;  // not counted
  QeStreamBufPtr m_stream;
  int m_version = QeDbVersion::kCurrent;
  int m_maintenance = QeDbVersion::kCurrentMaintenance;
  QeDbHostAppProgressMeter* m_meter = nullptr;
  int m_mode = 0;
  bool m_partialLoad = false;
  bool m_multiThreaded = false;
  bool m_loadingAll = false;
  bool m_suppressOwned = false;
  int m_threadCount = 1;
  QeAuditInfo* m_auditInfo = nullptr;  // not owned
  std::deque<std::pair<QeDbObjectId, int>> m_ownedReferences;
  std::vector<QeRxClassPtr> m_classMap;  // index = class number - 500
  std::deque<QeDbObjectId> m_proxyRestores;
  bool m_deferProxyRestore = false;
  bool m_defersBlockReferences = false;
  bool m_defersBlockNames = false;
  std::atomic<int> m_objectReads{0};
  std::vector<std::pair<QeDbObjectId, QeDbObjectId>> m_deferredBlockReferences;
  // Guard the owned references, deferred proxy conversions and progress.
  mutable std::recursive_mutex m_ownedLock;
  mutable std::recursive_mutex m_proxyLock;
  mutable std::recursive_mutex m_progressLock;

private:
  // By table and spelling. A fixed set of slots lost its names to each
  // other wherever a few met in one, which depends on where the table's
  // stub lies in memory: a drawing read under another allocator missed one
  // look-up in four. Made when the first name is remembered: most readers
  // never ask.
  struct KnownRecordKey {
    const QeDbStub* table;
    std::u16string_view spelling;
  };
  // An entry keeps its hash: the map asks it again of the entries next to
  // the one looked for, which would otherwise hash their whole names each
  // time (a cost that came and went with the tables' addresses).
  struct KnownRecordEntry {
    const QeDbStub* table;
    QeString spelling;
    std::size_t hash;
  };
  struct KnownRecordHash {
    using is_transparent = void;
    std::size_t operator()(const KnownRecordKey& k) const noexcept;
    std::size_t operator()(const KnownRecordEntry& k) const noexcept { return k.hash; }
  };
  struct KnownRecordSame {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      return a.table == b.table && spellingOf(a) == spellingOf(b);
    }
    static std::u16string_view spellingOf(const KnownRecordKey& k) { return k.spelling; }
    static std::u16string_view spellingOf(const KnownRecordEntry& k) { return k.spelling.view(); }
  };
  using KnownRecords = std::unordered_map<KnownRecordEntry, QeDbObjectId, KnownRecordHash, KnownRecordSame>;
  std::unique_ptr<KnownRecords> m_knownRecords;
};

using QeDbFilerControllerPtr = QeSmartPtr<QeDbFilerController>;

// Opening the id of an object not yet read reads it, explicitly, through the
// database's current reader; null without one.
QeDbObjectPtr qedbReadObjectOfStub(QeDbStub* stub);
// The maker of the objects made when first opened (QeDbStub::setMadeOnOpen):
// it binds the object it makes to the stub. Set by the entity classes.
using QeDbMakerOnOpen = QeDbObjectPtr (*)(QeDbStub* stub);
void qedbSetMakerOnOpen(QeDbMakerOnOpen maker);

void qedbFilerControllerInitClass();
void qedbFilerControllerUninitClass();
