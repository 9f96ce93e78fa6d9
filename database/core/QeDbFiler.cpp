/*
 * Builds whole operations from the filers' single-value calls: lists of ids, optional DXF groups,
 * 8-bit text and single result-buffer items. For an item, the group code comes first,
 * groupCodeValueType turns it into a value type, and a switch picks the typed read or write call
 * for it. Reading and writing are separate switches, so a change to how one value type is stored
 * has to be made in both directions. The functions keep no state of their own: the position lives
 * in the concrete filer, so values have to be read in the order they were written.
 */
#include "database/core/QeDbFiler.h"

#include "database/core/QeDbDxfItemCopy.h"

#include "kernel/QeCodePage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeResBuf.h"
#include "geometry/QeGeTol.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeStreamBuf.h"

QEDB_DEFINE_MEMBERS(QeDbFiler, QeRxObject, u"QeDbFiler", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbDwgFiler, QeDbFiler, u"QeDbDwgFiler", QE_RX_NO_CONS)

namespace {
// Ids read from a file ahead of what the data has proved.
constexpr std::uint32_t kIdListReadBlock = 65535;
}  // namespace

// The stored count is the number of ids that follow, not the length of the result: from a drawing
// file null ids are read and dropped, so the array may end up shorter. A negative count is refused
// before it is made unsigned, where -1 would become 4294967295.
void QeDbDwgFiler::readObjectIdList(QeDbObjectIdArray& ids) {
  const std::int32_t stored = rdInt32();
  if (stored < 0) throw QeError(eQeObjectImproperlyRead);
  const auto count = static_cast<std::uint32_t>(stored);
  if (filerType() != QeDbFilerType::kFile) {
    // Our own data: the count is what was written.
    ids.resize(count);
    // Null ids are kept here, so an id's index is the same after a copy or an undo as before it.
    for (std::uint32_t i = 0; i < count; ++i) ids.setAt(i, rdSoftPointerId());
    return;
  }
  // Ids are appended below, so what the caller's array already held has to go first.
  ids.clear();
  std::uint32_t read = 0;
  while (read < count) {
    // Subtracting first keeps the sum from passing count or wrapping. A count of 150000 gives the
    // targets 65535, 131070 and 150000; if the data end in the first block, room was asked for
    // 65535 ids only.
    const std::uint32_t target = count - read > kIdListReadBlock ? read + kIdListReadBlock : count;
    // Room for target ids is enough, because at most one id is appended per id read. Dropped nulls
    // only leave some of it unused.
    if (ids.physicalLength() < target) ids.reserve(target);
    for (; read < target; ++read) {
      const QeDbObjectId id = rdSoftPointerId();
      if (!id.isNull()) ids.append(id);
    }
  }
}

// Outside a drawing file, erased and null ids are written as they stand, so that a copy or an undo
// record gives back the same list.
void QeDbDwgFiler::writeObjectIdList(const QeDbObjectIdArray& ids) {
  if (filerType() != QeDbFilerType::kFile) {
    wrInt32(static_cast<std::int32_t>(ids.length()));
    for (const QeDbObjectId& id : ids) wrSoftPointerId(id);
    return;
  }
  // The count goes out before the ids, so the live ones are counted in a pass of their own. Both
  // passes must use the same test: a count that differs from the ids written would make the reader
  // take the wrong number of references. Five ids of which one is null and one erased give the
  // count 3 and three ids.
  const auto live = static_cast<std::int32_t>(
      std::count_if(ids.begin(), ids.end(), [](const QeDbObjectId& id) { return !id.isErasedOrNull(); }));
  wrInt32(live);
  for (const QeDbObjectId& id : ids)
    if (!id.isErasedOrNull()) wrSoftPointerId(id);
}

QEDB_DEFINE_MEMBERS(QeDbDxfFiler, QeDbFiler, u"QeDbDxfFiler", QE_RX_NO_CONS)

// ---------------------------------------------------------------------------
// Optional writers: a group is left out only when its value equals the
// default and the filer does not include defaults (asked in that order).

void QeDbDxfFiler::rdAnsiString(std::string& value) {
  // The text is fetched as UTF-16 and then narrowed, whatever form the source holds it in.
  const QeString text = rdStringValue();
  const char16_t* p = text.c_str();
  const std::size_t n = static_cast<std::size_t>(text.length());
  value.clear();
  // Pure ASCII text needs no conversion, each unit becoming one byte. An empty text also passes
  // this test and leaves the result empty.
  if (std::all_of(p, p + n, [](char16_t c) { return c < 0x80; })) {
    value.resize(n);
    for (std::size_t i = 0; i < n; ++i) value[i] = static_cast<char>(p[i]);
    return;
  }
  // One unit at or above 0x80 sends the whole text through the conversion, since a character may
  // then take more than one byte and the length is no longer n.
  UnicodeToCodePageText(kQeThreadAnsiCodePage, p, static_cast<int>(n), value);
}

// The reverse of rdAnsiString: the bytes are decoded in the same thread code page and go out as an
// ordinary string group.
void QeDbDxfFiler::wrAnsiString(int code, std::string_view text) {
  wrString(code, QeString(text.data(), static_cast<int>(text.size()), kQeThreadAnsiCodePage));
}

void QeDbDxfFiler::wrBoolOpt(int code, bool value, bool defValue) {
  if (static_cast<std::uint8_t>(value) != static_cast<std::uint8_t>(defValue) || includesDefaultValues())
    wrBool(code, value);
}

// In this and the other optional writers a missing group stands for the default, so the code that
// reads the group has to assume the same defValue. Changing it on one side alone changes the
// meaning of files already written.
void QeDbDxfFiler::wrInt8Opt(int code, std::int8_t value, std::int8_t defValue) {
  if (value != defValue || includesDefaultValues()) wrInt8(code, value);
}

void QeDbDxfFiler::wrUInt8Opt(int code, std::uint8_t value, std::uint8_t defValue) {
  if (value != defValue || includesDefaultValues()) wrUInt8(code, value);
}

void QeDbDxfFiler::wrInt16Opt(int code, std::int16_t value, std::int16_t defValue) {
  if (value != defValue || includesDefaultValues()) wrInt16(code, value);
}

void QeDbDxfFiler::wrUInt16Opt(int code, std::uint16_t value, std::uint16_t defValue) {
  if (value != defValue || includesDefaultValues()) wrUInt16(code, value);
}

void QeDbDxfFiler::wrInt32Opt(int code, std::int32_t value, std::int32_t defValue) {
  if (value != defValue || includesDefaultValues()) wrInt32(code, value);
}

void QeDbDxfFiler::wrUInt32Opt(int code, std::uint32_t value, std::uint32_t defValue) {
  if (value != defValue || includesDefaultValues()) wrUInt32(code, value);
}

void QeDbDxfFiler::wrAngleOpt(int code, double value, double defValue, int precision) {
  // A NaN never equals its default.
  if (!(value == defValue) || includesDefaultValues()) wrAngle(code, value, precision);
}

// The comparison is exact, with no tolerance: 1e-12 against a default of 0.0 is written. As for
// angles, the negated equality lets a NaN through to be written.
void QeDbDxfFiler::wrDoubleOpt(int code, double value, double defValue, int precision) {
  if (!(value == defValue) || includesDefaultValues()) wrDouble(code, value, precision);
}

void QeDbDxfFiler::wrVector3dOpt(int code, const QeGeVector3d& value, const QeGeVector3d& defValue,
                                 int precision) {
  // The vectors are turned into points only to be compared by the points' inequality; the value
  // still goes out as a vector.
  const QeGePoint3d a(value.x, value.y, value.z);
  const QeGePoint3d b(defValue.x, defValue.y, defValue.z);
  if (a != b || includesDefaultValues()) wrVector3d(code, value, precision);
}

// ---------------------------------------------------------------------------
// One group through a result buffer

QeResBufPtr QeDbDxfFiler::readRb() {
  // The code has to be taken first: it moves the filer to the group whose value the calls below
  // read, and it becomes the buffer's type.
  const int code = nextItem();
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  switch (groupCodeValueType(code)) {
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName:
    case DxfValueType::Handle:
      // A handle group is kept as its text here, while qedbReadResBuf reads the same value type as
      // a soft pointer.
      rb->setString(rdStringValue());
      break;
    case DxfValueType::Bool:
      rb->setBoolByte(rdBoolByte());
      break;
    case DxfValueType::Int8:
      rb->setInt8(rdInt8());
      break;
    case DxfValueType::Int16:
      rb->setInt16(rdInt16());
      break;
    case DxfValueType::Int32:
      rb->setInt32(rdInt32());
      break;
    case DxfValueType::Int64:
      rb->setInt64(rdInt64());
      break;
    case DxfValueType::Double:
      rb->setDouble(rdDouble());
      break;
    case DxfValueType::Angle:
      // The buffer holds radians, as rdAngle returns them; writeRb hands them to wrAngle, which
      // turns them back into degrees.
      rb->setDouble(rdAngle());
      break;
    case DxfValueType::Point:
      rb->setPoint3d(rdPoint3d());
      break;
    case DxfValueType::ObjectId:
    case DxfValueType::SoftPointerId:
    case DxfValueType::HardPointerId:
    case DxfValueType::SoftOwnershipId:
    case DxfValueType::HardOwnershipId:
      // One call serves the five kinds of reference, as the kind can be told again from the group
      // code kept in the buffer.
      rb->setObjectId(rdObjectId());
      break;
    case DxfValueType::BinaryChunk:
      try {
        rb->setBinaryChunk(rdBinaryChunk());
      } catch (const QeError& error) {
        // Filers that hold no bytes answer an empty chunk.
        if (error.code() != eQeNotApplicable) throw;
        rb->setBinaryChunk(QeBinaryData());
      }
      break;
    // For a code without a value type here no value is read, and the buffer returned carries the
    // code alone.
    default:
      break;
  }
  return rb;
}

// A null buffer is accepted and writes nothing.
void QeDbDxfFiler::writeRb(const QeResBuf* rb) {
  if (!rb) return;
  const int code = rb->restype();
  switch (groupCodeValueType(code)) {
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName:
    case DxfValueType::Handle:
      wrString(code, rb->getString());
      break;
    case DxfValueType::Bool:
      wrBoolByte(code, rb->getBoolByte());
      break;
    case DxfValueType::Int8:
      wrInt8(code, rb->getInt8());
      break;
    case DxfValueType::Int16:
      wrInt16(code, rb->getInt16());
      break;
    case DxfValueType::Int32:
      wrInt32(code, rb->getInt32());
      break;
    case DxfValueType::Int64:
      wrInt64(code, rb->getInt64());
      break;
    case DxfValueType::Double:
      wrDouble(code, rb->getDouble());
      break;
    case DxfValueType::Angle:
      wrAngle(code, rb->getDouble());
      break;
    case DxfValueType::Point:
      wrPoint3d(code, rb->getPoint3d());
      break;
    case DxfValueType::ObjectId:
    case DxfValueType::SoftPointerId:
    case DxfValueType::HardPointerId:
    case DxfValueType::SoftOwnershipId:
    case DxfValueType::HardOwnershipId:
      wrObjectId(code, rb->getObjectId(database()));
      // The database is passed along because an item may hold its reference as handle text, which
      // can be resolved to an object only within a database.
      break;
    case DxfValueType::BinaryChunk:
      wrBinaryChunkArray(code, rb->getBinaryChunk());
      break;
    // Nothing goes out for such a code, not even the code itself, whereas qedbWriteResBuf raises
    // an error.
    default:
      break;
  }
}

// Moves one group straight from filer to filer with the same choice of calls as readRb and
// writeRb, but without making a result buffer.
void qedbCopyDxfItem(QeDbDxfFiler* source, QeDbDxfFiler* target) {
  const int code = source->nextItem();
  switch (groupCodeValueType(code)) {
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName:
    case DxfValueType::Handle: target->wrString(code, source->rdStringValue()); break;
    case DxfValueType::Bool: target->wrBoolByte(code, source->rdBoolByte()); break;
    case DxfValueType::Int8: target->wrInt8(code, source->rdInt8()); break;
    case DxfValueType::Int16: target->wrInt16(code, source->rdInt16()); break;
    case DxfValueType::Int32: target->wrInt32(code, source->rdInt32()); break;
    case DxfValueType::Int64: target->wrInt64(code, source->rdInt64()); break;
    case DxfValueType::Double: target->wrDouble(code, source->rdDouble()); break;
    case DxfValueType::Angle: target->wrAngle(code, source->rdAngle()); break;
    case DxfValueType::Point: target->wrPoint3d(code, source->rdPoint3d()); break;
    // Unlike in readRb, an eQeNotApplicable from a source that holds no bytes is passed on to the
    // caller.
    case DxfValueType::BinaryChunk: target->wrBinaryChunkArray(code, source->rdBinaryChunk()); break;
    case DxfValueType::ObjectId:
    case DxfValueType::SoftPointerId:
    case DxfValueType::HardPointerId:
    case DxfValueType::SoftOwnershipId:
    case DxfValueType::HardOwnershipId: target->wrObjectId(code, source->rdObjectId()); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------

std::int64_t readRawInt64(QeStreamBuf* stream) {
  std::uint8_t bytes[8];
  stream->readBytes(bytes, 8);
  std::uint64_t v = 0;
  // Starts from the last byte, so the first one ends up lowest whatever the byte order of the
  // machine. The bytes 01 02 followed by six zeros give 0 until i is 1, then 2, then 2 * 256 + 1 =
  // 513. The value is built unsigned so that shifting into the top bit is well defined.
  for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[i];
  return static_cast<std::int64_t>(v);
}

// ---------------------------------------------------------------------------
// Result buffers in DWG-style data

QeResBufPtr qedbReadResBuf(QeDbDwgFiler* filer) {
  const int code = filer->rdInt16();
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  switch (groupCodeValueType(code)) {
    case DxfValueType::None:
      // A colour has no value type of its own, so it is recognised by its code and reads its own
      // data.
      if (code == QeResBufCode::kColor) {
        QeCmColor color;
        color.dwgIn(filer);
        rb->setColor(color);
        break;
      }
      // A code in this range that has no value type is a complete item: nothing follows it in the
      // data.
      if (code >= -6 && code <= 0) break;
      // Without a value type the length of the value is unknown, so reading on would take its
      // bytes for the next item.
      throw QeError(eQeInvalidGroupCode);
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName:
      rb->setString(filer->rdString());
      break;
    case DxfValueType::Bool:
      rb->setBoolByte(filer->rdBoolByte());
      break;
    case DxfValueType::Int8:
      rb->setInt8(filer->rdInt8());
      break;
    case DxfValueType::Int16:
      rb->setInt16(filer->rdInt16());
      break;
    case DxfValueType::Int32:
      rb->setInt32(filer->rdInt32());
      break;
    case DxfValueType::Double:
    case DxfValueType::Angle:
      // Angles are stored as plain doubles in this form, without the conversion to degrees that
      // DXF groups need.
      rb->setDouble(filer->rdDouble());
      break;
    case DxfValueType::Point:
      rb->setPoint3d(filer->rdPoint3d());
      break;
    case DxfValueType::BinaryChunk: {
      const std::int32_t n = filer->rdInt32();
      // The length comes from the data: it may not exceed what is left.
      const std::int64_t remaining = filer->bytesRemaining();
      // A remainder of -1 means the filer cannot tell, and then only the sign is checked here.
      // With 200 bytes left, a length of 500 raises eQeEndOfFile before anything is allocated.
      if (n < 0 || (remaining >= 0 && n > remaining)) throw QeError(eQeEndOfFile);
      QeBinaryData bytes;
      // One allocation is enough when the length has been checked against the remainder, or is at
      // most 65536 bytes.
      if (remaining >= 0 || n <= (1 << 16)) {
        bytes.resize(static_cast<std::size_t>(n));
        if (n > 0) filer->rdBytes(bytes.writableData(), static_cast<std::uint32_t>(n));
      } else {
        // Unknown remainder: grow by bounded pieces so that a false length
        // meets the end of the data before a huge allocation.
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(n)) {
          // A length of 150000 is read as pieces of 65536, 65536 and 18928 bytes.
          const std::size_t piece = std::min<std::size_t>(static_cast<std::size_t>(n) - done, 1 << 16);
          bytes.resize(done + piece);
          // The pointer is asked for again in each round, because the resize above may have moved
          // the storage.
          filer->rdBytes(bytes.writableData() + done, static_cast<std::uint32_t>(piece));
          done += piece;
        }
      }
      rb->setBinaryChunk(bytes);
      break;
    }
    case DxfValueType::Handle:
    case DxfValueType::SoftPointerId:
      rb->setObjectId(filer->rdSoftPointerId());
      break;
    case DxfValueType::ObjectId:
      // This type travels as a bare handle rather than as a reference, so neither reading nor
      // writing it needs a database.
      rb->setHandle(filer->rdDbHandle());
      break;
    case DxfValueType::HardPointerId:
      rb->setObjectId(filer->rdHardPointerId());
      break;
    case DxfValueType::SoftOwnershipId:
      rb->setObjectId(filer->rdSoftOwnershipId());
      break;
    case DxfValueType::HardOwnershipId:
      rb->setObjectId(filer->rdHardOwnershipId());
      break;
    case DxfValueType::Int64:
      rb->setInt64(filer->rdInt64());
      break;
  }
  return rb;
}

// The buffer must not be null here, unlike in writeRb. Each case has to write exactly what the
// same case of qedbReadResBuf reads, as the data hold no marks between items by which a reader
// could recover.
void qedbWriteResBuf(QeDbDwgFiler* filer, const QeResBuf* rb) {
  const int code = rb->restype();
  filer->wrInt16(static_cast<std::int16_t>(code));
  // Only an id item asks the filer for its database (a flat filer has none
  // and raises): items that hold their id answer without one, a handle kept
  // as text needs it to find its object (eQeNoDatabase from the getter).
  auto idOf = [&]() { return rb->getObjectId(filer->database()); };
  switch (groupCodeValueType(code)) {
    case DxfValueType::None:
      if (code == QeResBufCode::kColor) {
        rb->getColor().dwgOut(filer);
        return;
      }
      // Refused here as the reader refuses it: a record is never written
      // that cannot be read back.
      if (code >= -6 && code <= 0) return;
      throw QeError(eQeInvalidGroupCode);
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName:
      filer->wrString(rb->getString());
      return;
    case DxfValueType::Bool:
      filer->wrBoolByte(rb->getBoolByte());
      return;
    case DxfValueType::Int8:
      filer->wrInt8(rb->getInt8());
      return;
    case DxfValueType::Int16:
      filer->wrInt16(rb->getInt16());
      return;
    case DxfValueType::Int32:
      filer->wrInt32(rb->getInt32());
      return;
    case DxfValueType::Double:
    case DxfValueType::Angle:
      filer->wrDouble(rb->getDouble());
      return;
    case DxfValueType::Point:
      filer->wrPoint3d(rb->getPoint3d());
      return;
    case DxfValueType::BinaryChunk: {
      const QeBinaryData& bytes = rb->getBinaryChunk();
      // The length is written even when it is 0, because the reader expects it; only the bytes are
      // left out then.
      filer->wrInt32(static_cast<std::int32_t>(bytes.size()));
      if (!bytes.isEmpty()) filer->wrBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
      return;
    }
    case DxfValueType::Handle:
    case DxfValueType::SoftPointerId:
      // Handle items go out as soft pointers, so the reader gives them back as object ids and not
      // as text.
      filer->wrSoftPointerId(idOf());
      return;
    case DxfValueType::ObjectId:
      filer->wrDbHandle(rb->getHandle());
      return;
    case DxfValueType::HardPointerId:
      filer->wrHardPointerId(idOf());
      return;
    case DxfValueType::SoftOwnershipId:
      filer->wrSoftOwnershipId(idOf());
      return;
    case DxfValueType::HardOwnershipId:
      filer->wrHardOwnershipId(idOf());
      return;
    case DxfValueType::Int64:
      filer->wrInt64(rb->getInt64());
      return;
  }
}
