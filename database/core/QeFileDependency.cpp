/*
 * Keeps, for one drawing database, a list of the outside files it names, and lets owning objects
 * take and give up counted references to them. Entries sit in a case-insensitive dictionary under
 * feature plus file name; the dictionary id is also the index handed to callers. Registering
 * stores just the name: the file is searched for when an entry is read without cached data,
 * refreshed, counted or iterated, and an entry whose file is not found is replaced by null.
 * Iteration needs startIteration before nextIndex, and can go down into referenced drawings,
 * copying their entries into this list under offset indices. QeFileDependencyRef is the owner's
 * side, which keeps the reference count in step with the owner's file name.
 */
#include "database/core/QeFileDependency.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbStandardIdsSlots.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeThreads.h"

namespace {
constexpr int kOk = 0;
// A missing key and a file that cannot be found both answer 26; an index with no entry answers 28.
constexpr int kKeyNotFound = 26;
constexpr int kInvalidIndex = 28;

QeRxObjectPtr makeInfo() {
  QeSmartPtr<QeFileDependencyInfo> info = QeRxObjectImpl<QeFileDependencyInfo>::createObject();
  return QeRxObjectPtr(info);
}

// Last folder separator; both kinds are taken so that names written on
// other systems split too.
int lastSeparator(const QeString& path) {
  // The larger position is the later separator: in "C:\a/b.dwg" the slash at 4 wins over the
  // backslash at 2. With neither kind present the result stays negative, which resolveEntry tests
  // for.
  const int slash = path.findLast(u'/');
  const int backslash = path.findLast(u'\\');
  return slash > backslash ? slash : backslash;
}

// Version enum of a DWG file's version text, 0 for anything else.
int dwgVersionOfText(const char* text) {
  // Two texts may share a number: AC1018 and AC402b both give 25.
  static const struct {
    const char* text;
    int number;
  } kVersions[] = {{"AC1014", 21}, {"AC1500", 22}, {"AC1015", 23}, {"AC1018", 25}, {"AC402b", 25},
                   {"AC701a", 26}, {"AC1021", 27}, {"AC1024", 29}, {"AC1027", 31}};
  for (const auto& version : kVersions)
    if (std::memcmp(text, version.text, 6) == 0) return version.number;
  return 0;
}

// The two GUIDs of a referenced drawing of AC1014 to AC1027, read by loading
// it into a scratch database bound to the host's services. False when the
// file is of another kind or cannot be read: its GUIDs are then kept.
bool probeDrawingGuids(QeDbDatabase* host, const QeString& path, QeString& fingerprint, QeString& version) {
  try {
    QeRxSystemServices* services = QeCurrentSystemServices();
    if (!services || path.isEmpty()) return false;
    QeRxObjectPtr opened = services->openStream(path, 0x80000000u, 0x40, 3);
    QeStreamBufPtr stream = QeStreamBufPtr::cast(opened.get());
    // A stream shorter than the version text is turned away before the read.
    if (!stream || stream->length() < 6) return false;
    char text[6];
    stream->seek(0, 0);
    stream->readBytes(text, 6);
    // Back to the start, because the version text just read is part of what the database loads.
    stream->seek(0, 0);
    const int number = dwgVersionOfText(text);
    if (number < 21 || number > 31) return false;
    QeDbDatabasePtr probe(new QeDbDatabase(host ? host->appServices() : nullptr), kQeAdoptRef);
    probe->loadFromStream(stream.get(), false, nullptr, QeString());
    fingerprint = probe->getFINGERPRINTGUID();
    version = probe->getVERSIONGUID();
    return true;
  } catch (const QeError&) {
    return false;
  }
}

QeFileDependencyInfoPtr asInfo(const QeRxObjectPtr& object) {
  // A null object gives a null pointer, so callers can pass an emptied dictionary slot straight
  // through.
  QeFileDependencyInfoPtr info;
  if (object) info = object;  // eQeNotThatKindOfClass for an object of another class
  return info;
}
}  // namespace

// makeInfo is the creation function of the entry class, which newFileDependencyInfo reaches
// through newInstance. The manager class has none and is made by createFileDependencyManager.
QEDB_DEFINE_MEMBERS(QeFileDependencyInfo, QeRxObject, u"QeFileDependencyInfo", makeInfo)
QEDB_DEFINE_MEMBERS(QeFileDependencyManager, QeRxObject, u"QeFileDependencyManager", QE_RX_NO_CONS)

// ---------------------------------------------------------------------------
// Entries

void QeFileDependencyInfo::assignFrom(const QeRxObject* source) {
  // A source of another class, a null one or the entry itself leaves this entry unchanged.
  const auto* other = dynamic_cast<const QeFileDependencyInfo*>(source);
  if (!other || other == this) return;
  fullFileName = other->fullFileName;
  foundFileName = other->foundFileName;
  foundPath = other->foundPath;
  fingerprintGuid = other->fingerprintGuid;
  versionGuid = other->versionGuid;
  feature = other->feature;
  modified = other->modified;
  tagged = other->tagged;
  // The index is copied as well, so a copy stored in another list must be given its own
  // afterwards, as nextIndex does.
  index = other->index;
  timestamp = other->timestamp;
  fileSize = other->fileSize;
  // An atomic cannot be assigned from another atomic, hence the load and store. The copy starts
  // with the same count but is counted separately from then on.
  referenceCount.store(other->referenceCount.load());
}

QeRxObjectPtr QeFileDependencyInfo::duplicate() const {
  QeFileDependencyInfoPtr copy = newFileDependencyInfo();
  copy->assignFrom(this);
  return QeRxObjectPtr(copy);
}

QeString QeFileDependencyInfo::entryPath() const {
  // An empty foundPath means either not resolved yet or found exactly under the name given; the
  // full name serves in both cases.
  if (foundPath.isEmpty()) return fullFileName;
  QeString path = foundPath;
  path += foundFileName;
  return path;
}

QeFileDependencyInfoPtr newFileDependencyInfo() {
  QeRxClass* cls = QeFileDependencyInfo::desc();
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeFileDependencyInfoPtr info;
  info = cls->newInstance();
  return info;
}

// ---------------------------------------------------------------------------
// Manager

QeFileDependencyManagerImpl::QeFileDependencyManagerImpl()
    : m_entries(QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways)) {
  // Id 0 is taken, so real entries start at 1 and index 0 ends iterations.
  m_entries->storeByKey(QeString(), nullptr);
  // Hints passed to locateFile for a feature; one not listed here, such as kPlotStyle, is searched
  // with hint 0.
  m_locateKinds[QeString(QeFileDependencyFeature::kXRef)] = 5;
  m_locateKinds[QeString(QeFileDependencyFeature::kText)] = 1;
  m_locateKinds[QeString(QeFileDependencyFeature::kImage)] = 4;
}

QeFileDependencyManagerImpl::~QeFileDependencyManagerImpl() {
  // The walk's reference goes first, so that it does not keep a nested manager alive past the
  // clearing of the slots below.
  m_nestedManager = nullptr;
  // Managers of the drawings opened by nextIndex hold references to further drawings in the maps
  // handed down to them. Emptying their slots gives those managers up before the drawings
  // themselves are let go. This manager's own database is passed over.
  for (auto& [path, db] : m_xrefDatabases)
    if (db && db.get() != m_database)
      if (QeDbServiceSlots* slots = QeDbServiceSlots::of(db.get(), false)) slots->fileDependencyManager = nullptr;
  m_xrefDatabases.clear();
}

QeFileDependencyInfoPtr QeFileDependencyManagerImpl::entryAtId(std::int32_t id) const {
  // Id 0 is the placeholder stored by the constructor and never counts as an entry. An id whose
  // entry was released still exists but holds null, which comes back as a null pointer.
  if (id <= 0 || !m_entries->containsId(id)) return QeFileDependencyInfoPtr();
  return asInfo(m_entries->objectById(id));
}

QeFileDependencyInfoPtr QeFileDependencyManagerImpl::entryAtKey(const QeString& key) const {
  return asInfo(m_entries->objectByKey(key));
}

// Returns the index of the entry for this feature and name, creating it if needed. An existing
// entry gains a reference unless noReference is set, and its tagged flag is left as it was. A new
// entry starts with a count of 1 in either case.
std::int32_t QeFileDependencyManagerImpl::registerFile(const QeString& feature, const QeString& fullFileName,
                                                       bool tagged, bool noReference) {
  // The key is the plain joining of both texts: "Acad:Text" and "txt.shx" give "Acad:Texttxt.shx".
  QeString key = feature;
  key += fullFileName;
  auto found = [&](QeFileDependencyInfo* entry) {
    if (!noReference) entry->referenceCount.fetch_add(1);
    return entry->index;
  };
  if (QeFileDependencyInfoPtr entry = entryAtKey(key)) return found(entry.get());
  std::unique_lock<std::mutex> lock(m_creationLock, std::defer_lock);
  // With one thread the lock is not taken. With more, the key is looked up again under the lock,
  // since another thread may have stored the entry after the first look; without that, the second
  // store would replace the first entry and lose its count.
  if (GetThreadsCounter().count() >= 2) {
    lock.lock();
    if (QeFileDependencyInfoPtr entry = entryAtKey(key)) return found(entry.get());
  }
  QeFileDependencyInfoPtr entry = newFileDependencyInfo();
  entry->fullFileName = fullFileName;
  entry->feature = feature;
  entry->tagged = tagged;
  entry->referenceCount.store(1);
  // A new entry counts as modified until refreshByIndex or refreshByKey clears the flag.
  entry->modified = true;
  std::int32_t id = 0;
  // The id is known only once the entry is stored, so the index is filled in afterwards.
  m_entries->storeByKey(key, entry.get(), &id);
  entry->index = id;
  m_unresolvedCount.fetch_add(1);
  return id;
}

// Searches for the file once. On success the found name and folder are filled in; on failure the
// entry is taken out of the list and the caller's pointer is set to null, so it must not be used
// after a false result.
bool QeFileDependencyManagerImpl::resolveEntry(QeFileDependencyInfoPtr& entry) {
  if (!entry) return false;
  // A found name marks the entry as resolved, so later calls return here without searching or
  // touching the unresolved count.
  if (!entry->foundFileName.isEmpty()) return true;
  m_unresolvedCount.fetch_sub(1);
  QeString found;
  if (m_database && m_database->appServices()) {
    auto kind = m_locateKinds.find(entry->feature);
    const int hint = kind == m_locateKinds.end() ? 0 : kind->second;
    found = m_database->appServices()->locateFile(entry->fullFileName, m_database, static_cast<QeFindFileHint>(hint));
  }
  if (!found.isEmpty()) {
    const int sep = lastSeparator(found);
    entry->foundFileName = sep >= 0 ? found.mid(sep + 1) : found;
    // For "C:/fonts/txt.shx" the last separator is at 8, giving the name "txt.shx" and the folder
    // "C:/fonts/" with its separator, so entryPath can simply join them. A file found under the
    // very name given keeps an empty folder.
    if (found != entry->fullFileName) entry->foundPath = sep >= 0 ? found.left(sep + 1) : QeString();
    return true;
  }
  QeString key = entry->feature;
  key += entry->fullFileName;
  // The key stays in the dictionary with a null value. Readers skip such slots, and registerFile
  // treats the name as new.
  if (m_entries->containsKey(key)) m_entries->storeByKey(key, nullptr);
  entry = nullptr;
  return false;
}

// Reads size, time and, for referenced drawings, the GUIDs, and tells whether any of them differ
// from what the entry held. It leaves the modified flag to the caller.
bool QeFileDependencyManagerImpl::refreshEntryInfo(QeFileDependencyInfo* entry) {
  const std::string path = entry->entryPath().toUtf8();
  std::error_code ec;
  // Both stay -1 when the file cannot be read, so a file that disappears shows up as a change too.
  // The error_code overloads report failure without raising.
  std::int32_t size = -1, time = -1;
  const auto bytes = std::filesystem::file_size(path, ec);
  if (!ec) {
    size = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes));
    const auto written = std::filesystem::last_write_time(path, ec);
    if (!ec) {
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count();
      time = static_cast<std::int32_t>(seconds);
    }
  }
  const bool changed = size != entry->fileSize || time != entry->timestamp;
  entry->fileSize = size;
  entry->timestamp = time;
  bool guidsChanged = false;
  // GUIDs are compared even when size and time are unchanged. This loads the referenced drawing,
  // so refreshing such an entry costs far more than refreshing others.
  if (entry->feature == QeFileDependencyFeature::kXRef && size >= 0) {
    QeString fingerprint, version;
    if (probeDrawingGuids(m_database, entry->entryPath(), fingerprint, version) &&
        (fingerprint != entry->fingerprintGuid || version != entry->versionGuid)) {
      entry->fingerprintGuid = fingerprint;
      entry->versionGuid = version;
      guidsChanged = true;
    }
  }
  return changed || guidsChanged;
}

// Common end of the lookups by index and by key; missing is the code to answer when there is no
// entry. With cached data the entry is returned as it stands, possibly unresolved. Otherwise it is
// located and refreshed, and a failed search answers kKeyNotFound and leaves out null.
int QeFileDependencyManagerImpl::lookup(QeFileDependencyInfoPtr entry, QeFileDependencyInfoPtr& out,
                                        bool useCachedData, int missing) {
  out = entry;
  if (!entry) return missing;
  if (useCachedData) return kOk;
  if (!resolveEntry(out)) return kKeyNotFound;
  // The flag is only raised here, never lowered: a change stays visible until an explicit refresh
  // accepts it.
  if (refreshEntryInfo(out.get())) out->modified = true;
  return kOk;
}

void QeFileDependencyManagerImpl::addPendingOwner(const QeDbObjectId& owner, PendingResolver resolve) {
  if (owner.isNull() || !resolve) return;
  std::lock_guard<std::mutex> lock(m_creationLock);
  m_pending.emplace_back(owner, resolve);
}

void QeFileDependencyManagerImpl::resolvePending() {
  std::vector<std::pair<QeDbObjectId, PendingResolver>> pending;
  {
    std::lock_guard<std::mutex> lock(m_creationLock);
    if (m_pending.empty()) return;
    // The list is taken over under the lock but the resolvers run outside it. They may call
    // registerFile, which can lock the same non-recursive mutex, and a nested resolvePending then
    // finds an empty list and returns.
    pending.swap(m_pending);
  }
  for (const auto& [owner, resolve] : pending) resolve(owner);
}

int QeFileDependencyManagerImpl::entryByIndex(std::int32_t index, QeFileDependencyInfoPtr& entry,
                                              bool useCachedData) {
  resolvePending();
  // Indices above kMirrorOffset are turned back into ids: 65541 leads to id 5, and 5 stays 5.
  return lookup(entryAtId(idOfIndex(index)), entry, useCachedData, kInvalidIndex);
}

int QeFileDependencyManagerImpl::entryByKey(const QeString& feature, const QeString& fullFileName,
                                            QeFileDependencyInfoPtr& entry, bool useCachedData) {
  QeString key = feature;
  key += fullFileName;
  // Naming a typeface's file starts the system's font catalogue: only a
  // name not listed yet may be one of theirs.
  QeFileDependencyInfoPtr found = entryAtKey(key);
  if (!found) {
    resolvePending();
    found = entryAtKey(key);
  }
  return lookup(found, entry, useCachedData, kKeyNotFound);
}

int QeFileDependencyManagerImpl::refreshByIndex(std::int32_t index) {
  QeFileDependencyInfoPtr entry = entryAtId(idOfIndex(index));
  if (!entry) return kInvalidIndex;
  if (!resolveEntry(entry)) return kKeyNotFound;
  // The result is ignored on purpose of the next line: the values just read become the new basis,
  // so the entry counts as unmodified whether or not they differed.
  refreshEntryInfo(entry.get());
  entry->modified = false;
  return kOk;
}

int QeFileDependencyManagerImpl::refreshByKey(const QeString& feature, const QeString& fullFileName) {
  QeString key = feature;
  key += fullFileName;
  QeFileDependencyInfoPtr entry = entryAtKey(key);
  if (!entry || !resolveEntry(entry)) return kKeyNotFound;
  refreshEntryInfo(entry.get());
  entry->modified = false;
  return kOk;
}

int QeFileDependencyManagerImpl::releaseEntry(QeFileDependencyInfoPtr& entry, int result, bool force) {
  if (result != kOk || !entry) return result;
  // fetch_sub returns the count before the subtraction, so one is taken off again: a count of 2
  // gives 1 and the entry stays, a count of 1 gives 0 and it is dropped. With force it is dropped
  // at any count.
  const std::int32_t count = entry->referenceCount.fetch_sub(1) - 1;
  if (count < 1 || force) {
    const std::int32_t id = idOfIndex(entry->index);
    // The slot is set to null and the id kept, so the index just answers that there is no entry.
    if (m_entries->containsId(id)) m_entries->replaceById(id, nullptr);
  }
  return result;
}

int QeFileDependencyManagerImpl::releaseByIndex(std::int32_t index, bool force) {
  QeFileDependencyInfoPtr entry;
  // Cached data is enough, as giving up an entry should not start a file search that could itself
  // drop it.
  const int result = entryByIndex(index, entry, true);
  return releaseEntry(entry, result, force);
}

int QeFileDependencyManagerImpl::releaseByKey(const QeString& feature, const QeString& fullFileName, bool force) {
  // Only a name registered before can be given up: the owners still
  // waiting to name theirs are left waiting.
  QeString key = feature;
  key += fullFileName;
  QeFileDependencyInfoPtr entry;
  const int result = lookup(entryAtKey(key), entry, true, kKeyNotFound);
  return releaseEntry(entry, result, force);
}

// Counts the entries whose files can be found, which may search for files and drop entries on the
// way. Copies taken from nested drawings are included.
std::int32_t QeFileDependencyManagerImpl::entryCount() {
  resolvePending();
  std::int32_t count = 0;
  for (QeRxDictionaryIteratorPtr it = m_entries->makeIterator(kQeDictCollated); it && !it->atEnd(); it->advance()) {
    QeFileDependencyInfoPtr entry = asInfo(it->current());
    if (!entry) continue;
    // With no unresolved entries left the search is skipped altogether.
    if (m_unresolvedCount.load() != 0 && !resolveEntry(entry)) continue;
    ++count;
  }
  m_unresolvedCount.store(0);
  return count;
}

void QeFileDependencyManagerImpl::startIteration(const QeString& feature, bool modifiedOnly, bool taggedOnly,
                                                 bool includeNestedXrefs) {
  resolvePending();
  m_iterator = m_entries->makeIterator(kQeDictCollated);
  m_iterationFeature = feature;
  m_modifiedOnly = modifiedOnly;
  m_taggedOnly = taggedOnly;
  m_includeNestedXrefs = includeNestedXrefs;
  // Ends a descent left unfinished by an earlier walk. The drawings in m_xrefDatabases stay, so
  // they are not opened again.
  m_nestedManager = nullptr;
  // Copies made in an earlier walk are now ordinary members of the list, and a walk with nested
  // references reports them from there.
  m_mirroredIndices.clear();
}

// Returns the index of the next matching entry, or 0 at the end. While a nested manager is set,
// its entries come first; after that the walk goes on in this list. A referenced drawing's own
// entry is returned before the files inside it.
std::int32_t QeFileDependencyManagerImpl::nextIndex() {
  // Marks this manager as being inside a call, which the descent below uses to recognise a drawing
  // already being walked further up. The local object lowers the depth on each way out, exceptions
  // included.
  ++m_walkDepth;
  struct Leave {
    std::int32_t& depth;
    ~Leave() { --depth; }
  } leave{m_walkDepth};
  while (m_nestedManager) {
    QeFileDependencyManagerPtr walked = m_nestedManager;  // held across the call
    const std::int32_t i = walked->nextIndex();
    if (i == 0) {
      m_nestedManager = nullptr;
      break;
    }
    QeFileDependencyInfoPtr nested;
    if (walked->entryByIndex(i, nested, true) != kOk || !nested) continue;
    QeString key = nested->feature;
    key += nested->fullFileName;
    // A file already listed here is not reported twice. A key whose value is null does not count
    // as listed and receives the copy.
    if (m_entries->containsKey(key) && m_entries->objectByKey(key)) continue;
    QeFileDependencyInfoPtr copy = newFileDependencyInfo();
    copy->assignFrom(nested.get());
    std::int32_t id = 0;
    m_entries->storeByKey(key, copy.get(), &id);
    // The offset marks the entry as a copy: id 7 becomes index 65543. idOfIndex takes it off
    // again, and dropMirroredEntries finds copies by it.
    copy->index = id + kMirrorOffset;
    // The iterator over this list may still reach the copy just stored; remembering its index
    // keeps it from being returned a second time in this walk.
    m_mirroredIndices.insert(copy->index);
    return copy->index;
  }
  if (!m_iterator) return 0;
  while (!m_iterator->atEnd()) {
    QeFileDependencyInfoPtr entry = asInfo(m_iterator->current());
    // Moved on before the entry is tested, so each continue below makes progress.
    m_iterator->advance();
    if (!entry || m_mirroredIndices.count(entry->index)) continue;
    if (!resolveEntry(entry)) continue;
    if (m_modifiedOnly && !entry->modified) continue;
    if (m_taggedOnly && !entry->tagged) continue;
    if (!m_iterationFeature.isEmpty() && m_iterationFeature != entry->feature) continue;
    if (!m_includeNestedXrefs) {
      // Copies left by an earlier walk with nested references are hidden from a walk without them.
      if (entry->index > kMirrorOffset) continue;
      return entry->index;
    }
    if (entry->feature == QeFileDependencyFeature::kXRef) {
      const QeString path = entry->entryPath();
      // Each path is tried once per manager; a drawing that failed to open is kept as a null
      // pointer and not tried again.
      if (m_xrefDatabases.find(path) == m_xrefDatabases.end()) {
        QeSmartPtr<QeDbDatabase> opened;
        try {
          if (m_database && m_database->appServices()) {
            // Partial load, share mode 0x40, no password.
            opened.attach(m_database->appServices()->openDrawingFile(path, false, true, 0x40, QeString()));
            // Its files are those of all its objects.
            if (opened) opened->completeLoading();
          }
        } catch (const QeError&) {
          opened = nullptr;  // remembered as unreadable
        }
        QeFileDependencyManagerPtr nested;
        QeFileDependencyManagerImpl* impl = nullptr;
        if (opened && opened.get() != m_database) {
          nested = qedbFileDependencyManager(opened.get());
          impl = static_cast<QeFileDependencyManagerImpl*>(nested.get());
        }
        // A drawing whose list is being walked further up (a host that hands
        // out open drawings again), or this one, is not walked again and is
        // remembered without a reference, which would otherwise form a cycle.
        const bool descend = impl && impl != this && impl->m_walkDepth == 0;
        m_xrefDatabases[path] = descend || !opened ? opened : QeSmartPtr<QeDbDatabase>();
        if (descend) {
          {
            // The map handed down keeps drawings already open from being
            // opened again further down, which also ends reference cycles.
            // A drawing's own entry is kept without a reference.
            impl->m_xrefDatabases.clear();
            // The path was entered in the map just above, so the nested manager also finds its own
            // drawing listed and will not open it.
            for (auto& [p, db] : m_xrefDatabases)
              impl->m_xrefDatabases[p] = db.get() == opened.get() ? QeSmartPtr<QeDbDatabase>() : db;
            nested->startIteration(m_iterationFeature, m_modifiedOnly, m_taggedOnly, true);
            m_nestedManager = nested;
          }
        }
      }
    }
    return entry->index;
  }
  return 0;
}

void QeFileDependencyManagerImpl::collectFeatures(QeRxDictionaryPtr& out) {
  resolvePending();
  // The dictionary serves as a set: features are the keys, the values stay null, and repeated
  // features fall onto one key. No file is searched for.
  out = QeNewRxDictionary(QeDictKeys::kCaseSensitive, QeDictLock::kAlways);
  for (QeRxDictionaryIteratorPtr it = m_entries->makeIterator(kQeDictCollated); it && !it->atEnd(); it->advance())
    if (QeFileDependencyInfoPtr entry = asInfo(it->current())) out->storeByKey(entry->feature, nullptr);
}

void QeFileDependencyManagerImpl::dropMirroredEntries() {
  for (QeRxDictionaryIteratorPtr it = m_entries->makeIterator(kQeDictCollated); it && !it->atEnd(); it->advance()) {
    QeFileDependencyInfoPtr entry = asInfo(it->current());
    // Only copies have an index above the offset; the drawing's own entries are untouched.
    if (entry && entry->index > kMirrorOffset) {
      const std::int32_t id = entry->index - kMirrorOffset;
      if (m_entries->containsId(id)) m_entries->replaceById(id, nullptr);
    }
  }
}

QeFileDependencyManagerPtr createFileDependencyManager(QeDbDatabase* database) {
  QeSmartPtr<QeFileDependencyManager> manager = QeRxObjectImpl<QeFileDependencyManagerImpl, QeFileDependencyManager>::createObject();
  // The manager keeps a plain pointer to the database, which holds the manager in its slots; a
  // counted one would tie the two together in a cycle.
  static_cast<QeFileDependencyManagerImpl*>(manager.get())->setDatabase(database);
  return manager;
}

QeFileDependencyManagerPtr qedbFileDependencyManager(QeDbDatabase* database) {
  if (!database) throw QeError(eQeNullObjectPointer);
  QeDbServiceSlots* slots = QeDbServiceSlots::of(database, true);
  // Created on the first request and kept in the slot, so later calls get the same manager and
  // list.
  if (!slots->fileDependencyManager) slots->fileDependencyManager = createFileDependencyManager(database);
  QeFileDependencyManagerPtr manager;
  manager = slots->fileDependencyManager;
  return manager;
}

// ---------------------------------------------------------------------------
// Owner side

namespace {
// A bare database of the tools, started without these classes, keeps no list.
bool listsDependencies(QeDbDatabase* database) {
  return database && QeFileDependencyInfo::desc() && QeFileDependencyManager::desc();
}
}  // namespace

void QeFileDependencyRef::setFileName(const QeString& name, QeDbDatabase* database, bool registerNow) {
  // No name before and none now: nothing to release or register.
  if (name.isEmpty() && m_fileName.isEmpty()) return;
  if (database && !listsDependencies(database)) database = nullptr;
  if (!registerNow) {
    // The name is only stored; marking it as registered keeps registerOnClose from adding it
    // later.
    m_registered = true;
  } else if (database) {
    QeFileDependencyManagerPtr manager = qedbFileDependencyManager(database);
    // The old name's reference is given up before the new name takes one. An old name that is not
    // listed just answers a code, which is ignored.
    if (!m_fileName.isEmpty()) manager->releaseByKey(QeString(m_feature), m_fileName, false);
    if (!name.isEmpty()) manager->registerFile(QeString(m_feature), name, false, false);
    m_registered = true;
  }
  m_fileName = name;
}

void QeFileDependencyRef::registerOnClose(QeDbDatabase* database) {
  // The flag makes this act once, so closing the owner repeatedly does not raise the count again.
  if (m_registered || m_fileName.isEmpty() || !listsDependencies(database)) return;
  qedbFileDependencyManager(database)->registerFile(QeString(m_feature), m_fileName, false, false);
  m_registered = true;
}

// Erasing gives up the owner's reference and unerasing takes it again; the name itself is kept
// throughout, since it is needed to register anew.
void QeFileDependencyRef::updateOnErase(bool erasing, QeDbDatabase* database) {
  if (!listsDependencies(database) || m_fileName.isEmpty()) return;
  QeFileDependencyManagerPtr manager = qedbFileDependencyManager(database);
  if (erasing) {
    manager->releaseByKey(QeString(m_feature), m_fileName, false);
    m_registered = false;
  } else {
    manager->registerFile(QeString(m_feature), m_fileName, false, false);
    m_registered = true;
  }
}
