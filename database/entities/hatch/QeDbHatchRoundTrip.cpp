// What older files keep of hatches: R12 files a block reference with the
// hatch's definition in its "ACAD" extended data, R14 and 2000 files the
// gradient in a record of the extension dictionary, and solid hatches of
// those versions loops that repeat one another.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/hatch/QeDbHatchXDataFiler.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeEllipArc2d.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "kernel/QeCachedCast.h"

namespace {

// Walks an extended-data chain for the rebuild: each item must be there and
// of the code asked for.
class ItemReader {
public:
  explicit ItemReader(QeResBufPtr at) : m_at(std::move(at)) {}
  const QeResBuf* take(int code) {
    QeResBufPtr item = m_at ? m_at->next() : QeResBufPtr();
    if (!item || (code >= 0 && item->restype() != code)) throw QeError(eQeInvalidResBuf);
    m_at = item;
    return item.get();
  }
  double real() { return take(1040)->getDouble(); }
  std::int16_t shortValue() { return take(1070)->getInt16(); }
  std::int32_t longValue() { return take(1071)->getInt32(); }
  // A count; each counted element takes at least one more item.
  int count(std::int64_t n) {
    if (n < 0) throw QeError(eQeInvalidResBuf);
    std::int64_t left = 0;
    for (const QeResBuf* rb = m_at ? m_at->nextPtr() : nullptr; rb && left < n; rb = rb->nextPtr()) ++left;
    if (left < n) throw QeError(eQeInvalidResBuf);
    return static_cast<int>(n);
  }
  QeResBufPtr at() const { return m_at; }
  void moveTo(QeResBufPtr at) { m_at = std::move(at); }

private:
  QeResBufPtr m_at;
};

bool isText(const QeResBuf* item, int code, const char16_t* text) {
  return item && item->restype() == code && item->getString() == QeString(text);
}

bool hasAttributes(QeDbBlockReference* reference) {
  QeDbObjectIteratorPtr it = reference->attributeIterator();
  return it && !it->done();
}

}  // namespace

// ---------------------------------------------------------------------------
// The extended-data filer

QEDB_DEFINE_MEMBERS(HatchXDataFiler, QeDbDwgFiler, u"HatchXDataFiler", QE_RX_NO_CONS)

const QeResBuf* HatchXDataFiler::next(int code) {
  QeResBufPtr item = m_current ? m_current->next() : QeResBufPtr();
  m_current = item;
  if (!item || (code >= 0 && item->restype() != code)) throw QeError(eQeInvalidResBuf);
  return item.get();
}

void HatchXDataFiler::append(const QeResBufPtr& item) {
  if (m_current) m_current->setNext(item.get());
  m_current = item;
}

bool HatchXDataFiler::rdBool() { return next(1070)->getInt16() != 0; }
std::int16_t HatchXDataFiler::rdInt16() {
  const QeResBuf* item = next(-1);
  if (item->restype() == 1070) return item->getInt16();
  if (item->restype() == 1071) return static_cast<std::int16_t>(item->getInt32());
  throw QeError(eQeInvalidResBuf);
}
std::int32_t HatchXDataFiler::rdInt32() { return next(1071)->getInt32(); }
double HatchXDataFiler::rdDouble() { return next(1040)->getDouble(); }
QeDbHandle HatchXDataFiler::rdDbHandle() { return next(-1)->getHandle(); }
QeDbObjectId HatchXDataFiler::rdSoftOwnershipId() { return next(-1)->getObjectId(nullptr); }
QeDbObjectId HatchXDataFiler::rdHardOwnershipId() { return next(-1)->getObjectId(nullptr); }
QeDbObjectId HatchXDataFiler::rdHardPointerId() { return next(-1)->getObjectId(nullptr); }
QeDbObjectId HatchXDataFiler::rdSoftPointerId() { return next(-1)->getObjectId(nullptr); }

void HatchXDataFiler::wrBool(bool value) { append(QeResBuf::newInt16(1070, value ? 1 : 0)); }
void HatchXDataFiler::wrInt16(std::int16_t value) { append(QeResBuf::newInt16(1070, value)); }
void HatchXDataFiler::wrInt32(std::int32_t value) { append(QeResBuf::newInt32(1071, value)); }
void HatchXDataFiler::wrDouble(double value) { append(QeResBuf::newDouble(1040, value)); }
void HatchXDataFiler::wrDbHandle(const QeDbHandle& value) {
  QeResBufPtr item = QeResBuf::newWithRestype(1005);
  item->setHandle(value);
  append(item);
}
void HatchXDataFiler::wrSoftOwnershipId(const QeDbObjectId& id) { wrDbHandle(id.isNull() ? QeDbHandle() : id.handle()); }
void HatchXDataFiler::wrHardOwnershipId(const QeDbObjectId& id) { wrSoftOwnershipId(id); }
void HatchXDataFiler::wrHardPointerId(const QeDbObjectId& id) { wrSoftOwnershipId(id); }
void HatchXDataFiler::wrSoftPointerId(const QeDbObjectId& id) { wrSoftOwnershipId(id); }

// Users know the filer by its class.
bool qedbIsHatchXDataFiler(const QeDbDwgFiler* filer) {
  const QeRxClass* cls = HatchXDataFiler::desc();
  if (!filer || !cls) return false;
  QeRxObjectPtr self(filer->queryProtocol(cls), kQeAdoptRef);
  return self.get() != nullptr;
}

// ---------------------------------------------------------------------------
// Release 12 block references

bool qedbHatchFromR12Block(QeDbHatch* hatch, const QeResBuf* acadData, QeDbEntity* reference) {
  QeDbHatchImpl* h = hatch->hatchImpl();
  h->copyPropertiesFrom(QeDbEntityImpl::getImpl(reference));
  QeDbDatabase* db = reference->database();
  try {
    // The marker: "HATCH" outside braces (pattern form) or "R14_HATCH_DATA"
    // inside the first pair (solid form).
    QeResBufPtr item(const_cast<QeResBuf*>(acadData));
    int depth = 0;
    bool patternForm = false;
    for (; item; item = item->next()) {
      if (isText(item.get(), 1002, u"{")) ++depth;
      if (isText(item.get(), 1002, u"}")) --depth;
      if (depth == 0 && isText(item.get(), 1000, u"HATCH")) {
        patternForm = true;
        break;
      }
      if (depth == 1 && isText(item.get(), 1000, u"R14_HATCH_DATA")) break;
    }
    if (!item) return false;
    // Everything read must have been parsed before anything outside the
    // hatch is touched.
    QeDbHatchImpl parsed;
    parsed.m_associative = false;
    parsed.m_solidFill = !patternForm;
    ItemReader read(item);
    if (patternForm) {
      const QeResBuf* brace = read.take(-1);
      if (!isText(brace, 1002, u"{")) return false;
      QeResBufPtr after = read.at()->next();
      if (after && after->restype() == 1070) {
        read.take(1070);
        read.take(-1);
        parsed.m_patternScale = read.real();
        parsed.m_patternAngle = read.real();
        QeResBufPtr marker = read.at();
        while (marker && !isText(marker.get(), 1000, u"R14_HATCH_DATA")) marker = marker->next();
        if (!marker) return false;
        read.moveTo(marker);
      } else if (after && isText(after.get(), 1000, u"R14_HATCH_DATA")) {
        read.moveTo(after);
      } else {
        return false;
      }
    }
    for (int i = 0; i < 4; ++i) read.take(-1);
    parsed.m_elevation = read.real();
    parsed.m_normal = read.take(1010)->getVector3d();
    const QeString name = read.take(1000)->getString();
    const int comma = name.find(u',');
    parsed.m_hatchStyle = 0;
    if (comma >= 0) {
      const QeString suffix = name.mid(comma + 1);
      if (suffix == QeString(u"_O")) parsed.m_hatchStyle = 1;
      if (suffix == QeString(u"_I")) parsed.m_hatchStyle = 2;
      parsed.m_patternName = name.left(comma);
    } else {
      parsed.m_patternName = name;
    }
    parsed.m_solidFill = read.shortValue() != 0;
    parsed.m_patternType = read.shortValue();
    if (parsed.m_patternType < 0 || parsed.m_patternType > 2) throw QeError(eQeInvalidResBuf);
    const int loops = read.count(read.longValue());
    bool derived = false;
    std::vector<std::vector<QeDbHandle>> sourceHandles;
    for (int i = 0; i < loops; ++i) {
      QeDbHatchImpl::Loop loop;
      loop.loopType = read.longValue();
      derived = derived || (loop.loopType & QeHatchLoopType::kDerived);
      if (loop.isPolyline()) {
        QeRxObjectImpl<HatchXDataFiler> filer(read.at());
        loop.polyline = qedbReadHatchPolylineDwg(&filer);
        read.moveTo(filer.current());
      } else {
        const int edges = read.count(read.longValue());
        for (int e = 0; e < edges; ++e) {
          const int code = read.shortValue();
          QeRxObjectImpl<HatchXDataFiler> filer(read.at());
          if (std::unique_ptr<QeGeCurve2d> edge = qedbReadHatchEdgeDwg(&filer, code))
            loop.edges.push_back(std::move(edge));
          read.moveTo(filer.current());
        }
      }
      const int sources = read.count(read.longValue());
      std::vector<QeDbHandle> handles;
      for (int s = 0; s < sources; ++s) handles.push_back(read.take(1005)->getHandle());
      sourceHandles.push_back(std::move(handles));
      parsed.m_loops.push_back(std::move(loop));
    }
    parsed.m_hatchStyle = read.shortValue();
    parsed.m_patternType = read.shortValue();
    if (!parsed.m_solidFill) {
      parsed.m_patternAngle = read.real();
      parsed.m_patternScale = read.real();
      parsed.m_patternDouble = read.shortValue() != 0;
      const int lines = read.count(read.shortValue());
      for (int i = 0; i < lines; ++i) {
        QeHatchPatternLine line;
        line.lineAngle = read.real();
        line.basePoint.x = read.real();
        line.basePoint.y = read.real();
        line.patternOffset.x = read.real();
        line.patternOffset.y = read.real();
        const int dashes = read.count(read.shortValue());
        for (int d = 0; d < dashes; ++d) line.dashes.push_back(read.real());
        parsed.m_patternLines.push_back(std::move(line));
      }
    }
    if (derived) parsed.m_pixelSize = read.real();
    const int seeds = read.count(read.longValue());
    for (int i = 0; i < seeds; ++i) {
      const double x = read.real();
      const double y = read.real();
      read.real();
      parsed.m_seedPoints.emplace_back(x, y);
    }

    // The whole group parsed: the sources are looked up, and a solid
    // hatch's become its reactors.
    bool allFound = true;
    bool anySource = false;
    for (std::size_t i = 0; i < parsed.m_loops.size(); ++i) {
      for (const QeDbHandle& handle : sourceHandles[i]) {
        anySource = true;
        const QeDbObjectId id = db ? db->objectIdOfHandle(handle, false) : QeDbObjectId();
        QeDbObjectPtr source;
        if (id.isNull() || id.openObject(source, QeDb::kForRead) != 0 || !source) {
          allFound = false;
          continue;
        }
        parsed.m_loops[i].sourceIds.push_back(id);
      }
    }
    parsed.m_associative = anySource && allFound;
    if (!parsed.m_associative) parsed.clearSourceIds();
    if (parsed.m_associative && parsed.m_solidFill) {
      const QeDbObjectId self = reference->objectId();
      for (const QeDbHatchImpl::Loop& loop : parsed.m_loops)
        for (const QeDbObjectId& id : loop.sourceIds) {
          QeDbObjectPtr source;
          if (id.openObject(source, QeDb::kForWrite) == 0 && source) source->addPersistentReactor(self);
        }
    }

    h->m_normal = parsed.m_normal;
    h->m_elevation = parsed.m_elevation;
    h->m_patternName = parsed.m_patternName;
    h->m_loops = std::move(parsed.m_loops);
    h->m_patternAngle = parsed.m_patternAngle;
    h->m_patternScale = parsed.m_patternScale;
    h->m_associative = parsed.m_associative;
    h->m_solidFill = parsed.m_solidFill;
    h->m_patternDouble = parsed.m_patternDouble;
    h->m_pixelSize = parsed.m_pixelSize;
    h->m_seedPoints = std::move(parsed.m_seedPoints);
    h->m_hatchStyle = parsed.m_hatchStyle;
    h->m_patternType = parsed.m_patternType;
    h->m_patternLines = std::move(parsed.m_patternLines);
  } catch (const QeError&) {
    return false;
  }
  if (auto* insert = dynamic_cast<QeDbBlockReference*>(reference)) {
    const QeGeMatrix3d transform = insert->blockTransformForScale();
    if (!transform.isEqualTo(QeGeMatrix3d::kIdentity)) hatch->transformBy(transform);
  }
  return true;
}

void qedbRestoreHatchFromReference(QeDbEntity* entity, const QeResBuf* acad) {
  auto* reference = qeCachedCast<QeDbBlockReference>(entity);
  if (!reference || reference->objectId().isNull()) return;
  if (!acad) return;
  bool marked = false;
  for (const QeResBuf* item = acad; item && !marked; item = item->nextPtr())
    marked = isText(item, 1000, u"R14_HATCH_DATA");
  // A reference with attributes stays one: extraction keeps every attribute.
  if (!marked || hasAttributes(reference)) return;
  QeDbHatchPtr hatch = QeDbHatch::createObject();
  if (!hatch || !qedbHatchFromR12Block(hatch.get(), acad, reference)) return;
  const QeDbObjectId blockId = reference->blockTableRecord();
  QeDbObjectPtr block;
  if (!blockId.isNull() && blockId.openObject(block, QeDb::kForWrite) == 0 && block) {
    if (QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(block.get()))
      qedbblock::removeBlockReference(record.get(), reference->objectId());
  }
  const QeDbObjectId owner = reference->ownerId();
  reference->handOverIdentity(hatch.get());
  if (hatch->ownerId() != owner) hatch->setOwnerId(owner);
  // Kept so that a save of the unchanged hatch goes back to this block.
  QeDbHatchImpl* h = hatch->hatchImpl();
  h->m_r12Block = blockId;
  h->m_r12Key = qedbHatchR12Key(hatch.get());
}

// ---------------------------------------------------------------------------
// Round-trip records

namespace {

// Little-endian fields of a binary chunk; running out raises eQeEndOfFile.
class ChunkReader {
public:
  explicit ChunkReader(const QeBinaryData& data) : m_data(data.data()), m_size(data.size()) {}
  std::int32_t int32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
  }
  std::int16_t int16() {
    std::uint16_t v = static_cast<std::uint16_t>(byte());
    v = static_cast<std::uint16_t>(v | (byte() << 8));
    return static_cast<std::int16_t>(v);
  }
  double real() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(byte()) << (8 * i);
    double d = 0.0;
    std::memcpy(&d, &v, sizeof d);
    return d;
  }
  std::string text(std::int32_t n) {
    if (n < 0 || static_cast<std::size_t>(n) > m_size - m_pos) throw QeError(eQeEndOfFile);
    std::string s(reinterpret_cast<const char*>(m_data + m_pos), static_cast<std::size_t>(n));
    m_pos += static_cast<std::size_t>(n);
    return s;
  }
  std::size_t position() const { return m_pos; }
  std::size_t size() const { return m_size; }

private:
  std::uint8_t byte() {
    if (m_pos >= m_size) throw QeError(eQeEndOfFile);
    return m_data[m_pos++];
  }
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

// The 8-bit text without its terminating byte.
QeString nameOf(const std::string& bytes) {
  std::string text = bytes.empty() ? bytes : bytes.substr(0, bytes.size() - 1);
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return QeString::fromUtf8(text);
}

QeCmColor readColorBlock(ChunkReader& in) {
  in.int32();
  in.int16();
  in.int16();
  QeCmColor color;
  color.setColor(static_cast<std::uint32_t>(in.int32()));
  const std::int32_t flags = in.int32();
  const std::string name = in.text(in.int32());
  const std::string book = in.text(in.int32());
  if (flags & 3) color.setNames((flags & 1) ? nameOf(name) : QeString(), (flags & 2) ? nameOf(book) : QeString());
  return color;
}

struct GradientRecord {
  double angle = 0.0;
  double shift = 0.0;
  bool oneColor = true;
  double tint = 0.0;
  QeCmColor colors[2];
  double values[2] = {0.0, 0.0};
  QeString name;
};

// The whole record parsed, or an error: nothing is half taken.
GradientRecord parseGradientRecord(const QeResBuf* chain) {
  const QeResBuf* first = chain ? chain->nextPtr() : nullptr;
  if (!first) throw QeError(eQeInvalidResBuf);
  if (groupCodeValueType(first->restype()) != DxfValueType::BinaryChunk) throw QeError(eQeInvalidGroupCode);
  ChunkReader a(first->getBinaryChunk());
  GradientRecord r;
  for (int i = 0; i < 4; ++i) a.int32();
  r.angle = a.real();
  r.shift = a.real();
  r.oneColor = a.int32() != 0;
  r.tint = a.real();
  a.int32();
  for (int i = 0; i < 2; ++i) {
    r.values[i] = a.real();
    r.colors[i] = readColorBlock(a);
  }
  if (a.position() != a.size()) {
    r.name = nameOf(a.text(a.int32()));
    return r;
  }
  const QeResBuf* marker = first->nextPtr();
  const QeResBuf* second = marker ? marker->nextPtr() : nullptr;
  if (!second) throw QeError(eQeInvalidResBuf);
  if (groupCodeValueType(second->restype()) != DxfValueType::BinaryChunk) throw QeError(eQeInvalidGroupCode);
  ChunkReader b(second->getBinaryChunk());
  b.int32();
  b.int32();
  r.name = nameOf(b.text(b.int32()));
  return r;
}

constexpr const char16_t* kRoundTripKey = u"ACAD_XREC_ROUNDTRIP";

// The gradient the R14 and 2000 files keep beside the hatch; a malformed
// record is reported once and dropped.
void restoreGradient(QeDbHatchImpl* h, QeDbObject* hatch) {
  const QeDbObjectId dictionaryId = hatch->extensionDictionaryId();
  if (dictionaryId.isNull()) return;
  QeDbObjectPtr opened;
  if (dictionaryId.openObject(opened, QeDb::kForWrite) != 0 || !opened) return;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId recordId = dictionary->getIdAt(QeString(kRoundTripKey));
  QeDbObjectPtr record;
  if (recordId.isNull() || recordId.openObject(record, QeDb::kForWrite) != 0 || !record) return;
  auto* xrecord = dynamic_cast<QeDbXrecord*>(record.get());
  if (!xrecord) return;
  const QeResBufPtr chain = xrecord->rbChain();
  if (!isText(chain.get(), 102, u"Gradient1")) return;
  QeDbDatabase* db = h->database();
  try {
    const GradientRecord r = parseGradientRecord(chain.get());
    h->m_gradientFill = true;
    h->m_patternAngle = r.angle;
    h->m_gradientShift = r.shift;
    h->m_gradientOneColor = r.oneColor;
    h->m_gradientTint = r.tint;
    h->m_gradientColors.assign(r.colors, r.colors + 2);
    h->m_gradientValues.assign(r.values, r.values + 2);
    h->m_gradientName = r.name;
  } catch (const QeError& error) {
    // The hatch stays, without the gradient it had.
    qedbLoadWarning(db ? db->appServices() : nullptr, error.code(), h->objectId(), QeDbWarningLoss::kNothingLost);
  }
  xrecord->erase();
  record.release();
  opened.release();
  hatch->releaseEmptyExtensionDictionary();
}

}  // namespace

namespace {

// Little-endian fields of a record chunk.
class ChunkWriter {
public:
  void int32(std::int32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  }
  void int16(std::int16_t v) {
    m_bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    m_bytes.push_back(static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF));
  }
  void real(double d) {
    std::uint64_t v = 0;
    std::memcpy(&v, &d, sizeof v);
    for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // The length with its terminating byte, the text and the byte.
  void text(const std::string& s) {
    int32(static_cast<std::int32_t>(s.size() + 1));
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    m_bytes.push_back(0);
  }
  void setInt32At(std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
      m_bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
  }
  std::size_t size() const { return m_bytes.size(); }
  // The chunk with its length (or the value given) at the front.
  QeResBufPtr item(std::int32_t lengthField = -1) {
    setInt32At(0, lengthField >= 0 ? lengthField : static_cast<std::int32_t>(m_bytes.size()));
    QeResBufPtr rb = QeResBuf::newWithRestype(1004);
    rb->setBinaryChunk(QeBinaryData(m_bytes.data(), m_bytes.size()));
    return rb;
  }

private:
  std::vector<std::uint8_t> m_bytes;
};

// "Gradient1" with the whole record, or with the fields before the name and
// "Gradient4" with the name when the record would reach 128 bytes. 28 for
// a gradient without two colours and two values.
QeResBufPtr gradientRecordChain(const QeDbHatchImpl* h) {
  if (h->m_gradientColors.size() < 2 || h->m_gradientValues.size() < 2) throw QeError(eQeInvalidIndex);
  ChunkWriter a;
  for (std::int32_t v : {0, 2, 1, 0}) a.int32(v);
  a.real(h->m_patternAngle);
  a.real(h->m_gradientShift);
  a.int32(h->m_gradientOneColor ? 1 : 0);
  a.real(h->m_gradientTint);
  a.int32(static_cast<std::int32_t>(h->m_gradientColors.size()));
  for (std::size_t i = 0; i < 2; ++i) {
    a.real(h->m_gradientValues[i]);
    a.int32(24);
    a.int16(1);
    a.int16(0);
    a.int32(static_cast<std::int32_t>(h->m_gradientColors[i].color()));
    for (int k = 0; k < 3; ++k) a.int32(0);
  }
  const std::string name = h->m_gradientName.toUtf8();
  QeResBufPtr head = QeResBuf::newString(102, QeString(u"Gradient1"));
  if (static_cast<std::size_t>(h->m_gradientName.length()) + a.size() + 5 < 128) {
    a.text(name);
    head->setNext(a.item().get());
    return head;
  }
  a.setInt32At(4, 3);
  QeResBufPtr first = a.item(88);
  head->setNext(first.get());
  QeResBufPtr marker = QeResBuf::newString(102, QeString(u"Gradient4"));
  first->setNext(marker.get());
  ChunkWriter b;
  b.int32(0);
  b.int32(4);
  b.text(name);
  marker->setNext(b.item().get());
  return head;
}

}  // namespace

void qedbWriteHatchGradientRecord(QeDbHatch* hatch, int version) {
  const QeDbHatchImpl* h = hatch->hatchImpl();
  if (version >= QeDbVersion::kAC1018 || !h->m_gradientFill) return;
  if (!qedbSaveRoundTrip(hatch->database())) return;
  const QeResBufPtr chain = gradientRecordChain(h);
  QeDbXrecordPtr record = openXrecordAtKey(hatch, QeString(kRoundTripKey), true, 1);
  if (!record) throw QeError(eQeInvalidResBuf);
  record->setFromRbChain(chain.get());
}

// ---------------------------------------------------------------------------
// Release 12 block references made from hatches

namespace {

// Items appended one after the other.
class ItemWriter {
public:
  explicit ItemWriter(QeResBufPtr head) : m_head(head), m_at(std::move(head)) {}
  void add(const QeResBufPtr& item) {
    m_at->setNext(item.get());
    m_at = item;
  }
  void text(int code, const QeString& value) { add(QeResBuf::newString(code, value)); }
  void text(int code, const char16_t* value) { text(code, QeString(value)); }
  void shortValue(std::int16_t value) { add(QeResBuf::newInt16(1070, value)); }
  void longValue(std::int32_t value) { add(QeResBuf::newInt32(1071, value)); }
  void real(double value) { add(QeResBuf::newDouble(1040, value)); }
  void point(int code, const QeGePoint3d& value) {
    QeResBufPtr item = QeResBuf::newWithRestype(code);
    item->setPoint3d(value);
    add(item);
  }
  void handle(const QeDbObjectId& id) {
    QeResBufPtr item = QeResBuf::newWithRestype(1005);
    item->setHandle(id.isNull() ? QeDbHandle() : id.handle());
    add(item);
  }
  // What a DWG writer of loop geometry writes, through the filer of
  // extended data.
  template <class Write>
  void filed(Write&& write) {
    QeRxObjectImpl<HatchXDataFiler> filer(m_at);
    write(&filer);
    m_at = filer.current();
  }
  QeResBufPtr head() const { return m_head; }

private:
  QeResBufPtr m_head;
  QeResBufPtr m_at;
};

// The bytes that tell one list of items from another (each item's code,
// then its value), taken from the items or made the way an ItemWriter
// would append them, without them.
class KeyWriter {
public:
  void text(int code, const QeString& value) {
    this->code(code);
    const std::string bytes = value.toUtf8();
    raw(static_cast<std::uint32_t>(bytes.size()));
    m_key += bytes;
  }
  void text(int code, const char16_t* value) { text(code, QeString(value)); }
  void shortValue(std::int16_t value) {
    code(1070);
    raw(value);
  }
  void longValue(std::int32_t value) {
    code(1071);
    raw(value);
  }
  void real(double value) {
    code(1040);
    raw(value);
  }
  void point(int code, const QeGePoint3d& value) {
    this->code(code);
    for (double v : {value.x, value.y, value.z}) raw(v);
  }
  void handle(const QeDbHandle& value) {
    code(1005);
    raw(static_cast<std::uint64_t>(value));
  }
  void handle(const QeDbObjectId& id) { handle(id.isNull() ? QeDbHandle() : id.handle()); }
  template <class Write>
  void filed(Write&& write) {
    const QeResBufPtr start = QeResBuf::newInt16(1070, 0);
    QeRxObjectImpl<HatchXDataFiler> filer(start);
    write(&filer);
    items(start->nextPtr());
  }
  void items(const QeResBuf* chain) {
    for (const QeResBuf* item = chain; item; item = item->nextPtr()) {
      switch (const int code = item->restype()) {
        case 1005: handle(item->getHandle()); break;
        case 1010:
        case 1011: point(code, item->getPoint3d()); break;
        case 1040: real(item->getDouble()); break;
        case 1070: shortValue(item->getInt16()); break;
        case 1071: longValue(item->getInt32()); break;
        default: text(code, item->getString()); break;
      }
    }
  }
  std::string& key() { return m_key; }

private:
  void code(std::int32_t value) { raw(value); }
  template <class T>
  void raw(T value) {
    m_key.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  std::string m_key;
};

// The "ACAD" list of the reference: the older pattern marker with the
// boundaries of an associative pattern hatch, and the whole hatch.
template <class Out>
void writeHatchR12XData(const QeDbHatch* hatch, Out& out) {
  const QeDbHatchImpl* h = hatch->hatchImpl();
  if (h->m_solidFill) {
    out.text(1002, u"{");
  } else {
    out.text(1000, u"HATCH");
    out.text(1002, u"{");
    out.shortValue(19);
    out.text(1000, h->m_patternName);
    out.real(h->m_patternScale);
    out.real(h->m_patternAngle);
    if (h->m_associative) {
      out.text(1000, u"ASC_BOUNDS");
      out.shortValue(static_cast<std::int16_t>(h->m_loops.size()));
      for (const QeDbHatchImpl::Loop& loop : h->m_loops) {
        out.shortValue(2);
        out.shortValue(static_cast<std::int16_t>(loop.sourceIds.size()));
        for (const QeDbObjectId& id : loop.sourceIds) out.handle(id);
      }
      out.text(1000, u"ASC_SEEDPOINT");
      const QeGePoint2d seed = h->m_seedPoints.empty() ? QeGePoint2d() : h->m_seedPoints.front();
      out.point(1011, QeGePoint3d(seed.x, seed.y, 0.0));
    }
  }
  out.text(1000, u"R14_HATCH_DATA");
  out.text(1000, hatch->objectId().isNull() ? QeString(u"0") : hatch->objectId().handle().toString());
  out.point(1011, QeGePoint3d(1.0, 0.0, 0.0));
  out.point(1011, QeGePoint3d(0.0, 1.0, 0.0));
  out.point(1011, QeGePoint3d(0.0, 0.0, 1.0));
  out.real(h->m_elevation);
  out.point(1010, QeGePoint3d::kOrigin + h->m_normal);
  out.text(1000, h->m_patternName);
  out.shortValue(h->m_solidFill ? 1 : 0);
  out.shortValue(h->m_patternType == 2 ? 2 : 1);
  out.longValue(static_cast<std::int32_t>(h->m_loops.size()));
  bool derived = false;
  for (const QeDbHatchImpl::Loop& loop : h->m_loops) {
    out.longValue(loop.loopType);
    derived = derived || (loop.loopType & QeHatchLoopType::kDerived);
    if (loop.isPolyline()) {
      const QeGeSegmentChain2d empty;
      out.filed([&](QeDbDwgFiler* f) { qedbWriteHatchPolylineDwg(f, loop.polyline ? *loop.polyline : empty); });
    } else {
      out.longValue(static_cast<std::int32_t>(loop.edges.size()));
      for (const auto& edge : loop.edges) {
        const int code = edge ? qedbHatchEdgeCode(*edge) : -1;
        out.shortValue(static_cast<std::int16_t>(code));
        if (code > 0) out.filed([&](QeDbDwgFiler* f) { qedbWriteHatchEdgeDwg(f, *edge); });
      }
    }
    out.longValue(static_cast<std::int32_t>(loop.sourceIds.size()));
    for (const QeDbObjectId& id : loop.sourceIds) out.handle(id);
  }
  out.shortValue(static_cast<std::int16_t>(h->m_hatchStyle));
  out.shortValue(static_cast<std::int16_t>(h->m_patternType));
  if (!h->m_solidFill) {
    out.real(h->m_patternAngle);
    out.real(h->m_patternScale);
    out.shortValue(h->m_patternDouble ? 1 : 0);
    out.shortValue(static_cast<std::int16_t>(h->m_patternLines.size()));
    for (const QeHatchPatternLine& line : h->m_patternLines) {
      out.real(line.lineAngle);
      out.real(line.basePoint.x);
      out.real(line.basePoint.y);
      out.real(line.patternOffset.x);
      out.real(line.patternOffset.y);
      out.shortValue(static_cast<std::int16_t>(line.dashes.size()));
      for (double dash : line.dashes) out.real(dash);
    }
  }
  if (derived) out.real(h->m_pixelSize);
  out.longValue(static_cast<std::int32_t>(h->m_seedPoints.size()));
  for (const QeGePoint2d& seed : h->m_seedPoints) {
    out.real(seed.x);
    out.real(seed.y);
    out.real(0.0);
  }
  out.text(1002, u"}");
}

QeResBufPtr hatchR12XData(const QeDbHatch* hatch) {
  ItemWriter out(QeResBuf::newString(1001, QeString(u"ACAD")));
  writeHatchR12XData(hatch, out);
  return out.head();
}

// The hatch's handle in the "ASC_BOUNDS" group of a boundary entity's
// "ACAD" data, the group made when it has none.
void addBackReference(QeDbEntity* boundary, const QeDbObjectId& hatchId) {
  QeResBufPtr chain = boundary->xdataFor(QeString(u"ACAD"));
  if (!chain) chain = QeResBuf::newString(1001, QeString(u"ACAD"));
  QeResBufPtr handle = QeResBuf::newWithRestype(1005);
  handle->setHandle(hatchId.handle());
  QeResBufPtr group = chain;
  while (group && !(group->restype() == 1000 && QeEqualNoCase(group->getString().c_str(), u"ASC_BOUNDS")))
    group = group->next();
  QeResBufPtr before = group;
  while (before && before->next() && !isText(before->nextPtr(), 1002, u"}")) before = before->next();
  if (group && before && before->next()) {
    // A hatch named there already is not named twice.
    for (const QeResBuf* item = group.get(); item != before->nextPtr(); item = item->nextPtr())
      if (item->restype() == 1005 && item->getHandle() == hatchId.handle()) return;
    handle->setNext(before->nextPtr());
    before->setNext(handle.get());
  } else {
    ItemWriter out(chain->last());
    out.text(1000, u"ASC_BOUNDS");
    out.text(1002, u"{");
    out.shortValue(19);
    out.add(handle);
    out.text(1002, u"}");
  }
  boundary->setExtendedData(chain.get());
  boundary->impl()->clearFlags(QeDbObjectFlags::kGraphicsModified);
}

// The extended data of every application but "ACAD"; null when none is left.
QeResBufPtr withoutAcad(QeResBufPtr chain) {
  QeResBufPtr head;
  QeResBufPtr tail;
  bool skipping = false;
  for (QeResBufPtr item = chain; item;) {
    QeResBufPtr next = item->next();
    if (item->restype() == 1001) skipping = item->getString() == QeString(u"ACAD");
    if (!skipping) {
      item->setNext(nullptr);
      if (tail)
        tail->setNext(item.get());
      else
        head = item;
      tail = item;
    }
    item = next;
  }
  return head;
}

// The block a hatch was rebuilt from, while it still stands for the hatch:
// the hatch would write what it read then, it still carries that data, and
// the block is an anonymous one that nothing else refers to.
QeDbObjectId formerBlock(const QeDbHatch* hatch, const QeResBuf* written) {
  const QeDbHatchImpl* h = hatch->hatchImpl();
  if (!written || h->m_r12Key.empty() || h->m_r12Block.isErasedOrNull()) return QeDbObjectId();
  if (h->m_r12Block.database() != hatch->database() || h->m_r12Key != qedbHatchR12Key(written)) return QeDbObjectId();
  if (!hatch->xdataFor(QeString(u"ACAD"))) return QeDbObjectId();
  QeDbObjectPtr object;
  if (h->m_r12Block.openObject(object, QeDb::kForRead) != 0) return QeDbObjectId();
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(object.get());
  if (!record || !qedbblock::isAnonymous(record) || qedbblock::hasLiveBlockReferences(record)) return QeDbObjectId();
  return h->m_r12Block;
}

}  // namespace

std::string qedbHatchR12Key(const QeResBuf* chain) {
  KeyWriter out;
  out.items(chain);
  return std::move(out.key());
}

// Made straight from the hatch: a load keys every hatch it rebuilds.
std::string qedbHatchR12Key(const QeDbHatch* hatch) {
  KeyWriter out;
  out.text(1001, u"ACAD");
  writeHatchR12XData(hatch, out);
  return std::move(out.key());
}

QeSmartPtr<QeDbBlockReference> qedbHatchToR12Block(QeDbHatch* hatch) {
  QeDbHatchImpl* h = hatch->hatchImpl();
  QeDbDatabase* db = hatch->database();
  if (!db) throw QeError(eQeNoDatabase);
  // Everything is made before the drawing changes: a failure leaves it as
  // it was.
  const QeResBufPtr acad = qedbSaveRoundTrip(db) ? hatchR12XData(hatch) : QeResBufPtr();
  // An unchanged hatch read from such a block goes back to it with the data
  // it came with: a new block each time would leave the old one behind.
  const QeDbObjectId former = formerBlock(hatch, acad.get());
  const QeResBufPtr xdata = hatch->xdataFor(QeString());
  // Other applications' data stays with the entity.
  const QeResBufPtr carried = former.isNull() ? withoutAcad(hatch->xdataFor(QeString())) : xdata;
  std::vector<QeDbEntityPtr> pieces;
  if (former.isNull()) {
    if (const int rc = hatch->explode(pieces)) throw QeError(rc);
    for (const QeDbEntityPtr& piece : pieces)
      if (xdata) piece->setExtendedData(xdata.get());
  }
  QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
  reference->setPropertiesFrom(hatch, true);
  if (carried) reference->setExtendedData(carried.get());
  if (acad && former.isNull()) reference->setExtendedData(acad.get());

  QeDbObjectId recordId = former;
  if (recordId.isNull()) {
    QeDbObjectPtr tableObject;
    if (const int rc = db->blockTableId().openObject(tableObject, QeDb::kForWrite)) throw QeError(rc);
    auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    if (!table) throw QeError(eQeNotThatKindOfClass);
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(h->m_solidFill ? u"*U" : u"*X"));
    recordId = table->add(record.get());
    try {
      for (const QeDbEntityPtr& piece : pieces) qedbblock::appendEntity(record.get(), piece.get());
      reference->setBlockTableRecord(recordId);
    } catch (...) {
      record->erase(true);
      throw;
    }
  } else {
    reference->setBlockTableRecord(recordId);
  }

  // The boundaries, only while round-trip data is kept: a back reference in
  // those of an associative pattern hatch, and the hatch no longer among
  // anyone's reactors.
  const QeDbObjectId self = hatch->objectId();
  if (qedbSaveRoundTrip(db)) {
    for (const QeDbHatchImpl::Loop& loop : h->m_loops) {
      for (const QeDbObjectId& id : loop.sourceIds) {
        QeDbObjectPtr source;
        if (id.openObject(source, QeDb::kForWrite) != 0 || !source) continue;
        if (acad && !h->m_solidFill && h->m_associative)
          if (auto* entity = dynamic_cast<QeDbEntity*>(source.get())) addBackReference(entity, self);
        source->removePersistentReactor(self);
      }
    }
  }
  return reference;
}

QeDbObjectPtr QeDbHatch::replacementForVersion(int version, QeDbObjectId& standInId, bool& exchangeXData) const {
  standInId = QeDbObjectId();
  exchangeXData = false;
  auto* self = const_cast<QeDbHatch*>(this);
  if (version >= QeDbVersion::kAC1014) {
    if (version < QeDbVersion::kAC1018 && hatchImpl()->m_gradientFill) {
      self->checkOpenForWrite();
      qedbWriteHatchGradientRecord(self, version);
    }
    return QeDbObjectPtr();
  }
  self->checkOpenForWrite();
  qedbWriteHatchGradientRecord(self, version);
  return QeDbObjectPtr(qedbHatchToR12Block(self).get());
}

void QeDbHatchImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  restoreGradient(this, object);
  if (version <= QeDbVersion::kAC1015 && m_solidFill) markRepeatedLoops();
}

void QeDbHatchImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  if (version <= QeDbVersion::kAC1015) {
    // Those versions show a gradient by its first colour, and their DWG
    // files from version 17 on a true colour by its nearest index.
    if (m_gradientFill) {
      if (m_gradientColors.empty()) throw QeError(eQeInvalidIndex);
      object->checkOpenForWrite();
      color.setRawColor(m_gradientColors.front().color());
    }
    if (color.colorMethod() == QeEntityColor::kByColor && saveArg == 0 && version >= QeDbVersion::kAC1010 &&
        qedbSaveRoundTrip(database())) {
      object->checkOpenForWrite();
      color.setPaletteIndex(color.paletteIndex());
    }
  }
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
}

// ---------------------------------------------------------------------------
// Repeated loops

namespace {

struct Segment {
  QeGePoint2d start;
  QeGePoint2d end;
};

bool samePoint(const QeGePoint2d& a, const QeGePoint2d& b) {
  return std::fabs(a.x - b.x) <= 1e-10 && std::fabs(a.y - b.y) <= 1e-10;
}

bool segmentsCoincide(const Segment& a, const Segment& b) {
  return (samePoint(a.start, b.start) && samePoint(a.end, b.end)) ||
         (samePoint(a.start, b.end) && samePoint(a.end, b.start));
}

void appendSamples(const QeGeCurve2d& curve, std::vector<Segment>& out) {
  QeGeInterval interval;
  curve.getInterval(interval);
  if (!interval.isBounded()) return;
  QeGePoint2dArray points;
  QeGeDoubleArray params;
  curve.getSamplePoints(interval.lowerBound(), interval.upperBound(), 0.0, points, params);
  if (points.length() < 2) return;
  points[points.length() - 1] = curve.evalPoint(interval.upperBound());
  for (unsigned i = 0; i + 1 < points.length(); ++i) out.push_back({points[i], points[i + 1]});
}

std::vector<Segment> loopSegments(const QeDbHatchImpl::Loop& loop) {
  std::vector<Segment> out;
  if (loop.isPolyline()) {
    if (!loop.polyline) return out;
    // Segment by segment, the closing one included.
    const QeGePoint2dArray& v = loop.polyline->vertices();
    const QeGeDoubleArray& bulges = loop.polyline->bulges();
    const unsigned n = v.length();
    const unsigned count = loop.polyline->isClosed() ? n : (n > 0 ? n - 1 : 0);
    for (unsigned i = 0; i < count && n > 1; ++i) {
      const QeGePoint2d& a = v[i];
      const QeGePoint2d& b = v[(i + 1) % n];
      const double bulge = i < bulges.length() ? bulges[i] : 0.0;
      if (std::fabs(bulge) < 1e-10)
        out.push_back({a, b});
      else
        appendSamples(QeGeCircArc2d(a, b, bulge), out);
    }
    return out;
  }
  for (const auto& edge : loop.edges) {
    if (!edge) continue;
    const int code = qedbHatchEdgeCode(*edge);
    if (code == 1) {
      const auto& line = static_cast<const QeGeLineSeg2d&>(*edge);
      out.push_back({line.startPoint(), line.endPoint()});
    } else if (code > 1) {
      appendSamples(*edge, out);
    }
  }
  return out;
}

}  // namespace

void QeDbHatchImpl::markRepeatedLoops() {
  std::vector<std::vector<Segment>> segments;
  std::size_t total = 0;
  for (const Loop& loop : m_loops) {
    segments.push_back(loopSegments(loop));
    total += segments.back().size();
  }
  if (total == 0) return;
  for (std::size_t i = 0; i < m_loops.size(); ++i) {
    if (m_loops[i].loopType & QeHatchLoopType::kDuplicate) continue;
    const std::vector<Segment>& a = segments[i];
    const std::size_t n = a.size();
    if (n == 0) continue;
    for (std::size_t k = 0; k < m_loops.size(); ++k) {
      if (k == i || segments[k].size() != n || (m_loops[k].loopType & QeHatchLoopType::kDuplicate)) continue;
      const std::vector<Segment>& b = segments[k];
      bool repeats = false;
      for (std::size_t h = 0; h < n && !repeats; ++h) {
        const bool atStart = samePoint(a[0].start, b[h].start);
        const bool atEnd = samePoint(a[0].start, b[h].end);
        if (!atStart && !atEnd) continue;
        if (n == 1) {
          repeats = true;
          break;
        }
        bool forward = true;
        for (std::size_t m = 1; m < n && forward; ++m) forward = segmentsCoincide(a[m], b[(h + m) % n]);
        bool backward = true;
        for (std::size_t m = 1; m < n && backward; ++m) backward = segmentsCoincide(a[m], b[(h + n - m) % n]);
        repeats = forward || backward;
      }
      if (repeats) m_loops[k].loopType |= QeHatchLoopType::kDuplicate;
    }
  }
}
