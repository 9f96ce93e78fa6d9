/*
 * Keeps the ACIS data of a solid as raw bytes and turns them into a real modeler when an operation
 * needs one. The dummy modeler stores the bytes; the on-demand object hands them to the creator
 * service, puts the resulting modeler in its owner's slot and forwards calls to it. The service
 * functions find the creator class or load its module, and tell the modeler's tools about threads,
 * noting those announced before the module came. qedbModelerInitClasses() has to run first, on the
 * thread that may later load the module while others run.
 */
#include "database/entities/solids/QeModelerGeometry.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "database/QeDbModule.h"
#include "database/core/QeDbClassRows.h"
#include "database/entities/QeDbEntity.h"
#include "graphics/gi/QeGiCommonDraw.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeThreads.h"

namespace {

// Counts modelers taken into use, through adopt() or straight from a stream; failed builds do not
// count.
std::atomic<std::uint64_t> g_builds{0};
// Set once the creator service was found; never cleared.
std::atomic<bool> g_modelerAvailable{false};

QeRxObjectPtr newDummy() { return QeRxObjectPtr(QeRxObjectImpl<QeDummyModelerGeometry>::createObject()); }
QeRxObjectPtr newOnDemand() { return QeRxObjectPtr(QeRxObjectImpl<QeModelerGeometryOnDemand>::createObject()); }

constexpr char kSabSignature[] = "ACIS BinaryFile";
// The length without the terminating zero, which is not part of the data and must not be compared.
constexpr int kSignatureSize = 15;

// Null means that the service is not registered, the expected state before the module is loaded.
// An entry that is not a class throws instead.
QeRxClass* serviceClass(const char16_t* name) {
  QeRxDictionaryPtr services = GetServiceDictionary();
  if (services.isNull()) return nullptr;
  QeRxObjectPtr entry = services->objectByKey(QeString(name));
  if (entry.isNull()) return nullptr;
  QeRxClass* cls = dynamic_cast<QeRxClass*>(entry.get());
  if (!cls) throw QeError(eQeNotThatKindOfClass);
  return cls;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeModelerGeometry, QeRxObject, u"QeModelerGeometry", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeModelerGeometryCreator, QeRxObject, u"QeModelerGeometryCreator", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeModelerTools, QeRxObject, u"QeModelerTools", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDummyModelerGeometry, QeModelerGeometry, u"QeDummyModelerGeometry", newDummy)
QEDB_DEFINE_MEMBERS(QeModelerGeometryOnDemand, QeModelerGeometry, u"QeModelerGeometryOnDemand", newOnDemand)

// ---------------------------------------------------------------------------
// End of inline SAB.

const char* QeSabEndScanner::token() const {
  // With m_asm set the third word is ASM, so the marker reads "End of ASM data".
  static const char* const kTokens[] = {"End", "of", "ACIS", "data"};
  return m_token == 2 && m_asm ? "ASM" : kTokens[m_token];
}

// Begins again after a mismatch, but lets the failing byte count as a first E: in "EEnd" the
// second E breaks one match and starts the next. Looking back no further is enough, as no other
// word of the marker holds a capital E.
bool QeSabEndScanner::startOver(std::uint8_t byte) {
  m_token = 0;
  m_separator = 0;
  m_char = byte == 'E' ? 1 : 0;
  return false;
}

// Matches the marker byte by byte and keeps its place in the members, so the marker may be split
// over several calls. Between two words stands either a single '-' or a tag byte, 13 or 14,
// followed by a length byte. Once the marker is found, further calls just return true.
bool QeSabEndScanner::feed(std::uint8_t byte) {
  if (m_found) return true;
  // The length is skipped without a check; the letters after it decide the match.
  if (m_separator == 2) {  // the length byte of a tag
    m_separator = 0;
    return false;
  }
  if (m_separator == 1) {
    if (byte == 13 || byte == 14) {
      m_separator = 2;
      return false;
    }
    if (byte == '-') {
      m_separator = 0;
      return false;
    }
    return startOver(byte);
  }
  const char* t = token();
  if (static_cast<char>(byte) != t[m_char]) return startOver(byte);
  if (t[++m_char] != '\0') return false;
  m_char = 0;
  if (++m_token == 4) {
    m_found = true;
    return true;
  }
  m_separator = 1;
  return false;
}

// The least number of bytes that can still complete the marker. A separator counts as one byte,
// though a tagged one takes two, so reading this many cannot run past the end. From the idle state
// it is 3 + (1 + 2) + (1 + 4) + (1 + 4) = 16, or 15 with m_asm.
std::size_t QeSabEndScanner::bytesToEnd() const {
  if (m_found) return 0;
  const std::size_t lengths[] = {3, 2, m_asm ? 3u : 4u, 4};
  // The current token's rest (or, between tokens, a separator and the next
  // token), then one separator and the token for each one after it.
  std::size_t n = m_separator ? 1 + lengths[m_token] : lengths[m_token] - static_cast<std::size_t>(m_char);
  for (int t = m_token + 1; t < 4; ++t) n += 1 + lengths[t];
  return n;
}

// Returns how many bytes belong to the data: up to and including the marker's last letter, or
// count if the marker does not end in this block. A partial match carries over to the next call.
std::size_t QeSabEndScanner::scan(const std::uint8_t* data, std::size_t count) {
  std::size_t i = 0;
  while (i < count) {
    if (m_token == 0 && m_char == 0 && m_separator == 0) {
      // Idle: only an "E" can start the marker.
      const void* e = std::memchr(data + i, 'E', count - i);
      if (!e) return count;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(e) - data);
    }
    if (feed(data[i++])) return i;
  }
  return count;
}

// ---------------------------------------------------------------------------
// The dummy modeler.

QeDummyModelerGeometry::QeDummyModelerGeometry() : m_kept(QeMemoryStream::createNew(1024)) {}

// Reads through m_kept's own position and leaves it at the end, which is why the other readers
// rewind first.
std::vector<std::uint8_t> QeDummyModelerGeometry::keptBytes() const {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(m_kept->length()));
  if (!bytes.empty()) {
    m_kept->rewind();
    m_kept->readBytes(bytes.data(), bytes.size());
  }
  return bytes;
}

// Replaces the kept bytes with the body read from stream. A null stream changes nothing and only
// reports the current format; version may be null too.
int QeDummyModelerGeometry::inKept(QeStreamBuf* stream, std::uint32_t* version) {
  if (!stream) {
    if (version) *version = m_format;
    return 0;
  }
  // The old state goes before anything is read, so a short or broken stream leaves m_format at 0
  // and not at the format of the former body.
  m_kept->rewind();
  m_kept->truncate();
  m_format = 0;
  m_missingEnd = false;
  // One byte longer than what is read and filled with zeros, so the number scan below stops at the
  // end of the text.
  std::uint8_t head[kSignatureSize + 1] = {};
  // Too short for the signature: nothing is consumed, and the result is an empty body with format
  // 0, not an error.
  if (stream->bytesLeft() < kSignatureSize) {
    if (version) *version = m_format;
    return 0;
  }
  stream->readBytes(head, kSignatureSize);
  m_kept->writeBytes(head, kSignatureSize);
  if (std::memcmp(head, kSabSignature, kSignatureSize) != 0) {
    // SAT: the version is the number the text starts with.
    std::uint32_t v = 0;
    int digits = 0;
    const char* p = reinterpret_cast<const char*>(head);
    while (*p == ' ') ++p;
    // At most eight digits, so v stays below 100000000 and cannot overflow. A text that starts
    // with "400 " gives 400.
    for (; *p >= '0' && *p <= '9' && digits < 8; ++p, ++digits) v = v * 10 + static_cast<std::uint32_t>(*p - '0');
    if (!digits) v = QeAcisWord::kVersionMask;
    stream->copyRangeTo(m_kept.get());
    m_format = QeAcisWord::kSat | (v & QeAcisWord::kVersionMask);
    if (version) *version = m_format;
    return 0;
  }
  std::uint8_t raw[4];
  stream->readBytes(raw, 4);
  m_kept->writeBytes(raw, 4);
  // The version is stored low byte first: the bytes 0x90 0x01 0x00 0x00 make 0x190, which is 400.
  const std::uint32_t v = std::uint32_t(raw[0]) | std::uint32_t(raw[1]) << 8 | std::uint32_t(raw[2]) << 16 |
                          std::uint32_t(raw[3]) << 24;
  QeSabEndScanner scanner(v);
  bool found = false;
  if (dynamic_cast<QeMemoryStream*>(stream) || dynamic_cast<QeFlatMemStream*>(stream)) {
    // Streams in memory go by chunks; what follows the marker is given back.
    std::uint8_t chunk[4096];
    while (!found && stream->bytesLeft() > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(stream->bytesLeft(), sizeof chunk));
      stream->readBytes(chunk, n);
      const std::size_t used = scanner.scan(chunk, n);
      found = scanner.found();
      m_kept->writeBytes(chunk, used);
      // If the marker ends at byte 100 of a 4096-byte chunk, 100 bytes are kept and the stream
      // goes back by 3996, so the caller can read on right behind the body.
      if (used < n) stream->seek(-static_cast<std::int64_t>(n - used), kQeSeekFromCurrent);
    }
  } else {
    // A record's data: never more at once than can still end the marker, so
    // nothing past it is read; near the end of the data, byte by byte.
    std::uint8_t chunk[16];
    while (!found) {
      // The count is 16 at most, which fits the chunk, and at least 1 while the marker is not
      // found, so each round moves forward.
      const std::size_t n = std::min<std::size_t>(scanner.bytesToEnd(), sizeof chunk);
      try {
        stream->readBytes(chunk, n);
      } catch (const QeError&) {
        // When the larger read fails, the tail is still fetched singly, so that m_kept holds as
        // much as the stream gives before the missing marker is reported.
        try {
          while (!found) {
            const std::uint8_t b = stream->readByte();
            m_kept->writeByte(b);
            found = scanner.feed(b);
          }
        } catch (const QeError&) {
        }
        break;
      }
      m_kept->writeBytes(chunk, scanner.scan(chunk, n));
      found = scanner.found();
    }
  }
  // What was read stays in m_kept, rewound, so the on-demand object can still offer it to the
  // modeler after this exception. m_format is still 0 here.
  if (!found) {
    m_missingEnd = true;
    if (version) *version = m_format;
    m_kept->rewind();
    throw QeError(eQeObjectImproperlyRead);
  }
  m_format = QeAcisWord::kSab | (v & QeAcisWord::kVersionMask);
  if (version) *version = m_format;
  return 0;
}

// Writes the kept bytes as they are, without conversion. If version asks for another kind than the
// kept one, nothing is written; the result is 0 either way.
int QeDummyModelerGeometry::outKept(QeStreamBuf* stream, std::uint32_t version) {
  if (!stream) return 0;
  if (version >= QeAcisWord::kSat && QeAcisWord::kind(version) != QeAcisWord::kind(m_format)) return 0;
  if (m_kept->length() > 0) {
    m_kept->rewind();
    m_kept->copyRangeTo(stream);
  }
  return 0;
}

int QeDummyModelerGeometry::extraOperation(int, QeRxObjectPtr) { return eQeNotImplementedYet; }

// Makes one method for a row of the slot table, with the row's Answer as its whole body, so a new
// row gets its dummy version without a change here.
#define QE_MODELER_DEFINE_DUMMY(slot, name, also, Ret, Params, Args, Answer) \
  Ret QeDummyModelerGeometry::name Params { Answer }
QE_MODELER_SLOTS(QE_MODELER_DEFINE_DUMMY)
#undef QE_MODELER_DEFINE_DUMMY

// ---------------------------------------------------------------------------
// The on-demand object.

QeSmartPtr<QeModelerGeometryOnDemand> QeModelerGeometryOnDemand::createObject() {
  // Goes through the registered class, so it throws eQeNotInitializedYet until
  // qedbModelerInitClasses() has run.
  QeRxClass* cls = QeModelerGeometryOnDemand::desc();
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->newInstance();
  auto* object = dynamic_cast<QeModelerGeometryOnDemand*>(made.get());
  if (!object) throw QeError(eQeNotThatKindOfClass);
  return QeSmartPtr<QeModelerGeometryOnDemand>(object);
}

// The owner is the slot that holds this object and later receives the modeler. Only addresses are
// kept, so the slot and the body count must stay in place as long as this object may still build.
QeSmartPtr<QeModelerGeometryOnDemand> QeModelerGeometryOnDemand::createFor(QeModelerGeometryPtr* owner, int* bodies) {
  QeSmartPtr<QeModelerGeometryOnDemand> object = createObject();
  object->m_owner = owner;
  object->m_bodiesOut = bodies;
  object->m_option = true;
  return object;
}

// Returns the modeler, built from the kept bytes on first need, or null when there is no module,
// creator or usable body. After a successful build the owner's slot may have let go of this
// object, so callers must go on with the returned pointer and not touch their own members.
QeModelerGeometryPtr QeModelerGeometryOnDemand::built() {
  if (m_built) return m_built;
  QeRxClass* cls = qedbModelerCreatorClass();
  if (!cls) return QeModelerGeometryPtr();
  QeRxObjectPtr made = cls->newInstance();
  if (made.isNull()) return QeModelerGeometryPtr();
  auto* creator = dynamic_cast<QeModelerGeometryCreator*>(made.get());
  if (!creator) throw QeError(eQeNotThatKindOfClass);
  // A failed build is not remembered: every later operation asks again.
  std::vector<QeModelerGeometryPtr> modelers;
  // An earlier read or write may have left the position anywhere, and the creator has to see the
  // data from the start.
  m_kept->rewind();
  creator->createModelers(modelers, m_kept.get(), m_option);
  m_bodies = static_cast<int>(modelers.size());
  // Several bodies in one stream: the first is taken, the owner notes it.
  if (m_bodiesOut) *m_bodiesOut = m_bodies;
  // An empty list and a null first entry both count as failure, though the number of bodies has
  // been passed on by then.
  if (modelers.empty() || !modelers.front()) return QeModelerGeometryPtr();
  return adopt(modelers.front());
}

void QeModelerGeometryOnDemand::loadNow() { built(); }

QeModelerGeometryPtr QeModelerGeometryOnDemand::adopt(const QeModelerGeometryPtr& modeler) {
  ++g_builds;
  m_built = modeler;
  // Keep this object alive through the call that replaced it.
  QeSmartPtr<QeModelerGeometryOnDemand> self(this);
  // The slot is overwritten only while it still holds this object, so a modeler the owner has put
  // there since is not lost. Without an owner this object stays in use and forwards to m_built.
  if (m_owner && m_owner->get() == this) *m_owner = m_built;
  return m_built;
}

// A primitive replaces the body: when the data build none (a new entity,
// or data the modeler cannot read), it is built in an empty modeler, which
// takes this object's place only once the build succeeded.
int QeModelerGeometryOnDemand::buildPrimitive(QeModelerPrimitive build, const double* sizes) {
  if (QeModelerGeometryPtr modeler = built()) return build(*modeler, sizes);
  QeRxClass* cls = qedbModelerCreatorClass();
  if (!cls) return eQeNotImplementedYet;
  QeRxObjectPtr made = cls->newInstance();
  auto* creator = dynamic_cast<QeModelerGeometryCreator*>(made.get());
  if (!made.isNull() && !creator) throw QeError(eQeNotThatKindOfClass);
  QeModelerGeometryPtr empty;
  if (creator) creator->newModelerGeometry(empty);
  if (!empty) return eQeNotImplementedYet;
  // A non-zero code ends here, with the kept data and the owner's slot as they were.
  if (const int rc = build(*empty, sizes)) return rc;
  adopt(empty);
  return 0;
}

// These adapters give the create methods one signature, so buildPrimitive() can take any of them.
// The index order must match the arrays filled below: for the frustum height, rx, ry, topRx.
int qedbBuildBox(QeModelerGeometry& m, const double* s) { return m.createBox(s[0], s[1], s[2]); }
int qedbBuildFrustum(QeModelerGeometry& m, const double* s) { return m.createFrustum(s[0], s[1], s[2], s[3]); }
int qedbBuildSphere(QeModelerGeometry& m, const double* s) { return m.createSphere(s[0]); }
int qedbBuildTorus(QeModelerGeometry& m, const double* s) { return m.createTorus(s[0], s[1]); }
int qedbBuildWedge(QeModelerGeometry& m, const double* s) { return m.createWedge(s[0], s[1], s[2]); }

int QeModelerGeometryOnDemand::createBox(double x, double y, double z) {
  const double sizes[] = {x, y, z};
  return buildPrimitive(&qedbBuildBox, sizes);
}

int QeModelerGeometryOnDemand::createFrustum(double height, double rx, double ry, double topRx) {
  const double sizes[] = {height, rx, ry, topRx};
  return buildPrimitive(&qedbBuildFrustum, sizes);
}

// One value needs no array; the parameter's address is good for the length of the call.
int QeModelerGeometryOnDemand::createSphere(double radius) { return buildPrimitive(&qedbBuildSphere, &radius); }

int QeModelerGeometryOnDemand::createTorus(double major, double minor) {
  const double sizes[] = {major, minor};
  return buildPrimitive(&qedbBuildTorus, sizes);
}

int QeModelerGeometryOnDemand::createWedge(double x, double y, double z) {
  const double sizes[] = {x, y, z};
  return buildPrimitive(&qedbBuildWedge, sizes);
}

// Before a build the bytes are merely kept, together with the option that a later build passes to
// the creator. After it the modeler reads the stream itself.
int QeModelerGeometryOnDemand::in(QeStreamBuf* stream, std::uint32_t* version, bool option) {
  if (m_built) return m_built->in(stream, version, option);
  m_option = option;
  const std::uint64_t start = stream ? stream->tell() : 0;
  try {
    QeDummyModelerGeometry::in(stream, version, option);
  } catch (const QeError& error) {
    // Only this error gets a second try: the modeler is offered the bytes kept so far, and if it
    // can build from them, the stream goes back to where it started and the modeler reads it.
    // Without a modeler the same error goes on to the caller.
    if (error.code() != eQeObjectImproperlyRead) throw;
    QeModelerGeometryPtr modeler = built();
    if (!modeler) throw;
    stream->seek(static_cast<std::int64_t>(start), kQeSeekFromStart);
    modeler->in(stream, version, option);
  }
  return 0;
}

// Saves without building where it can. Text kept in version 400 and asked for as text 400, or with
// kind or version 0, needs no modeler; asked for as 700 it does. If none can be built, the dummy's
// out() answers.
int QeModelerGeometryOnDemand::out(QeStreamBuf* stream, std::uint32_t version, bool option) {
  if (m_built) return m_built->out(stream, version, option);
  if (!stream) return 0;
  // The bytes were read under the other option, so the modeler is tried before the kept bytes are
  // used.
  if (option != m_option) {
    if (QeModelerGeometryPtr modeler = built()) return modeler->out(stream, version, option);
    return QeDummyModelerGeometry::out(stream, version, option);
  }
  // The kept format is read back as a read with option 1 would give it.
  m_option = true;
  const std::uint32_t kind = QeAcisWord::kind(version), v = QeAcisWord::version(version);
  if ((kind == 0 || kind == QeAcisWord::kind(m_format)) && (v == 0 || v == QeAcisWord::version(m_format)))
    return QeDummyModelerGeometry::out(stream, version, option);
  if (QeModelerGeometryPtr modeler = built()) return modeler->out(stream, version, option);
  return QeDummyModelerGeometry::out(stream, version, option);
}

// A body not yet built is cleared without loading the modeler for it.
int QeModelerGeometryOnDemand::clear() {
  if (m_built) return m_built->clear();
  return QeDummyModelerGeometry::clear();
}

// Tries built() first and falls back to the dummy's answer. Even a plain query made this way can
// load the module and replace this object in the owner's slot. Args carries its own parentheses.
#define QE_MODELER_DEFINE_FORWARD(slot, name, also, Ret, Params, Args, Answer) \
  Ret QeModelerGeometryOnDemand::name Params {                                  \
    if (QeModelerGeometryPtr modeler = built()) return modeler->name Args;      \
    return QeDummyModelerGeometry::name Args;                                   \
  }
// A row given to this macro gets no body here, so its method has to be written out by hand.
#define QE_MODELER_SKIP(slot, name, also, Ret, Params, Args, Answer)
QE_MODELER_SLOTS_WITH(QE_MODELER_DEFINE_FORWARD, QE_MODELER_SKIP)
#undef QE_MODELER_DEFINE_FORWARD
#undef QE_MODELER_SKIP

// ---------------------------------------------------------------------------
// Service access.

namespace {

// The result code of a module load refused here.

constexpr const char16_t* kCreatorService = u"QeModelerGeometryCreator";
constexpr const char16_t* kToolsService = u"QeModelerTools";

// The thread that started the engine: the only one that may load the
// module while other threads run.
std::atomic<std::uint32_t> g_mainThread{0};
// Thread notices are heard only while the classes are up.
std::atomic<bool> g_hearsThreads{false};

// A local static is made on first use, so the lock exists whatever the order in which the
// program's globals are set up.
QeMutexAux& accessLock() {
  static QeMutexAux lock;
  return lock;
}

// Threads announced before the module was there, by announcement; an
// entry is done once the tools made its thread ready.
struct PendingThread {
  std::uint32_t id = 0;
  bool done = false;
};
struct QeModelerThreadTable {
  std::vector<std::vector<PendingThread>> groups;
  // The number of entries not yet done. It is atomic so that syncCurrentThread() can leave without
  // the lock when nothing is open.
  std::atomic<std::int32_t> pending{0};
  // Guards the groups and the done flags in them.
  QeMutexAux lock;
};
QeModelerThreadTable& threadTable() {
  static QeModelerThreadTable table;
  return table;
}

QeRxClass* toolsClass() { return serviceClass(kToolsService); }

// Null when the class makes no instance, which callers have to test; an instance of the wrong type
// throws.
QeSmartPtr<QeModelerTools> newTools(QeRxClass* cls) {
  QeRxObjectPtr made = cls->newInstance();
  auto* tools = dynamic_cast<QeModelerTools*>(made.get());
  if (!made.isNull() && !tools) throw QeError(eQeNotThatKindOfClass);
  return QeSmartPtr<QeModelerTools>(tools);
}

QeSmartPtr<QeModelerTools> newTools() {
  QeRxClass* cls = toolsClass();
  return cls ? newTools(cls) : QeSmartPtr<QeModelerTools>();
}

// A missing linker and a failed load both give null, so callers treat the modeler as absent and
// need not handle an exception.
QeRxModulePtr loadModelerModule() {
  QeRxDynamicLinker* linker = GetDynamicLinker();
  if (!linker) return QeRxModulePtr();
  try {
    return linker->loadApplicationModule(QeString(u"ModelerGeometry"), true);
  } catch (const QeError&) {
    return QeRxModulePtr();
  }
}

// Hands every announced group to the tools the module brought; the groups
// stay until their threads are removed.
void replayPendingThreads() {
  QeModelerThreadTable& table = threadTable();
  if (table.pending.load() == 0 && table.groups.empty()) return;
  QeMutexGuard<QeMutexAux> guard(table.lock);
  if (table.groups.empty()) return;
  QeRxClass* cls = toolsClass();
  if (!cls) return;
  // One call for each group, as announced. No entry is marked done here: a thread gets that in
  // syncCurrentThread(), when it first asks for the modeler itself.
  for (const std::vector<PendingThread>& group : table.groups) {
    std::vector<std::uint32_t> ids;
    ids.reserve(group.size());
    for (const PendingThread& entry : group) ids.push_back(entry.id);
    if (auto tools = newTools(cls)) tools->addThreads(static_cast<int>(ids.size()), ids.data());
  }
}

// No job runner exists here: the thread that started the engine loads the
// module itself; a worker that finds it missing is refused.
QeRxModulePtr loadModelerModuleOnMainThread() {
  // With fewer than two threads counted the check passes for whichever thread is calling.
  if (GetThreadsCounter().count() >= 2 && QeCurrentThreadId() != g_mainThread.load()) throw QeError(eQeLoadFailed);
  QeRxModulePtr module = loadModelerModule();
  if (module) replayPendingThreads();
  return module;
}

// The calling thread, when announced before the module came, is made ready
// for modeler work once.
void syncCurrentThread() {
  QeModelerThreadTable& table = threadTable();
  if (table.pending.load() == 0) return;
  PendingThread* entry = nullptr;
  {
    QeMutexGuard<QeMutexAux> guard(table.lock);
    const std::uint32_t self = QeCurrentThreadId();
    for (auto& group : table.groups) {
      for (PendingThread& candidate : group)
        if (candidate.id == self) {
          entry = &candidate;
          break;
        }
      if (entry) break;
    }
    if (!entry || entry->done) return;
  }
  // The lock is not held while the tools work. The entry's address survives changes to other
  // groups, because moving a vector leaves its elements in place; the search below finds out
  // whether its own group still exists.
  QeRxClass* cls = toolsClass();
  if (!cls) return;
  auto tools = newTools(cls);
  if (!tools) return;
  // If the thread cannot be made ready, the entry stays open and the next request for the creator
  // class tries again.
  const bool done = tools->isThreadInitialized() || tools->initThread();
  QeMutexGuard<QeMutexAux> guard(table.lock);
  // The group may have gone while the tools worked.
  for (auto& group : table.groups)
    for (PendingThread& candidate : group)
      if (&candidate == entry) {
        if (done && !entry->done) {
          entry->done = true;
          table.pending.fetch_sub(1);
        }
        return;
      }
}

}  // namespace

// Before the module is there the group is only noted and pending grows by count; afterwards it
// goes straight to the tools. When memory runs out the table stays as it was.
void qedbModelerThreadsAdded(std::uint32_t count, const std::uint32_t* ids) {
  if (!g_hearsThreads.load()) return;
  if (!serviceClass(kCreatorService)) {
    QeModelerThreadTable& table = threadTable();
    QeMutexGuard<QeMutexAux> guard(table.lock);
    try {
      std::vector<PendingThread> group(count);
      for (std::uint32_t i = 0; i < count; ++i) group[i].id = ids[i];
      table.groups.push_back(std::move(group));
    } catch (const std::bad_alloc&) {
      throw QeError(eQeOutOfMemory);
    }
    table.pending.fetch_add(static_cast<std::int32_t>(count));
    return;
  }
  if (auto tools = newTools()) tools->addThreads(static_cast<int>(count), ids);
}

// A noted group is recognised by its size and first id, so threads must be removed in the groups
// they were added in: {7, 8, 9} is not found by {8, 9}. The tools, if present, are told in any
// case.
void qedbModelerThreadsRemoved(std::uint32_t count, const std::uint32_t* ids) {
  if (!g_hearsThreads.load()) return;
  {
    QeModelerThreadTable& table = threadTable();
    QeMutexGuard<QeMutexAux> guard(table.lock);
    auto& groups = table.groups;
    for (auto it = groups.begin(); it != groups.end();) {
      if (count > 0 && it->size() == count && it->front().id == ids[0]) {
        // Entries already done were taken off pending before. With one of three done, 2 is
        // subtracted, and the count stays equal to the open entries.
        const auto notDone = std::count_if(it->begin(), it->end(), [](const PendingThread& e) { return !e.done; });
        table.pending.fetch_sub(static_cast<std::int32_t>(notDone));
        it = groups.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (auto tools = newTools()) tools->removeThreads(static_cast<int>(count), ids);
}

// Has no effect until the module has been found. A thread that starts earlier is made ready in
// syncCurrentThread(), provided it was announced.
void qedbModelerThreadStarted() {
  if (!g_hearsThreads.load() || !g_modelerAvailable.load()) return;
  if (auto tools = newTools()) tools->initThread();
}

void qedbModelerThreadStopped() {
  if (!g_hearsThreads.load() || !g_modelerAvailable.load()) return;
  if (auto tools = newTools()) tools->uninitThread();
}

// Finds the creator class and loads the module if the class is not registered yet. Null means that
// no modeler can be had, while a worker not allowed to load gets an exception. When the class is
// found, the calling thread is synchronised before it is returned.
QeRxClass* qedbModelerCreatorClass() {
  if (QeRxClass* cls = serviceClass(kCreatorService)) {
    QeMutexGuard<QeMutexAux> guard(accessLock());
    g_modelerAvailable.store(true);
    syncCurrentThread();
    return cls;
  }
  QeRxModulePtr module = loadModelerModuleOnMainThread();
  if (!module) return nullptr;
  // Looked up again, because the module is expected to have registered the service while loading.
  QeRxClass* cls = serviceClass(kCreatorService);
  if (cls) {
    g_modelerAvailable.store(true);
    syncCurrentThread();
  }
  return cls;
}

// Meant to run before workers start, since they may not load the module themselves later. A module
// that cannot be loaded is no error here.
void qedbModelerLoadBeforeThreads() {
  if (GetThreadsCounter().count() < 2) qedbModelerCreatorClass();
}

bool qedbModelerAvailable() { return g_modelerAvailable.load(); }

std::int32_t qedbModelerPendingThreads() { return threadTable().pending.load(); }

QeMutexAux& qedbModelerAccessLock() { return accessLock(); }

QeMutexAux& qedbModelerThreadTableLock() { return threadTable().lock; }

// Groups and count are reset under one lock, since pending has to match the open entries in the
// table.
void qedbModelerClearPendingThreads() {
  QeModelerThreadTable& table = threadTable();
  QeMutexGuard<QeMutexAux> guard(table.lock);
  table.groups.clear();
  table.pending.store(0);
}

QeModelerGeometryPtr qedbCreateDummyModeler() {
  QeRxClass* cls = QeDummyModelerGeometry::desc();
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->newInstance();
  auto* modeler = dynamic_cast<QeModelerGeometry*>(made.get());
  if (!modeler) throw QeError(eQeNotThatKindOfClass);
  return QeModelerGeometryPtr(modeler);
}

// Builds at once if a modeler is available and otherwise keeps the bytes in a dummy. The stream
// must not be null. Only the first body is returned: a stream with three sets *bodies to 3 and
// still gives one modeler.
QeModelerGeometryPtr qedbCreateModelerFromStream(QeStreamBuf* stream, bool option, int* bodies) {
  if (bodies) *bodies = 0;
  if (QeRxClass* cls = qedbModelerCreatorClass()) {
    QeRxObjectPtr made = cls->newInstance();
    auto* creator = dynamic_cast<QeModelerGeometryCreator*>(made.get());
    if (!made.isNull() && !creator) throw QeError(eQeNotThatKindOfClass);
    if (creator) {
      std::vector<QeModelerGeometryPtr> modelers;
      const std::uint64_t start = stream->tell();
      creator->createModelers(modelers, stream, option);
      if (bodies) *bodies = static_cast<int>(modelers.size());
      if (!modelers.empty() && modelers.front()) {
        ++g_builds;
        return modelers.front();
      }
      // The creator may have read part of the stream, and the dummy has to start where the creator
      // did.
      stream->seek(static_cast<std::int64_t>(start), kQeSeekFromStart);
    }
  }
  QeModelerGeometryPtr dummy = qedbCreateDummyModeler();
  if (dummy->in(stream, nullptr, option) != 0) return QeModelerGeometryPtr();
  return dummy;
}

std::uint64_t qedbModelerBuildCount() { return g_builds.load(); }

// A second call returns at once, so the thread of the first call remains the main one. The base
// class QeModelerGeometry is registered before the classes that build on it.
void qedbModelerInitClasses() {
  if (QeModelerGeometry::desc()) return;
  g_mainThread.store(QeCurrentThreadId());
  g_hearsThreads.store(true);
  QeModelerTools::rxInit();
  QeModelerGeometry::rxInit();
  QeModelerGeometryCreator::rxInit();
  QeDummyModelerGeometry::rxInit();
  QeModelerGeometryOnDemand::rxInit();
}

// Takes the classes down in the reverse order, derived before base, and does nothing if they are
// not up.
void qedbModelerUninitClasses() {
  if (!QeModelerGeometry::desc()) return;
  QeModelerGeometryOnDemand::rxUninit();
  QeDummyModelerGeometry::rxUninit();
  QeModelerGeometryCreator::rxUninit();
  QeModelerGeometry::rxUninit();
  QeModelerTools::rxUninit();
  qedbModelerClearPendingThreads();
  g_hearsThreads.store(false);
}
