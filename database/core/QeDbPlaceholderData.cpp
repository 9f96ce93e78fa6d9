#include "database/core/QeDbPlaceholderData.h"

#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"

namespace {
bool isFileFiler(const QeDbFiler* filer) { return filer->filerType() == QeDbFilerType::kFile; }
}  // namespace

void QeDbPlaceholderData::readDwg(QeDbDwgFiler* filer) {
  if (isFileFiler(filer)) {
    bitCount = filer->rdRemainingData(bytes, references);
    // Keeps bitCount within the buffer: 3 bytes hold 24 bits, so a reported 30 becomes 24.
    if (bitCount > bytes.size() * 8) bitCount = static_cast<std::uint32_t>(bytes.size() * 8);
    hasDwgData = true;
    return;
  }
  // In-process copies: everything as written by writeDwg.
  hasDwgData = filer->rdBool();
  bitCount = static_cast<std::uint32_t>(filer->rdInt32());
  const std::uint32_t byteCount = (bitCount + 7) / 8;
  const std::int64_t remaining = filer->bytesRemaining();
  // Checked before the buffer is allocated, so a damaged count cannot ask for more than the filer
  // holds. A negative remaining switches the check off.
  if (remaining >= 0 && byteCount > remaining) throw QeError(eQeEndOfFile);
  bytes.assign(byteCount, 0);
  if (byteCount) filer->rdBytes(bytes.data(), byteCount);
  const std::int32_t refCount = filer->rdInt32();
  if (refCount < 0 || (remaining >= 0 && refCount > remaining)) throw QeError(eQeEndOfFile);
  references.clear();
  for (std::int32_t i = 0; i < refCount; ++i) {
    const int kind = filer->rdInt8();
    QeDbObjectId id;
    // Must mirror the switch in writeDwg. A kind outside 1 to 3 is read as a soft pointer, yet
    // keeps its number.
    switch (kind) {
      case 1: id = filer->rdHardPointerId(); break;
      case 2: id = filer->rdSoftOwnershipId(); break;
      case 3: id = filer->rdHardOwnershipId(); break;
      default: id = filer->rdSoftPointerId(); break;
    }
    references.emplace_back(kind, id);
  }
  dxfGroups = qedbReadResBufChain(filer);
}

void QeDbPlaceholderData::writeDwg(QeDbDwgFiler* filer) const {
  if (isFileFiler(filer)) {
    filer->wrRemainingData(bytes, bitCount, references);
    return;
  }
  filer->wrBool(hasDwgData);
  const std::uint32_t byteCount = std::min<std::uint32_t>((bitCount + 7) / 8, static_cast<std::uint32_t>(bytes.size()));
  // The reader derives the byte count from this number, so it must not promise more than was
  // stored: 20 bits over 2 bytes are written as 16, while 13 bits over 2 bytes stay 13.
  filer->wrInt32(static_cast<std::int32_t>(byteCount * 8 < bitCount ? byteCount * 8 : bitCount));
  if (byteCount) filer->wrBytes(bytes.data(), byteCount);
  filer->wrInt32(static_cast<std::int32_t>(references.size()));
  for (const auto& [kind, id] : references) {
    filer->wrInt8(static_cast<std::int8_t>(kind));
    switch (kind) {
      case 1: filer->wrHardPointerId(id); break;
      case 2: filer->wrSoftOwnershipId(id); break;
      case 3: filer->wrHardOwnershipId(id); break;
      default: filer->wrSoftPointerId(id); break;
    }
  }
  qedbWriteResBufChain(filer, dxfGroups.get());
}

QeResBufPtr qedbReadResBufChain(QeDbDwgFiler* filer) {
  const std::int32_t groupCount = filer->rdInt32();
  const std::int64_t remaining = filer->bytesRemaining();
  if (groupCount < 0 || (remaining >= 0 && groupCount > remaining)) throw QeError(eQeEndOfFile);
  QeResBufPtr first;
  QeResBufPtr last;
  for (std::int32_t i = 0; i < groupCount; ++i) {
    QeResBufPtr rb = qedbReadResBuf(filer);
    if (last.isNull())
      first = rb;
    else
      last->setNext(rb.get());
    last = rb;
  }
  return first;
}

void qedbWriteResBufChain(QeDbDwgFiler* filer, const QeResBuf* chain) {
  // The length goes first because the reader loops by count; a null chain writes 0 and reads back
  // as null.
  std::int32_t groupCount = 0;
  for (const QeResBuf* rb = chain; rb; rb = rb->nextPtr()) ++groupCount;
  filer->wrInt32(groupCount);
  for (const QeResBuf* rb = chain; rb; rb = rb->nextPtr()) qedbWriteResBuf(filer, rb);
}

int QeDbPlaceholderData::readDxf(QeDbDxfFiler* filer) {
  dxfGroups = nullptr;
  QeResBufPtr last;
  while (!filer->atEOF()) {
    // Only a look ahead: the code is pushed back so that readRb gets the whole group, or the
    // caller finds the terminating one.
    const int code = filer->nextItem();
    filer->pushBackItem();
    // The object ends at the next record; extended data belong to the object.
    if (code == 0 || code == 1001 || code < 0) break;
    QeResBufPtr rb = filer->readRb();
    if (last.isNull())
      dxfGroups = rb;
    else
      last->setNext(rb.get());
    last = rb;
  }
  return 0;
}

void QeDbPlaceholderData::writeDxf(QeDbDxfFiler* filer) const {
  for (const QeResBuf* rb = dxfGroups.get(); rb; rb = rb->nextPtr()) filer->writeRb(rb);
}

// ---------------------------------------------------------------------------
// Stand-in objects
