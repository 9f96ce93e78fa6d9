/*
 * Keeps drawing objects and entities of unknown classes as raw bits, string bits and typed
 * references, so that they can be filed again, or turned into their class once it is registered.
 * Both proxy classes hand their filing to one shared state, QeProxyStuff, which reads and writes a
 * file form and an in-process form for DWG and a group form for DXF. checkWriteAsOriginal must run
 * before a save, because the flag it sets decides whether a record goes out as its original class
 * or with a proxy header. Transforms of a proxy entity gather as a matrix in its extension
 * dictionary, and qedbApplyProxyEntityData gives them to the real entity later.
 */
#include "database/entities/proxies/QeDbProxy.h"
#include "database/entities/proxies/QeDbProxyExt.h"

#include <algorithm>
#include <utility>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeBinaryData.h"
#include "database/core/QeDbClassOrder.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbClassRows.h"
#include "database/entities/QeDbEntityWithGrDataPE.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbPlaceholderData.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeGrData.h"
#include "geometry/QeGeMatrix3d.h"
#include "kernel/QeRuntime.h"

namespace {

bool isFileFiler(const QeDbFiler* filer) { return filer->filerType() == QeDbFilerType::kFile; }

// ---------------------------------------------------------------------------
// Bits, most significant first in each byte, as the DWG bit stream keeps them.

bool bitAt(const std::vector<std::uint8_t>& bytes, std::uint64_t index) {
  // Index 10 lies in byte 1 and is shifted down by 5, so it tests the mask 0x20. The index must be
  // below bytes.size() * 8, which is why callers go through clampBits first.
  return ((bytes[index >> 3] >> (7 - (index & 7))) & 1) != 0;
}

// A raw 16-bit value (low byte first) at a bit position.
std::uint16_t rawShortAt(const std::vector<std::uint8_t>& bytes, std::uint64_t position) {
  // The position need not be on a byte boundary, so the value is put together bit by bit. The bits
  // 00000001 10000000 give 0x01 as low byte and 0x80 as high byte, which makes 0x8001.
  std::uint16_t value = 0;
  for (int byte = 0; byte < 2; ++byte) {
    std::uint16_t b = 0;
    for (int i = 0; i < 8; ++i) b = static_cast<std::uint16_t>((b << 1) | (bitAt(bytes, position + byte * 8 + i) ? 1 : 0));
    value = static_cast<std::uint16_t>(value | (b << (8 * byte)));
  }
  return value;
}

// Appends bits at the end of a vector it only refers to, so the vector must outlive it. The vector
// holds exactly the bytes needed for m_bits, and the unused low bits of the last byte are zero.
class BitWriter {
public:
  BitWriter(std::vector<std::uint8_t>& bytes, std::uint32_t bits) : m_bytes(bytes), m_bits(bits) {
    // Writing goes on in the middle of the last byte. With 11 bits the vector is cut or grown to 2
    // bytes and the second is masked with 0xE0. The mask is needed because bit() can set a bit but
    // not clear one left over from before.
    m_bytes.resize((std::uint64_t(m_bits) + 7) / 8);
    if (m_bits % 8) m_bytes.back() &= static_cast<std::uint8_t>(0xFF00 >> (m_bits % 8));
  }
  void bit(bool on) {
    // A new byte is opened only on a byte boundary. At 11 bits the next one lands on the mask 0x10
    // of byte 1.
    if (m_bits % 8 == 0) m_bytes.push_back(0);
    if (on) m_bytes.back() |= static_cast<std::uint8_t>(0x80 >> (m_bits % 8));
    ++m_bits;
  }
  void bits(const std::vector<std::uint8_t>& source, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) bit(bitAt(source, i));
  }
  void rawShort(std::uint16_t value) {
    // Mirror of rawShortAt: the low byte goes first, each byte from its highest bit down.
    for (int byte = 0; byte < 2; ++byte)
      for (int i = 7; i >= 0; --i) bit(((value >> (8 * byte + i)) & 1) != 0);
  }
  std::uint32_t count() const { return m_bits; }

private:
  std::vector<std::uint8_t>& m_bytes;
  std::uint32_t m_bits;
};

// Three bytes with a count of 40 give 24. The product is formed in 64 bits so that a large vector
// does not wrap it.
std::uint32_t clampBits(const std::vector<std::uint8_t>& bytes, std::uint32_t bits) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(bits, std::uint64_t(bytes.size()) * 8));
}

// The proxy references in the filer's form and back.
std::vector<std::pair<int, QeDbObjectId>> filerReferences(const std::vector<QeProxyReference>& references) {
  // The members change places here: a reference holds id then kind, the filer wants kind then id.
  std::vector<std::pair<int, QeDbObjectId>> out;
  out.reserve(references.size());
  // Ids of DXF groups outside 330-369 go as soft pointers: in order, so
  // that the data still finds them.
  for (const QeProxyReference& r : references)
    out.emplace_back(r.kind >= 0 && r.kind <= 3 ? r.kind : QeProxyRefKind::kSoftPointer, r.id);
  return out;
}

// Must name the same kinds as writeIdOfKind. A kind outside the four goes through the soft pointer
// call on both sides, so the ids after it stay in step.
QeDbObjectId readIdOfKind(QeDbDwgFiler* filer, int kind) {
  switch (kind) {
    case QeProxyRefKind::kHardPointer: return filer->rdHardPointerId();
    case QeProxyRefKind::kSoftOwner: return filer->rdSoftOwnershipId();
    case QeProxyRefKind::kHardOwner: return filer->rdHardOwnershipId();
    default: return filer->rdSoftPointerId();
  }
}

void writeIdOfKind(QeDbDwgFiler* filer, int kind, const QeDbObjectId& id) {
  switch (kind) {
    case QeProxyRefKind::kHardPointer: filer->wrHardPointerId(id); break;
    case QeProxyRefKind::kSoftOwner: filer->wrSoftOwnershipId(id); break;
    case QeProxyRefKind::kHardOwner: filer->wrHardOwnershipId(id); break;
    default: filer->wrSoftPointerId(id); break;
  }
}

// A count read from in-process data, bounded by what the filer has left.
std::int32_t boundedCount(QeDbDwgFiler* filer) {
  // A negative answer from bytesRemaining switches the upper bound off. The bound also fits
  // reference lists, as an entry takes at least its one kind byte. A count of 10 with 4 bytes left
  // throws before anything is allocated.
  const std::int32_t count = filer->rdInt32();
  const std::int64_t remaining = filer->bytesRemaining();
  if (count < 0 || (remaining >= 0 && count > remaining)) throw QeError(eQeEndOfFile);
  return count;
}

// The order is byte count, bit count, bytes, as writeBitBlock files them. A bit count that came in
// as -1 turns into a huge unsigned number and is clamped to what the bytes hold.
void readBitBlock(QeDbDwgFiler* filer, std::vector<std::uint8_t>& bytes, std::uint32_t& bits) {
  const std::int32_t byteCount = boundedCount(filer);
  const std::uint32_t bitCount = static_cast<std::uint32_t>(filer->rdInt32());
  bytes.assign(static_cast<std::size_t>(byteCount), 0);
  if (byteCount) filer->rdBytes(bytes.data(), static_cast<std::uint32_t>(byteCount));
  bits = clampBits(bytes, bitCount);
}

// The byte count comes from the vector and not from the bit count, so whole bytes behind the last
// counted bit travel along.
void writeBitBlock(QeDbDwgFiler* filer, const std::vector<std::uint8_t>& bytes, std::uint32_t bits) {
  filer->wrInt32(static_cast<std::int32_t>(bytes.size()));
  filer->wrInt32(static_cast<std::int32_t>(bits));
  if (!bytes.empty()) filer->wrBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// A data version keeps the format version in the low 16 bits and the maintenance version above
// them: 0x00030015 is version 21 with maintenance 3.
int versionOf(std::int32_t dataVersion) { return dataVersion & 0xFFFF; }

// Data of this version keeps its strings apart from the data bits (the
// 2007 format and the beta before it).
bool keepsStringsApart(std::int32_t dataVersion) { return versionOf(dataVersion) > QeDbVersion::kAC1018; }

QeRxClass* entityClass() { return QeDbEntity::desc(); }

// Gives 0 when the flag is set and the error code otherwise, so callers can test and pass on the
// result in one step.
int requireFlag(const QeProxyStuff* stuff, int flag) {
  return (stuff->proxyFlags() & flag) ? 0 : eQeNotAllowedForThisProxy;
}

// False also while the entity class itself has no descriptor, so the test can run before
// registration.
bool isEntityKind(const QeRxClass* cls) { return cls && entityClass() && cls->inheritsFrom(entityClass()); }

QeString classText(const QeRxClassPtr& cls, QeString (QeRxClass::*what)() const) {
  return cls.isNull() ? QeString() : (cls.get()->*what)();
}

// A proxy read from a file whose class is registered is queued in its
// loader and turned into that class after the last object: its identity
// cannot move while the loader holds it.
void queueRestoreAfterRead(QeDbObject* proxy, QeDbFiler* filer) {
  // With no controller, or one that does not defer, the proxy simply stays a proxy.
  QeDbFilerController* controller = filer->controller();
  if (!controller || !controller->isDeferringProxyRestore()) return;
  restoreProxyOriginal(proxy, controller);
}

}  // namespace

// ---------------------------------------------------------------------------
// String bits of R21-format data

bool qedbSplitProxyStrings(std::vector<std::uint8_t>& data, std::uint32_t& dataBits,
                           std::vector<std::uint8_t>& strings, std::uint32_t& stringBits) {
  // Works from the end backwards. The last bit tells whether strings exist, before it lies their
  // size, before that the string bits. With 100 bits, the last one set and a size of 40, the size
  // field starts at 83 and the strings at 43, so 43 data bits remain. When the result is false
  // none of the four arguments has been changed, and readDxf relies on that.
  const std::uint64_t s = clampBits(data, dataBits);
  if (s == 0) return false;
  // With the last bit clear there are no strings: only that one bit is cut off, and the call still
  // succeeds with an empty string block.
  std::uint64_t p = s - 1;
  std::uint64_t size = 0;
  if (bitAt(data, s - 1)) {
    if (s < 17) return false;
    p = s - 17;
    const std::uint16_t low = rawShortAt(data, p);
    size = low;
    // A set top bit says that a second short with the upper part lies in front of the first. A low
    // short of 0x8005 and a high one of 2 give 5 + 2 * 32768 = 65541 bits.
    if (low & 0x8000) {
      if (s < 33) return false;
      p = s - 33;
      size = std::uint64_t(low & 0x7FFF) + std::uint64_t(rawShortAt(data, p)) * 0x8000;
    }
  }
  // A size larger than the bits in front of it would make the start wrap below zero, so the data
  // is refused while still untouched.
  if (size > p) return false;
  const std::uint64_t start = p - size;
  // The strings may start inside a byte, so they are packed anew from bit 0. The data can be
  // shortened only after this loop has read them.
  std::vector<std::uint8_t> text;
  BitWriter writer(text, 0);
  for (std::uint64_t i = start; i < p; ++i) writer.bit(bitAt(data, i));
  strings = std::move(text);
  stringBits = static_cast<std::uint32_t>(size);
  dataBits = static_cast<std::uint32_t>(start);
  data.resize((start + 7) / 8);
  // Clears the string bits left in the shared last byte: for 43 data bits the sixth byte keeps its
  // top 3. When the start is 0 the vector is empty, and the remainder test keeps back() from being
  // called.
  if (start % 8) data.back() &= static_cast<std::uint8_t>(0xFF00 >> (start % 8));
  return true;
}

void qedbJoinProxyStrings(std::vector<std::uint8_t>& data, std::uint32_t& dataBits,
                          const std::vector<std::uint8_t>& strings, std::uint32_t stringBits) {
  // Inverse of qedbSplitProxyStrings, written in place behind the data bits: 43 data bits and 40
  // string bits become 43 + 40 + 16 + 1 = 100.
  BitWriter writer(data, clampBits(data, dataBits));
  const std::uint32_t n = clampBits(strings, stringBits);
  // Without strings a single zero bit is still added, because the split takes the last bit as its
  // flag and would otherwise eat one of the data.
  if (n == 0) {
    writer.bit(false);
  } else {
    writer.bits(strings, n);
    // The upper part goes first, since the split reads from the end and must meet the marked low
    // short before it knows of another. For 65541 bits the shorts are 2 and 0x8005.
    if (n >= 0x8000) {
      writer.rawShort(static_cast<std::uint16_t>(n >> 15));
      writer.rawShort(static_cast<std::uint16_t>((n & 0x7FFF) | 0x8000));
    } else {
      writer.rawShort(static_cast<std::uint16_t>(n));
    }
    writer.bit(true);
  }
  dataBits = writer.count();
}

// ---------------------------------------------------------------------------
// QeProxyClass

QeProxyClassPtr QeProxyClass::create(const QeString& name, const QeString& dxfName, const QeString& appName,
                                     int proxyFlags, bool isEntity, int dwgVersion, int maintVersion) {
  QeProxyClassPtr cls(static_cast<QeProxyClass*>(new QeRxObjectImpl<QeProxyClass>()), kQeAdoptRef);
  cls->m_name = name;
  cls->m_dxfName = dxfName;
  cls->m_appName = appName;
  cls->m_proxyFlags = proxyFlags;
  cls->m_isEntity = isEntity;
  cls->m_dwgVersion = dwgVersion;
  cls->m_maintVersion = maintVersion;
  return cls;
}

// Takes over the description of any class, not just another QeProxyClass. Null and foreign objects
// fail the cast and throw before a member is touched.
void QeProxyClass::assignFrom(const QeRxObject* source) {
  const QeRxClass* other = dynamic_cast<const QeRxClass*>(source);
  if (!other) throw QeError(eQeWrongObjectType);
  m_name = other->className();
  m_dxfName = other->dxfClassName();
  m_appName = other->applicationName();
  m_proxyFlags = other->proxyCapabilities();
  m_isEntity = isEntityKind(other);
  // One call fills both versions, the maintenance part through the pointer.
  m_dwgVersion = other->classVersion(&m_maintVersion);
}

// The entity flag alone picks the parent, so a proxy class has no deeper ancestry than the plain
// object or entity class.
QeRxClass* QeProxyClass::parentClass() const {
  return m_isEntity ? QeDbEntity::desc() : QeDbObject::desc();
}

// Classes are compared by address: two proxy classes of the same name do not inherit from each
// other. What is not this class is asked of the parent.
bool QeProxyClass::inheritsFrom(const QeRxClass* cls) const {
  if (!cls) return false;
  if (cls == this) return true;
  QeRxClass* parent = parentClass();
  return parent && parent->inheritsFrom(cls);
}

// A class that can be created by name wins over a proxy. Otherwise the proxy gets this class as
// its original before anything is read, which tells readDwg that the record has no proxy header
// and keeps readDwgFields from queueing a restore.
QeRxObjectPtr QeProxyClass::newInstance() const {
  QeRxObjectPtr made = CreateObjectByClassName(m_name);
  if (!made.isNull()) return made;
  if (m_isEntity) {
    QeDbProxyEntityPtr proxy = QeDbProxyEntity::createObject();
    proxy->proxyStuff()->originalClass = const_cast<QeProxyClass*>(this);
    return QeRxObjectPtr(proxy.get());
  }
  QeDbProxyObjectPtr proxy = QeDbProxyObject::createObject();
  proxy->proxyStuff()->originalClass = const_cast<QeProxyClass*>(this);
  return QeRxObjectPtr(proxy.get());
}

// ---------------------------------------------------------------------------
// QeProxyStuff: DWG

int QeProxyStuff::proxyClassId() const {
  // The type number a proxy header carries. It follows the ancestry of the original class and not
  // the kind of proxy that holds it, and a missing class counts as an object.
  return isEntityKind(originalClass.get()) ? kQeProxyEntityTypeId : kQeProxyObjectTypeId;
}

// Two layouts share this method. Filers other than file filers get the whole state field by field,
// in the order writeDwg uses. File filers get an optional header naming the class, then whatever
// is left of the record as bits and references.
void QeProxyStuff::readDwg(QeDbObject* owner, QeDbDwgFiler* filer) {
  const int filerType = filer->filerType();
  if (filerType != QeDbFilerType::kFile) {
    wrapperClass = filer->rdBool();
    dxfFormatData = filer->rdBool();
    // A wblock clone carries no class, as writeDwg leaves it out under the same test, so
    // originalClass keeps what it had.
    if (filerType != QeDbFilerType::kWblockClone) {
      // In-process copies carry the class object itself, pointer-sized.
      const auto raw = static_cast<std::uintptr_t>(filer->rdInt64());
      QeRxObject* object = reinterpret_cast<QeRxObject*>(raw);
      QeRxClass* cls = object ? dynamic_cast<QeRxClass*>(object) : nullptr;
      if (object && !cls) QeThrowNotThatKindOfClass(object->classDescriptor(), QeRxClass::desc());
      originalClass = cls;
    }
    dataVersion = filer->rdInt32();
    readBitBlock(filer, data, dataBits);
    readBitBlock(filer, stringData, stringDataBits);
    const std::int32_t count = boundedCount(filer);
    references.clear();
    for (std::int32_t i = 0; i < count; ++i) {
      const int kind = filer->rdInt8();
      references.push_back(QeProxyReference{readIdOfKind(filer, kind), kind});
    }
    return;
  }

  int maintenance = 0;
  const int version = filer->dwgVersion(&maintenance);
  // An original class set beforehand, as newInstance does, means the record was filed as that
  // class and the header must not be looked for.
  if (originalClass.isNull()) {
    // A proxy record of a file: its header names the class.
    int classNumber = 0;
    // The newer header puts the class number first and the type number only into DXF-format data,
    // while the older one starts with the type number. The string and the two extra numbers are
    // read just to move past them.
    if (version > QeDbVersion::kAC1014) {
      classNumber = filer->rdInt32() & 0xFFFF;
      if (version > QeDbVersion::kAC1015) filer->rdString();
      dataVersion = filer->rdInt32();
      dxfFormatData = filer->rdBool();
      if (dxfFormatData) {
        filer->rdInt32();
        filer->rdInt32();
      }
    } else {
      filer->rdInt32();
      classNumber = filer->rdInt32() & 0xFFFF;
      dxfFormatData = true;
      // The older header holds neither version nor format flag, so the data counts as DXF groups
      // in the version of the file.
      dataVersion = version | (maintenance << 16);
    }
    // The controller's class list is asked first. Without any class the record could not be filed
    // again, so the read fails.
    QeDbFilerController* controller = filer->controller();
    QeRxClass* cls = controller ? controller->fileClass(classNumber) : nullptr;
    if (!cls && classNumber == 83 && versionOf(dataVersion) == QeDbVersion::kAC1018) cls = qedbClassByName(QeString(u"AcDbColor"));
    if (!cls) throw QeError(eQeNoClassId);
    originalClass = cls;
  } else {
    // A record filed as its own class has its data in the native form and version of the file.
    dataVersion = version | (maintenance << 16);
    dxfFormatData = false;
  }

  // The rest of the object: data bits (from R21 with the string bits and
  // their trailer appended), then the references of the handle data.
  std::vector<std::pair<int, QeDbObjectId>> kept;
  dataBits = filer->rdRemainingData(data, kept);
  dataBits = clampBits(data, dataBits);
  stringData.clear();
  stringDataBits = 0;
  // Files newer than kAC1018 have the strings behind the data in any case. Files after kAC1014 up
  // to kAC1018 have them so only for native data of a newer version, for instance kAC1021 data
  // saved down to kAC1018. Up to kAC1014 nothing is split.
  const bool joined = version > QeDbVersion::kAC1018 || (version > QeDbVersion::kAC1014 && !dxfFormatData && keepsStringsApart(dataVersion));
  // Joined data must end in a trailer, even if a single zero bit, so a failed split means the
  // record is damaged.
  if (joined && !qedbSplitProxyStrings(data, dataBits, stringData, stringDataBits))
    throw QeError(eQeDwgFileNeedsRecovery);
  references.clear();
  references.reserve(kept.size());
  for (const auto& [code, id] : kept) {
    // Codes outside the four kinds become soft pointers but keep their place, because the data
    // finds its references by order.
    const int kind = code >= 0 && code <= 3 ? code : QeProxyRefKind::kSoftPointer;
    references.push_back(QeProxyReference{id, kind});
    // Owners were reported by the filer; hard pointers are reported here.
    if (kind == QeProxyRefKind::kHardPointer && !id.isNull()) filer->addReference(id, kind);
  }
  (void)owner;
}

// The field order here is the one readDwg expects, for both layouts. writeAsOriginal is cleared on
// each way of returning, so that it serves one write and has to be decided again for the next.
void QeProxyStuff::writeDwg(const QeDbObject* owner, QeDbDwgFiler* filer) {
  const int filerType = filer->filerType();
  if (filerType != QeDbFilerType::kFile) {
    filer->wrBool(wrapperClass);
    filer->wrBool(dxfFormatData);
    if (filerType != QeDbFilerType::kWblockClone)
      filer->wrInt64(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(originalClass.get())));
    filer->wrInt32(dataVersion);
    writeBitBlock(filer, data, dataBits);
    writeBitBlock(filer, stringData, stringDataBits);
    filer->wrInt32(static_cast<std::int32_t>(references.size()));
    for (const QeProxyReference& r : references) {
      filer->wrInt8(static_cast<std::int8_t>(r.kind));
      writeIdOfKind(filer, r.kind, r.id);
    }
    writeAsOriginal = false;
    return;
  }

  const int version = filer->dwgVersion();
  // A record filed as its original class gets no header, and is later read back with that class
  // already known.
  if (!writeAsOriginal) {
    int classNumber = 0;
    if (QeDbFilerController* controller = filer->controller()) {
      // A class the controller cannot number is filed as 0, so that the save goes on.
      try {
        classNumber = controller->classNumber(originalClass.get());
      } catch (const QeError&) {
        classNumber = 0;
      }
    }
    // The type number leads in old files. In newer ones it follows the format flag and appears
    // only with DXF-format data.
    if (version <= QeDbVersion::kAC1014) {
      filer->wrInt32(proxyClassId());
      filer->wrInt32(classNumber);
    } else {
      filer->wrInt32(classNumber);
      if (version > QeDbVersion::kAC1015) filer->wrString(QeString(u"cn:") + classText(originalClass, &QeRxClass::className));
      filer->wrInt32(dataVersion);
      filer->wrBool(dxfFormatData);
      if (dxfFormatData) {
        filer->wrInt32(proxyClassId());
        filer->wrInt32(classNumber);
      }
    }
  }
  // True for two mismatches: strings kept apart but a file up to kAC1018 that wants them inline,
  // or no separate strings and a newer file that wants them apart. The service writes the groups
  // itself, so the call after it passes zero bits and files just the references.
  if (dxfFormatData && stringData.empty() == (version > QeDbVersion::kAC1018)) {
    // DXF groups whose strings lie elsewhere than the file wants them are
    // written again, item by item, in the file's own placement.
    qedbProxyDwgService()->writeGroupsAsDwg(this, filer);
    filer->wrRemainingData(std::vector<std::uint8_t>(), 0, filerReferences(references));
    writeAsOriginal = false;
    return;
  }
  // Data of the 2007 format carries its strings joined behind the data in
  // older files; the filer of a newer file splits them off again.
  std::vector<std::uint8_t> bits = data;
  // The joining is done on a copy, so the stored data stays split for the next save. A file newer
  // than kAC1018 gets the trailer even without strings, since readDwg insists on one there.
  std::uint32_t count = clampBits(data, dataBits);
  if (version > QeDbVersion::kAC1018 || (!dxfFormatData && keepsStringsApart(dataVersion)))
    qedbJoinProxyStrings(bits, count, stringData, stringDataBits);
  filer->wrRemainingData(bits, count, filerReferences(references));
  writeAsOriginal = false;
  (void)owner;
}

// Needs a file filer, a known class, and data in the filer's own format: DXF groups for a DXF
// file, native bits for a DWG file. saveAsClass, writeDwg and writeDxf all act on the answer.
void QeProxyStuff::checkWriteAsOriginal(QeDbFiler* filer) {
  writeAsOriginal = false;
  if (!filer || !isFileFiler(filer) || originalClass.isNull()) return;
  const bool dxf = dynamic_cast<QeDbDxfFiler*>(filer) != nullptr;
  if (dxf != dxfFormatData) return;
  const int target = filer->dwgVersion();
  const int stored = versionOf(dataVersion);
  // Equal versions pass. Older data passes only up to target 21: stored 19 for target 21 is kept
  // as original, stored 21 for target 23 is not, and neither is data newer than its target.
  writeAsOriginal = stored == target || (stored < target && target <= 21);
}

// ---------------------------------------------------------------------------
// QeProxyStuff: DXF

int QeProxyStuff::readDxf(QeDbObject* owner, QeDbDxfFiler* filer, bool entity) {
  // Goes through the groups by code. The vectors are emptied first, because the chunks below are
  // appended to them.
  data.clear();
  stringData.clear();
  references.clear();
  dataBits = stringDataBits = 0;
  std::vector<std::uint8_t> graphics;
  // The same chunk codes serve graphics, data and strings. What tells them apart is the last count
  // group read, which this pointer remembers.
  std::vector<std::uint8_t>* target = nullptr;
  bool haveGraphics = false;
  QeDbDatabase* db = filer->database();
  while (!filer->atSubclassDataEnd()) {
    const int code = filer->nextItem();
    switch (code) {
      case 1: {
        QeString name;
        filer->rdString(name);
        // The classes of the drawing go before those registered in the program.
        QeRxClass* cls = db ? db->classDictionaryLookup(name) : nullptr;
        if (!cls) cls = qedbClassByName(name);
        if (!cls) return eQeNoClassId;
        originalClass = cls;
        break;
      }
      case 70: dxfFormatData = filer->rdInt16() != 0; break;
      case 90: filer->rdInt32(); break;
      case 91: {
        const int number = filer->rdInt32();
        QeDbFilerController* controller = filer->controller();
        QeRxClass* cls = controller ? controller->fileClass(number) : nullptr;
        if (!cls) {
          // A recover notes the number it could not place.
          if (QeAuditInfo* audit = filer->auditInfo()) {
            audit->printErrorForObject(owner, qedbFormatMessage(db, 527, u"Proxy Class Id", number),
                                       qedbFormatMessage(db, 497), qedbFormatMessage(db, 727));
            audit->addErrorsFound(1);
            audit->addErrorsFixed(1);
          }
          // The object fails to load in either case. With an audit running, the loss has been
          // reported and counted as fixed.
          return eQeNoClassId;
        }
        originalClass = cls;
        break;
      }
      case 92:
      case 160:
        // The size announced is not trusted: the chunks that follow count.
        if (code == 92) filer->rdInt32(); else filer->rdInt64();
        // A second graphics group replaces the first, whereas data and string chunks go on adding
        // up.
        graphics.clear();
        haveGraphics = true;
        target = &graphics;
        break;
      case 93: dataBits = static_cast<std::uint32_t>(filer->rdInt32()); target = &data; break;
      case 161: dataBits = static_cast<std::uint32_t>(filer->rdInt64()); target = &data; break;
      case 95: dataVersion = filer->rdInt32(); break;
      case 96: stringDataBits = static_cast<std::uint32_t>(filer->rdInt32()); target = &stringData; break;
      case 162: stringDataBits = static_cast<std::uint32_t>(filer->rdInt64()); target = &stringData; break;
      case 310:
      case 311: {
        const QeBinaryData chunk = filer->rdBinaryChunk();
        // Chunks that come before any count group have no target and are dropped.
        if (target && chunk.size()) target->insert(target->end(), chunk.data(), chunk.data() + chunk.size());
        break;
      }
      case 330:
      case 340:
      case 350:
      // The group code gives the kind: 340 is (340 - 330) / 10 = 1 and 360 is 3. writeDxf turns it
      // round with 330 + 10 * kind.
      case 360: references.push_back(QeProxyReference{filer->rdObjectId(), (code - 330) / 10}); break;
      default: break;
    }
  }
  // Bit counts are bounded by the bytes received.
  if (std::uint64_t(dataBits) > std::uint64_t(data.size()) * 8 ||
      std::uint64_t(stringDataBits) > std::uint64_t(stringData.size()) * 8)
    return eQeBadDxfSequence;
  // Chunks may bring more bytes than the count covers, and the surplus is cut: 100 bits keep 13
  // bytes.
  data.resize((std::uint64_t(dataBits) + 7) / 8);
  stringData.resize((std::uint64_t(stringDataBits) + 7) / 8);
  // Graphics are replaced only if a graphics group was present, so an entity without one keeps
  // what it has.
  if (entity && haveGraphics) {
    if (QeDbEntityImpl* impl = entityImpl()) {
      std::uint8_t* out = impl->resizeGraphicsData(graphics.size());
      if (out && !graphics.empty()) std::copy(graphics.begin(), graphics.end(), out);
    }
  }
  // Data in DXF form follows as the class's own subclass sections. The next item is looked at and
  // pushed back, so that the capture starts on the 100 marker itself.
  if (dxfFormatData) {
    const int next = filer->atEOF() ? 0 : filer->nextItem();
    filer->pushBackItem();
    if (next == 100) return captureDxfData(filer);
    return 0;
  }
  const int fileVersion = filer->dwgVersion();
  // Older files have no string groups, so newer native data still has its strings joined to it.
  // The result of the split may be ignored: on failure the data simply stays as it was read.
  if (!wrapperClass && keepsStringsApart(dataVersion) && fileVersion > QeDbVersion::kAC1014 && fileVersion <= QeDbVersion::kAC1018 && stringData.empty())
    qedbSplitProxyStrings(data, dataBits, stringData, stringDataBits);
  (void)owner;
  return 0;
}

// Keeps the remaining groups as they come, in the version of this file, overriding a data version
// read before. readDxfFields also calls it for an object with no proxy section, and then the class
// must already be known.
int QeProxyStuff::captureDxfData(QeDbDxfFiler* filer) {
  int maintenance = 0;
  const int version = filer->dwgVersion(&maintenance);
  dxfFormatData = true;
  dataVersion = version | (maintenance << 16);
  qedbProxyDwgService()->captureGroups(filer, this);
  return 0;
}

void QeProxyStuff::writeDxf(const QeDbObject* owner, QeDbDxfFiler* filer, bool entity) {
  const int version = filer->dwgVersion();
  // An object going out as its original class needs neither proxy marker nor class and size
  // groups, just its stored groups.
  if (writeAsOriginal && dxfFormatData) {
    qedbProxyDwgService()->writeStoredGroups(this, filer);
    writeAsOriginal = false;
    return;
  }
  if (version < QeDbVersion::kAC1014)
    filer->wrSubclassMarker(QeString(entity ? u"AcDbZombieEntity" : u"AcDbZombieObject"));
  else
    filer->wrSubclassMarker(QeString(entity ? u"AcDbProxyEntity" : u"AcDbProxyObject"));
  filer->wrInt32(90, entity ? kQeProxyEntityTypeId : kQeProxyObjectTypeId);
  // A class without a number keeps -1, falls below the limit of 500 and is named by group 1
  // instead of 91. readDxf takes either.
  int classNumber = -1;
  if (QeDbFilerController* controller = filer->controller()) {
    try {
      classNumber = controller->classNumber(originalClass.get());
    } catch (const QeError&) {
      classNumber = -1;
    }
  }
  if (classNumber >= 500)
    filer->wrInt32(91, classNumber);
  else
    filer->wrString(1, classText(originalClass, &QeRxClass::className));
  if (version > QeDbVersion::kAC1014) {
    filer->wrInt32(95, dataVersion);
    filer->wrInt16(70, dxfFormatData ? 1 : 0);
  }
  // Sizes go into the 64-bit groups 160, 161 and 162 for files newer than kAC1021, and into 92, 93
  // and 96 before that.
  const bool wide = version > QeDbVersion::kAC1021;
  if (entity) {
    static const std::uint8_t kEmptyGraphics[8] = {8, 0, 0, 0, 0, 0, 0, 0};
    std::size_t size = 0;
    const QeDbEntityImpl* impl = const_cast<QeProxyStuff*>(this)->entityImpl();
    const std::uint8_t* bytes = impl ? impl->graphicsBytes(&size) : nullptr;
    // An entity without graphics still files this 8-byte block. Readers count up to 8 bytes as no
    // graphics, as QeDbProxyEntity::readDwgFields does.
    if (!bytes || size == 0) {
      bytes = kEmptyGraphics;
      size = sizeof(kEmptyGraphics);
    }
    if (wide)
      filer->wrInt64(160, static_cast<std::int64_t>(size));
    else
      filer->wrInt32(92, static_cast<std::int32_t>(size));
    filer->wrBinaryChunk(310, bytes, size);
  }
  if (!dxfFormatData) {
    // From kAC1021 on the strings get groups of their own and the data is written without them.
    // For an older file, data that keeps its strings apart is joined with them, on a copy so that
    // the stored bits stay split.
    std::vector<std::uint8_t> bits = data;
    std::uint32_t count = clampBits(data, dataBits);
    if (version >= QeDbVersion::kAC1021) {
      if (stringDataBits) {
        if (wide)
          filer->wrInt64(162, stringDataBits);
        else
          filer->wrInt32(96, static_cast<std::int32_t>(stringDataBits));
        filer->wrBinaryChunk(311, stringData.data(), stringData.size());
      }
    } else if (keepsStringsApart(dataVersion)) {
      qedbJoinProxyStrings(bits, count, stringData, stringDataBits);
      bits.resize((std::uint64_t(count) + 7) / 8);
    }
    if (wide)
      filer->wrInt64(161, count);
    else
      filer->wrInt32(93, static_cast<std::int32_t>(count));
    if (count) filer->wrBinaryChunk(310, bits.data(), bits.size());
    // The references go out in their stored order, which the data depends on, and group 94 closes
    // a list that is not empty.
    for (const QeProxyReference& r : references) filer->wrObjectId(330 + 10 * r.kind, r.id);
    if (!references.empty()) filer->wrInt32(94, 0);
  } else {
    qedbProxyDwgService()->writeStoredGroups(this, filer);
  }
  writeAsOriginal = false;
  (void)owner;
}

// ---------------------------------------------------------------------------
// Implementations

QeDbProxyObjectImpl::QeDbProxyObjectImpl() { setFlags(QeDbObjectFlags::kProxy); }

// Goes together with the header writeDwg leaves out: both depend on writeAsOriginal, so the flag
// must not change between this answer and the write.
QeRxClass* QeDbProxyObjectImpl::saveAsClass(QeRxClass* cls) {
  return writeAsOriginal && !originalClass.isNull() ? originalClass.get() : cls;
}

QeDbProxyEntityImpl::QeDbProxyEntityImpl() { setFlags(QeDbObjectFlags::kProxy); }

QeRxClass* QeDbProxyEntityImpl::saveAsClass(QeRxClass* cls) {
  return writeAsOriginal && !originalClass.isNull() ? originalClass.get() : cls;
}

// Goes from the object's implementation across to the state both proxy implementations share, so
// callers need not know which of the two they hold. Null for no object and for one that is not a
// proxy.
QeProxyStuff* qedbProxyStuff(const QeDbObject* object) {
  if (!object || !object->isProxy()) return nullptr;
  return dynamic_cast<QeProxyStuff*>(object->impl());
}

// ---------------------------------------------------------------------------
// QeDbProxyObject

namespace {
// The class macros below want a plain function returning the general pointer, so the typed
// creation is wrapped.
QeRxObjectPtr makeProxyObject() { return QeRxObjectPtr(QeDbProxyObject::createObject().get()); }
QeRxObjectPtr makeProxyEntity() { return QeRxObjectPtr(QeDbProxyEntity::createObject().get()); }
}  // namespace

QEDB_DEFINE_MEMBERS(QeDbProxyObject, QeDbObject, u"AcDbProxyObject", makeProxyObject)
QEDB_DEFINE_MEMBERS(QeDbProxyEntity, QeDbEntity, u"AcDbProxyEntity", makeProxyEntity)

QeDbProxyObject::QeDbProxyObject(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbProxyObject::~QeDbProxyObject() = default;

QeSmartPtr<QeDbProxyObject> QeDbProxyObject::createObject() {
  return QeObjectWithImpl<QeDbProxyObject, QeDbProxyObjectImpl>::createInstance();
}

// The cast rests on createObject, which pairs this class with QeDbProxyObjectImpl. Another
// implementation passed to the constructor would break it.
QeProxyStuff* QeDbProxyObject::proxyStuff() const { return static_cast<QeDbProxyObjectImpl*>(impl()); }

int QeDbProxyObject::proxyFlags() const {
  checkOpenForRead();
  return proxyStuff()->proxyFlags();
}

QeString QeDbProxyObject::originalClassName() const {
  checkOpenForRead();
  return classText(proxyStuff()->originalClass, &QeRxClass::className);
}

QeString QeDbProxyObject::originalDxfName() const {
  checkOpenForRead();
  return classText(proxyStuff()->originalClass, &QeRxClass::dxfClassName);
}

QeString QeDbProxyObject::applicationDescription() const {
  checkOpenForRead();
  return classText(proxyStuff()->originalClass, &QeRxClass::applicationName);
}

std::vector<QeProxyReference> QeDbProxyObject::getReferences() const {
  checkOpenForRead();
  return proxyStuff()->references;
}

int QeDbProxyObject::onErase(bool erasing) {
  // Only erasing needs permission; bringing an object back is always allowed.
  return erasing ? requireFlag(proxyStuff(), QeProxyFlags::kErase) : 0;
}

void QeDbProxyObject::readDwgFields(QeDbDwgFiler* filer) {
  QeDbObject::readDwgFields(filer);
  // Must be asked before readDwg, which fills in the class. Only a proxy that learned its class
  // from its own header is queued, while one made by newInstance already stands for a class that
  // could not be created.
  const bool named = !proxyStuff()->originalClass.isNull();
  proxyStuff()->readDwg(this, filer);
  if (!named && isFileFiler(filer)) queueRestoreAfterRead(this, filer);
}

void QeDbProxyObject::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbObject::writeDwgFields(filer);
  proxyStuff()->writeDwg(this, filer);
}

int QeDbProxyObject::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  QeProxyStuff* stuff = proxyStuff();
  int rc = 0;
  // Both marker names that writeDxf uses are accepted. With neither, the groups belong to the
  // original class itself and are captured as they are.
  if (filer->atSubclassData(QeString(u"AcDbProxyObject")) || filer->atSubclassData(QeString(u"AcDbZombieObject")))
    rc = stuff->readDxf(this, filer, false);
  else
    rc = stuff->captureDxfData(filer);
  if (rc) return rc;
  // Reached when no group named a class and none was set beforehand: without it the data could not
  // be filed again.
  if (stuff->originalClass.isNull()) return eQeNoClassId;
  if (isFileFiler(filer)) queueRestoreAfterRead(this, filer);
  return 0;
}

void QeDbProxyObject::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbObject::writeDxfFields(filer);
  proxyStuff()->writeDxf(this, filer, false);
}

int QeDbProxyObject::mergeStyle() const {
  checkOpenForRead();
  const int flags = proxyStuff()->proxyFlags();
  // Line weight is tested first, so a proxy with both flags answers 2.
  if (flags & QeProxyFlags::kLineWeight) return 2;
  if (flags & QeProxyFlags::kPlotStyle) return 4;
  return 1;
}

namespace {
// Wblock cloning without the clone flag: only where the copy goes into
// the same kind of drawing (bind, insert, move, append, ...).
bool wblockAllowed(const QeProxyStuff* stuff, const QeDbIdMapping& idMap) {
  if (stuff->proxyFlags() & QeProxyFlags::kClone) return true;
  const int context = idMap.deepCloneContext();
  return context == 3 || context == 4 || context == 6 || context == 9 || context == 10;
}
}  // namespace

QeDbObjectPtr QeDbProxyObject::deepCloneImpl(QeDbIdMapping& idMap, bool flag) const {
  // An object refuses loudly, while QeDbProxyEntity::deepCloneImpl returns null so that the rest
  // of a selection can still be copied.
  if (requireFlag(proxyStuff(), QeProxyFlags::kClone)) throw QeError(eQeNotAllowedForThisProxy);
  return QeDbObject::deepCloneImpl(idMap, flag);
}

QeDbObjectPtr QeDbProxyObject::wblockCloneImpl(QeDbIdMapping& idMap, bool flag) const {
  if (!wblockAllowed(proxyStuff(), idMap)) throw QeError(eQeNotAllowedForThisProxy);
  return QeDbObject::wblockCloneImpl(idMap, flag);
}

// ---------------------------------------------------------------------------
// QeDbProxyEntity

QeDbProxyEntity::QeDbProxyEntity(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbProxyEntity::~QeDbProxyEntity() = default;

QeSmartPtr<QeDbProxyEntity> QeDbProxyEntity::createObject() {
  return QeObjectWithImpl<QeDbProxyEntity, QeDbProxyEntityImpl>::createInstance();
}

QeProxyStuff* QeDbProxyEntity::proxyStuff() const { return static_cast<QeDbProxyEntityImpl*>(impl()); }

int QeDbProxyEntity::graphicsMetafileType() const {
  return static_cast<QeDbProxyEntityImpl*>(impl())->graphicsMetafileType;
}

int QeDbProxyEntity::proxyFlags() const {
  checkOpenForRead();
  return proxyStuff()->proxyFlags();
}

QeString QeDbProxyEntity::originalClassName() const {
  checkOpenForRead();
  return classText(proxyStuff()->originalClass, &QeRxClass::className);
}

QeString QeDbProxyEntity::originalDxfName() const {
  checkOpenForRead();
  return classText(proxyStuff()->originalClass, &QeRxClass::dxfClassName);
}

QeString QeDbProxyEntity::applicationDescription() const {
  checkOpenForRead();
  return classText(proxyStuff()->originalClass, &QeRxClass::applicationName);
}

std::vector<QeProxyReference> QeDbProxyEntity::getReferences() const {
  checkOpenForRead();
  return proxyStuff()->references;
}

int QeDbProxyEntity::onErase(bool erasing) {
  return erasing ? requireFlag(proxyStuff(), QeProxyFlags::kErase) : 0;
}

void QeDbProxyEntity::readDwgFields(QeDbDwgFiler* filer) {
  QeDbEntity::readDwgFields(filer);
  const bool named = !proxyStuff()->originalClass.isNull();
  proxyStuff()->readDwg(this, filer);
  // In-process copies end here: they need no restore and do not work out the graphics type anew.
  if (!isFileFiler(filer)) return;
  if (!named) queueRestoreAfterRead(this, filer);
  auto* entity = static_cast<QeDbProxyEntityImpl*>(impl());
  std::size_t size = 0;
  entity->graphicsBytes(&size);
  QeDbDatabase* db = database();
  // Up to 8 bytes count as no graphics and give 0. With more, the result is 1 if the drawing's
  // PROXYGRAPHICS is 0 and 2 otherwise, which includes an entity without a database.
  if (size <= 8)
    entity->graphicsMetafileType = 0;
  else
    entity->graphicsMetafileType = db && db->getPROXYGRAPHICS() == 0 ? 1 : 2;
}

void QeDbProxyEntity::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbEntity::writeDwgFields(filer);
  proxyStuff()->writeDwg(this, filer);
}

int QeDbProxyEntity::readDxfFields(QeDbDxfFiler* filer) {
  const int common = QeDbEntity::readDxfFields(filer);
  QeProxyStuff* stuff = proxyStuff();
  int rc = common;
  if (!common) {
    if (filer->atSubclassData(QeString(u"AcDbProxyEntity")) || filer->atSubclassData(QeString(u"AcDbZombieEntity")))
      rc = stuff->readDxf(this, filer, true);
    else
      rc = stuff->captureDxfData(filer);
  }
  // Tested before the result of the read, so a missing class is what the caller hears of even if
  // the common fields failed too.
  if (stuff->originalClass.isNull()) return eQeNoClassId;
  if (!rc && isFileFiler(filer)) queueRestoreAfterRead(this, filer);
  return rc;
}

void QeDbProxyEntity::writeDxfFields(QeDbDxfFiler* filer) const {
  // Files up to kAC1009 get nothing at all from here, not even the common entity fields.
  if (filer->dwgVersion() <= QeDbVersion::kAC1009) return;
  QeDbEntity::writeDxfFields(filer);
  proxyStuff()->writeDxf(this, filer, true);
}

QeDbObjectPtr QeDbProxyEntity::deepCloneImpl(QeDbIdMapping& idMap, bool flag) const {
  // Entities that may not be cloned are left out silently.
  if (requireFlag(proxyStuff(), QeProxyFlags::kClone)) return QeDbObjectPtr();
  return QeDbEntity::deepCloneImpl(idMap, flag);
}

QeDbObjectPtr QeDbProxyEntity::wblockCloneImpl(QeDbIdMapping& idMap, bool flag) const {
  if (!wblockAllowed(proxyStuff(), idMap)) throw QeError(eQeNotAllowedForThisProxy);
  return QeDbEntity::wblockCloneImpl(idMap, flag);
}

// Expands to two statements that both return, so it must be the whole body of a method returning
// int. A missing permission returns its error before the base class changes anything.
#define QE_PROXY_GUARDED(flag, call) \
  if (int rc = requireFlag(proxyStuff(), flag)) return rc; \
  return call

int QeDbProxyEntity::setColor(const QeCmColor& color, bool subentities) {
  QE_PROXY_GUARDED(QeProxyFlags::kColor, QeDbEntity::setColor(color, subentities));
}
int QeDbProxyEntity::setColorIndex(std::uint16_t index, bool subentities) {
  QE_PROXY_GUARDED(QeProxyFlags::kColor, QeDbEntity::setColorIndex(index, subentities));
}
int QeDbProxyEntity::setColorId(const QeDbObjectId& id, bool subentities) {
  QE_PROXY_GUARDED(QeProxyFlags::kColor, QeDbEntity::setColorId(id, subentities));
}
int QeDbProxyEntity::setPlotStyleName(std::uint8_t type, const QeDbObjectId& id, bool subentities) {
  QE_PROXY_GUARDED(QeProxyFlags::kPlotStyle, QeDbEntity::setPlotStyleName(type, id, subentities));
}
int QeDbProxyEntity::setPlotStyleNameByName(const QeString& name, bool subentities) {
  QE_PROXY_GUARDED(QeProxyFlags::kPlotStyle, QeDbEntity::setPlotStyleNameByName(name, subentities));
}
int QeDbProxyEntity::setLayer(const QeDbObjectId& id, bool subentities, bool allowHidden) {
  QE_PROXY_GUARDED(QeProxyFlags::kLayer, QeDbEntity::setLayer(id, subentities, allowHidden));
}
int QeDbProxyEntity::setLayerByName(const QeString& name, bool subentities, bool allowHidden) {
  QE_PROXY_GUARDED(QeProxyFlags::kLayer, QeDbEntity::setLayerByName(name, subentities, allowHidden));
}
int QeDbProxyEntity::setLinetype(const QeDbObjectId& id, bool subentities) {
  QE_PROXY_GUARDED(QeProxyFlags::kLinetype, QeDbEntity::setLinetype(id, subentities));
}
int QeDbProxyEntity::setLinetypeByName(const QeString& name, bool subentities) {
  QE_PROXY_GUARDED(QeProxyFlags::kLinetype, QeDbEntity::setLinetypeByName(name, subentities));
}
int QeDbProxyEntity::setMaterial(const QeDbObjectId& id, bool subentities) {
  QE_PROXY_GUARDED(QeProxyFlags::kMaterial, QeDbEntity::setMaterial(id, subentities));
}
int QeDbProxyEntity::setMaterialByName(const QeString& name, bool subentities) {
  QE_PROXY_GUARDED(QeProxyFlags::kMaterial, QeDbEntity::setMaterialByName(name, subentities));
}
int QeDbProxyEntity::setLinetypeScale(double scale, bool subentities) {
  QE_PROXY_GUARDED(QeProxyFlags::kLinetypeScale, QeDbEntity::setLinetypeScale(scale, subentities));
}
int QeDbProxyEntity::setLineWeight(std::int16_t lineWeight, bool subentities) {
  QE_PROXY_GUARDED(QeProxyFlags::kLineWeight, QeDbEntity::setLineWeight(lineWeight, subentities));
}
#undef QE_PROXY_GUARDED

void QeDbProxyEntity::setVisibilityImpl(int visibility, bool subentities) {
  // There is no return value to carry the error, so it is thrown.
  if (int rc = requireFlag(proxyStuff(), QeProxyFlags::kVisibility)) throw QeError(rc);
  QeDbEntity::setVisibilityImpl(visibility, subentities);
}

// Permission, matrix, open state and database are checked before the first change, so a refused
// transform leaves graphics and gathered matrix as they were.
int QeDbProxyEntity::transformByImpl(const QeGeMatrix3d& matrix) {
  if (int rc = requireFlag(proxyStuff(), QeProxyFlags::kTransform)) return rc;
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  checkOpenForWrite();
  QeDbDatabase* db = database();
  if (!db) return eQeObjectNotInDatabase;

  // The graphics are recorded again through the matrix; the data of the
  // unknown class cannot be, so the matrix is remembered for it.
  auto* entity = static_cast<QeDbProxyEntityImpl*>(impl());
  std::size_t size = 0;
  const std::uint8_t* bytes = entity->graphicsBytes(&size);
  if (bytes && size > 8) {
    // The graphics are replayed into a recorder that applies the matrix. Its kind follows the
    // version the drawing was loaded from, and the same version is given to the replay so that
    // both read the bytes alike.
    const int version = db->loadedFileVersion();
    QeGrDataSaverR14 old(version);
    QeGrDataTransformer current(version);
    QeGrDataTransformer& saver = version <= QeDbVersion::kAC1014 ? static_cast<QeGrDataTransformer&>(old) : current;
    saver.setMatrix(matrix);
    saver.attach(db, version);
    const std::vector<std::uint8_t> stored(bytes, bytes + size);
    qeGrDataDraw(stored.data(), stored.size(), &saver, version);
    const QeBinaryData blob = saver.blob();
    std::uint8_t* out = entity->resizeGraphicsData(blob.size());
    if (out && blob.size()) std::copy(blob.data(), blob.data() + blob.size(), out);
  }
  // An entity without an id cannot own an extension dictionary here, so its matrix is not
  // gathered.
  if (hasId()) {
    createExtensionDictionary();
    QeDbObjectPtr dictionaryObject = extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    auto* dictionary = dynamic_cast<QeDbDictionary*>(dictionaryObject.get());
    if (dictionary) {
      QeDbObjectPtr entry;
      const QeDbObjectId entryId = dictionary->getIdAt(QeString(u"ACAD_PROXY_DATA"));
      if (!entryId.isNull()) entryId.openObject(entry, QeDb::kForWrite);
      if (auto* data = dynamic_cast<QeDbProxyEntityData*>(entry.get())) {
        // The new matrix stands on the left, so it acts after the earlier ones. A move by 5 and
        // then a scale by 2 take x = 1 to 12; the other order would give 7.
        data->setMatrix(matrix * data->matrix());
      } else {
        // A missing entry, or one of another type, is replaced by a new record that starts with
        // this matrix alone.
        QeSmartPtr<QeDbProxyEntityData> fresh = QeDbProxyEntityData::createObject();
        fresh->setMatrix(matrix);
        dictionary->putByName(QeString(u"ACAD_PROXY_DATA"), fresh.get());
      }
    }
  }
  transformXData(matrix);
  return 0;
}

// ---------------------------------------------------------------------------
// QeDbProxyEntityData

namespace {
QeRxObjectPtr makeProxyEntityData() { return QeRxObjectPtr(QeDbProxyEntityData::createObject().get()); }
// The 16 entries take the codes 41 to 56, row by row. In DXF the codes from 50 on are angle
// groups, so the last seven entries must pass through the angle calls.
constexpr int kFirstMatrixGroup = 41;
constexpr int kFirstAngleGroup = 50;
}  // namespace

QEDB_DEFINE_MEMBERS(QeDbProxyEntityData, QeDbObject, u"AcDbProxyEntityData", makeProxyEntityData)

QeDbProxyEntityData::QeDbProxyEntityData(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbProxyEntityData::~QeDbProxyEntityData() = default;

QeSmartPtr<QeDbProxyEntityData> QeDbProxyEntityData::createObject() {
  return QeObjectWithImpl<QeDbProxyEntityData, QeDbProxyEntityDataImpl>::createInstance();
}

QeGeMatrix3d QeDbProxyEntityData::matrix() const {
  checkOpenForRead();
  return static_cast<QeDbProxyEntityDataImpl*>(impl())->matrix;
}

void QeDbProxyEntityData::setMatrix(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  static_cast<QeDbProxyEntityDataImpl*>(impl())->matrix = matrix;
}

void QeDbProxyEntityData::readDwgFields(QeDbDwgFiler* filer) {
  QeDbObject::readDwgFields(filer);
  QeGeMatrix3d& m = static_cast<QeDbProxyEntityDataImpl*>(impl())->matrix;
  // Sixteen doubles, row by row, in the same order writeDwgFields uses.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.entry[r][c] = filer->rdDouble();
}

void QeDbProxyEntityData::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbObject::writeDwgFields(filer);
  const QeGeMatrix3d& m = static_cast<QeDbProxyEntityDataImpl*>(impl())->matrix;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) filer->wrDouble(m.entry[r][c]);
}

int QeDbProxyEntityData::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  // Without its section the record is accepted and the matrix stays as it was.
  if (!filer->atSubclassData(QeString(u"AcDbProxyEntityData"))) return 0;
  QeGeMatrix3d& m = static_cast<QeDbProxyEntityDataImpl*>(impl())->matrix;
  while (!filer->atSubclassDataEnd()) {
    const int code = filer->nextItem();
    // Other codes in the section are passed over, and entries that do not appear keep their value.
    if (code < kFirstMatrixGroup || code >= kFirstMatrixGroup + 16) continue;
    // Code 47 is index 6, row 1 column 2, read as a double. Code 52 is index 11, row 2 column 3,
    // read as an angle.
    const int index = code - kFirstMatrixGroup;
    m.entry[index / 4][index % 4] = code < kFirstAngleGroup ? filer->rdDouble() : filer->rdAngle();
  }
  return 0;
}

void QeDbProxyEntityData::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbObject::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"AcDbProxyEntityData"));
  const QeGeMatrix3d& m = static_cast<QeDbProxyEntityDataImpl*>(impl())->matrix;
  for (int index = 0; index < 16; ++index) {
    const int code = kFirstMatrixGroup + index;
    // Must switch at the same code as readDxfFields, or an entry would be written in one form and
    // read in the other.
    if (code < kFirstAngleGroup)
      filer->wrDouble(code, m.entry[index / 4][index % 4]);
    else
      filer->wrAngle(code, m.entry[index / 4][index % 4]);
  }
}

// Gives a restored entity the transforms made while it was a proxy, then removes the record so
// that they are not applied twice. An entity that is still a proxy is left alone, as it goes on
// gathering.
void qedbApplyProxyEntityData(QeDbEntity* entity) {
  if (!entity || entity->isProxy()) return;
  const QeDbObjectId dictionaryId = entity->extensionDictionaryId();
  if (dictionaryId.isNull()) return;
  // A dictionary that does not open is as good as none: a load must not
  // fail an entity over it.
  QeDbObjectPtr dictionaryObject;
  if (dictionaryId.openObject(dictionaryObject, QeDb::kForRead) != 0) return;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(dictionaryObject.get());
  if (!dictionary) return;
  const QeDbObjectId entryId = dictionary->getIdAt(QeString(u"ACAD_PROXY_DATA"));
  // Only a dictionary that gave up its entry goes when empty: a loaded
  // drawing keeps the empty dictionaries it was saved with.
  if (entryId.isNull()) return;
  // The read access is given up before the same dictionary is opened for writing.
  dictionaryObject.release();
  dictionaryObject = dictionaryId.openObjectOrThrow(QeDb::kForWrite);
  QeDbObjectPtr entryObject = entryId.openObjectOrThrow(QeDb::kForWrite);
  auto* data = dynamic_cast<QeDbProxyEntityData*>(entryObject.get());
  if (!data) QeThrowNotThatKindOfClass(entryObject->classDescriptor(), QeDbProxyEntityData::desc());
  // The entity is transformed before the record is erased, so a failure leaves the matrix in
  // place.
  const int rc = entity->transformBy(data->matrix());
  if (rc) throw QeError(rc);
  data->erase();
  // Entry and dictionary are let go, in that order, before the entity may drop the emptied
  // dictionary.
  entryObject.release();
  dictionaryObject.release();
  entity->releaseEmptyExtensionDictionary();
}

void qedbApplyProxyEntityDataOfCustomEntity(QeDbObject* object) {
  // The cheap test comes first, since many objects have no extension dictionary. Entities of
  // built-in classes are left as they are even if they carry a record.
  if (!object || object->extensionDictionaryId().isNull()) return;
  if (QeDbDatabase::isBuiltInClass(object->classDescriptor())) return;
  if (auto* entity = dynamic_cast<QeDbEntity*>(object)) qedbApplyProxyEntityData(entity);
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// Wrapper and zombie records make proxies through the proxy classes' own
// creation, marked for what they stand for.
template <bool Entity>
QeDbObjectPtr makeThroughProxyClass() {
  // Fails when the proxy class is not registered, so these records cannot be made before
  // qedbProxyInitClasses or after its counterpart.
  QeRxClass* cls = Entity ? QeDbProxyEntity::desc() : QeDbProxyObject::desc();
  if (!cls || !cls->constructorFunction()) throw QeError(eQeNotInitializedYet);
  return QeDbObjectPtr::cast(cls->constructorFunction()().get());
}

template <bool Entity>
QeRxObjectPtr makeWrapper() {
  // Differs from makeZombie only in the mark. The wrapper mark travels with in-process copies and
  // keeps readDxf from splitting strings off the data.
  QeDbObjectPtr proxy = makeThroughProxyClass<Entity>();
  qedbProxyStuff(proxy.get())->setWrapperClass();
  return QeRxObjectPtr(proxy.get());
}

template <bool Entity>
QeRxObjectPtr makeZombie() {
  QeDbObjectPtr proxy = makeThroughProxyClass<Entity>();
  qedbProxyStuff(proxy.get())->dxfZombie = true;
  return QeRxObjectPtr(proxy.get());
}

// Ties a row of the class table to its parent, entity or object, and to the function that makes
// its instances.
struct WrapperRow {
  std::size_t row;
  bool entity;
  QeRxPseudoConstructor make;
};
constexpr WrapperRow kWrapperRows[] = {
    {qedbClassRow(u"AcDbProxyEntityWrapper"), true, &makeWrapper<true>},
    {qedbClassRow(u"AcDbProxyObjectWrapper"), false, &makeWrapper<false>},
    {qedbClassRow(u"AcDbDxfZombieEntity"), true, &makeZombie<true>},
    {qedbClassRow(u"AcDbDxfZombieObject"), false, &makeZombie<false>},
};

}  // namespace

// Xrecords whose codes an older file cannot hold are kept in a proxy; without
// the DWG proxy service no proxy can be made and the xrecord stays whole. So
// it does for R14 and older: their proxy records, and the wrapper's
// extended data, name a class by its number in the class list, which a
// built-in class such as the xrecord has not, so such a proxy could never
// come back.
QeDbObjectPtr qedbMakeXrecordProxy(QeDbXrecord* xrecord, int version) {
  if (version <= QeDbVersion::kAC1014) return QeDbObjectPtr();
  // Only the error for a missing service turns into null, which tells the caller to write the
  // xrecord whole. Any other error goes on to the caller.
  try {
    return QeDbObjectPtr(makeProxyDataForObject(xrecord, version, 0).get());
  } catch (const QeError& error) {
    if (error.resultCode() != eQeNotInitializedYet) throw;
    return QeDbObjectPtr();
  }
}

// The proxy classes come first, because the wrapper and zombie rows create their instances through
// them.
void qedbProxyInitClasses() {
  QeDbProxyObject::rxInit();
  QeDbProxyEntity::rxInit();
  qedbEntityGrDataAttach(QeDbProxyEntity::desc());
  QeDbProxyEntityData::rxInit();
  for (const WrapperRow& row : kWrapperRows) {
    // A name already registered stops the start, so that no second class takes its place.
    if (qedbClassByName(QeStaticString(kQeDbClassRows[row.row].name))) throw QeError(eQeExtendedError);
    qedbRegisterRowClass(row.row, row.entity ? QeDbEntity::desc() : QeDbObject::desc(), row.make);
  }
  qedbProxyExtInit();
}

// Undoes qedbProxyInitClasses in reverse, so the rows go before the proxy classes they are made
// from.
void qedbProxyUninitClasses() {
  qedbProxyExtUninit();
  for (auto row = std::rbegin(kWrapperRows); row != std::rend(kWrapperRows); ++row) {
    // By its row: the module's stop may have taken it out of the dictionary.
    QeRxClass* cls = qedbRowClass(row->row);
    // A row without a class is accepted if it is still noted as registered. Without that note,
    // init has not run for it.
    if (!cls && !qedbRowClassNoted(row->row)) throw QeError(eQeNotInitializedYet);
    qedbUnregisterRowClass(row->row, cls);
  }
  QeDbProxyEntityData::rxUninit();
  qedbEntityGrDataDetach(QeDbProxyEntity::desc());
  QeDbProxyEntity::rxUninit();
  QeDbProxyObject::rxUninit();
}
