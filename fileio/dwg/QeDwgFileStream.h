#pragma once

// The DWG filers over the bit encoding: QeDwgStream files values of
// in-memory data (references as raw stub pointers); QeDwgFileStream reads a
// file's data for a loader (references as handles, strings in the drawing's
// code page); the split streams read one object whose bits hold a data
// stream, from R21 a string stream, and a handle stream one after the other.

#include "database/core/QeDbFiler.h"
#include "fileio/dwg/QeDwgBitStream.h"

#include <cstdint>
#include <vector>
#include <utility>

class QeDwgFileController;

class QeDwgStream : public QeDbDwgFiler
{
  QE_RX_DECLARE_MEMBERS(QeDwgStream);

public:
  QeDwgStream() = default;
  ~QeDwgStream() override = default;

  // Read mode over bits or bytes held by the caller, or write mode into the
  // caller's vector. Every attach starts at position 0.
  virtual void attachBits(const uint8_t* data, uint64_t bitCount);
  virtual void attachBytes(const uint8_t* data, size_t byteCount);
  virtual void attachForWriting(std::vector<uint8_t>& buffer);
  virtual std::vector<uint8_t>* detachBuffer();

  // Bit positions; whence 0 start, 1 current, 2 end (145 for a negative target).
  int64_t tell() const final { return int64_t(m_bits.tell()); }
  int64_t bitPosition() const { return tell(); }
  void seek(int64_t offset, int whence) final { m_bits.seek(offset, whence); }
  int64_t endBit() const { return int64_t(m_bits.end()); }
  QeDwgBitStream& bits() { return m_bits; }
  const QeDwgBitStream& bits() const { return m_bits; }

  // --- QeDbFiler
  int filerType() const override { return 1; }
  int dwgVersion(int* maintenance = nullptr) const override;

  // --- QeDbDwgFiler
  bool rdBool() override { return m_bits.rdBit(); }
  int8_t rdInt8() override { return int8_t(m_bits.rdRC()); }
  uint8_t rdUInt8() override { return m_bits.rdRC(); }
  int16_t rdInt16() override { return m_bits.rdBS(); }
  int32_t rdInt32() override { return m_bits.rdBL(); }
  int64_t rdInt64() override { return m_bits.rdBLL(); }
  int32_t rdInt32Raw() override { return int32_t(m_bits.rdRL()); }
  double rdDouble() override { return m_bits.rdBD(); }
  double rdRawDouble() override { return m_bits.rdRD(); }
  double rdDefaultDouble(double defaultValue) override { return m_bits.rdDD(defaultValue); }
  QeString rdString() override;
  void rdBytes(void* buffer, uint32_t count) override;
  void rdBytesAppend(std::vector<uint8_t>& into, uint32_t count) override;
  QeDbHandle rdDbHandle() override { return QeDbHandle(m_bits.rdH().value); }
  QeDbObjectId rdSoftOwnershipId() override;
  QeDbObjectId rdHardOwnershipId() override;
  QeDbObjectId rdHardPointerId() override;
  QeDbObjectId rdSoftPointerId() override;
  QeGePoint2d rdPoint2d() override;
  QeGeVector2d rdVector2d() override;
  QeGePoint3d rdPoint3d() override;
  QeGeVector3d rdVector3d() override;
  QeGeVector3d rdScale3d() override;

  void wrBool(bool value) override { m_bits.wrBit(value); }
  void wrInt8(int8_t value) override { m_bits.wrRC(uint8_t(value)); }
  void wrUInt8(uint8_t value) override { m_bits.wrRC(value); }
  void wrInt16(int16_t value) override { m_bits.wrBS(value); }
  void wrInt32(int32_t value) override { m_bits.wrBL(value); }
  void wrInt64(int64_t value) override { m_bits.wrBLL(value); }
  void wrInt32Raw(int32_t value) override { m_bits.wrRL(uint32_t(value)); }
  void wrDouble(double value) override { m_bits.wrBD(value); }
  void wrRawDouble(double value) override { m_bits.wrRD(value); }
  void wrDefaultDouble(double value, double defaultValue) override { m_bits.wrDD(value, defaultValue); }
  void wrString(const QeString& value) override { m_bits.wrText(value); }
  void wrBytes(const void* buffer, uint32_t count) override;
  void wrDbHandle(const QeDbHandle& value) override { m_bits.wrH(0, value.value()); }
  void wrSoftOwnershipId(const QeDbObjectId& id) override { wrReference(id, 2); }
  void wrHardOwnershipId(const QeDbObjectId& id) override { wrReference(id, 3); }
  void wrHardPointerId(const QeDbObjectId& id) override { wrReference(id, 1); }
  void wrSoftPointerId(const QeDbObjectId& id) override { wrReference(id, 0); }
  void wrPoint2d(const QeGePoint2d& value) override;
  void wrVector2d(const QeGeVector2d& value) override;
  void wrPoint3d(const QeGePoint3d& value) override;
  void wrVector3d(const QeGeVector3d& value) override;
  void wrScale3d(const QeGeVector3d& value) override { wrVector3d(value); }

  int64_t bytesRemaining() const override { return int64_t(m_bits.remainingBits() / 8); }
  bool usesReferences() const override { return true; }

  // A reference with its kind (0 soft pointer, 1 hard pointer, 2 soft
  // ownership, 3 hard ownership).
  virtual QeDbObjectId rdReference(int* kind = nullptr);
  virtual void wrReference(const QeDbObjectId& id, int kind);
  // Copies the bits from the position to the end; answers their count.
  uint64_t rdBitsToEnd(QeDwgBitBuffer& buffer) { return m_bits.rdBitsToEnd(buffer); }
  void wrBits(const QeDwgBitBuffer& buffer) { m_bits.wrBits(buffer); }

protected:
  // Code page of 8-bit texts.
  virtual int textCodePage() const { return kQeThreadAnsiCodePage; }

  QeDwgBitStream m_bits;
};

// Strings as UTF-16 (TU).
class QeDwgR21Stream : public QeDwgStream
{
  QE_RX_DECLARE_MEMBERS(QeDwgR21Stream);

public:
  QeString rdString() override { return m_bits.rdTextTU(); }
  void wrString(const QeString& value) override { m_bits.wrTextTU(value); }
};

// A stream bound to a loader: version, database and code page come from the
// controller, references are handles.
class QeDwgFileStream : public QeDwgStream
{
  QE_RX_DECLARE_MEMBERS(QeDwgFileStream);

public:
  QeDwgFileStream() = default;

  void setController(QeDwgFileController* controller);
  QeDwgFileController* fileController() const { return m_controller; }

  // Attach and bind the controller in one step.
  void attachBits(const uint8_t* data, uint64_t bitCount, QeDwgFileController* controller);
  void attachBytes(const uint8_t* data, size_t byteCount, QeDwgFileController* controller);
  using QeDwgStream::attachBits;
  using QeDwgStream::attachBytes;

  int filerType() const override { return 0; }
  QeDbDatabase* database() const override;
  int dwgVersion(int* maintenance = nullptr) const override;
  QeDbFilerController* controller() const override;
  void addReference(const QeDbObjectId& id, int kind) override;

  QeDbObjectId rdSoftOwnershipId() override;
  QeDbObjectId rdHardOwnershipId() override;
  QeDbObjectId rdHardPointerId() override;
  QeDbObjectId rdSoftPointerId() override;
  // Handles as stored: absolute, kind = code & 3 (the ownership and
  // hard-pointer reads report that kind).
  QeDbObjectId rdReference(int* kind = nullptr) override;
  void wrReference(const QeDbObjectId& id, int kind) override;

  // Fixes where the streams of the object begin and end (nothing here).
  virtual void splitAtHandleStream() {}
  // BS (OT from R24).
  virtual int rdObjectType();
  virtual void wrObjectType(int type);
  // The id of a handle without creating a stub; the null handle, or one the
  // database does not know, gives the null id.
  virtual QeDbObjectId idFromHandle(uint64_t handle) const;

protected:
  int textCodePage() const override;

  QeDwgFileController* m_controller = nullptr;  // not owned
};

// The streams of one object. The data stream is the object itself; handles
// come from an embedded stream over the same bits (or the same stream in
// single-stream mode).
class QeDwgFileSplitStream : public QeDwgFileStream
{
  QE_RX_DECLARE_MEMBERS(QeDwgFileSplitStream);

public:
  QeDwgFileSplitStream();
  ~QeDwgFileSplitStream() override;

  void setSeparateHandles(bool separate) { m_separateHandles = separate; }
  // While set, references are read from the data stream as absolute
  // handles whatever their code (the application handles of extended data).
  void setInlineHandles(bool inlineHandles) { m_inlineHandles = inlineHandles; }
  bool separateHandles() const { return m_separateHandles; }
  // The object being read: the base of relative references.
  void setObjectId(const QeDbObjectId& id) { m_objectId = id; }
  const QeDbObjectId& objectId() const { return m_objectId; }
  // Bit position of the handle stream (set by the loader from the object
  // header in R24 and later).
  void setHandleStreamStart(int64_t start) { m_handleStart = start; }
  int64_t handleStreamStart() const { return m_handleStart; }

  void attachBits(const uint8_t* data, uint64_t bitCount) override;
  void attachBytes(const uint8_t* data, size_t byteCount) override;
  void attachForWriting(std::vector<uint8_t>& buffer) override;
  using QeDwgFileStream::attachBits;
  using QeDwgFileStream::attachBytes;

  QeDbObjectId rdReference(int* kind = nullptr) override;
  void wrReference(const QeDbObjectId& id, int kind) override;
  QeDbObjectId rdSoftOwnershipId() override;
  QeDbObjectId rdHardOwnershipId() override;
  QeDbObjectId rdHardPointerId() override;
  void splitAtHandleStream() override;
  // What is left of all streams together (counts of references or strings
  // read from the data are bounded by it).
  int64_t bytesRemaining() const override;
  // A class that cannot read its data keeps the data bits up to their end
  // (from R21 with the string bits and their trailer appended) and every
  // reference left in the handle stream; nothing past the object is read.
  uint32_t rdRemainingData(std::vector<uint8_t>& bits, std::vector<std::pair<int, QeDbObjectId>>& references) override;
  void wrRemainingData(const std::vector<uint8_t>& bits, uint32_t bitCount,
                       const std::vector<std::pair<int, QeDbObjectId>>& references) override;

  // Positions of the data, string (-1 without) and handle streams.
  virtual void tellAll(int64_t& data, int64_t& strings, int64_t& handles) const;
  virtual void seekAll(int64_t data, int64_t strings, int64_t handles);
  virtual QeDwgStream* stringStream() { return nullptr; }
  QeDwgFileStream& handleStream()
  {
    if (m_separateHandles)
      return m_handles;
    return *this;
  }

  // Reads one H from the handle stream and resolves it against the object's
  // handle (codes 2-5 absolute, 6 +1, 8 -1, 10 +n, 12 -n; others raise
  // eQeDwgFileNeedsRecovery).
  uint64_t rdHandleReference(int* kind);

  // With a list, an ownership reference gives the owned stub no owner but
  // goes into the list (owned stub, owner) for the caller to apply: a
  // loading thread reads while others may set that stub's owner.
  void keepOwners(std::vector<std::pair<QeDbStub*, QeDbObjectId>>* list) { m_keptOwners = list; }

protected:
  bool m_separateHandles = true;
  bool m_inlineHandles = false;
  int64_t m_dataSizeField = 0;
  int64_t m_handleStart = 0;
  QeDbObjectId m_objectId;
  QeStaticRxObject<QeDwgFileStream> m_handles;
  std::vector<std::pair<QeDbStub*, QeDbObjectId>>* m_keptOwners = nullptr;

private:
  [[gnu::noinline]] void keepOwner(QeDbStub* owned);
};

// R21: strings in a UTF-16 string stream found backwards from the handle
// stream start.
class QeDwgR21FileSplitStream : public QeDwgFileSplitStream
{
  QE_RX_DECLARE_MEMBERS(QeDwgR21FileSplitStream);

public:
  void attachBits(const uint8_t* data, uint64_t bitCount) override;
  void attachBytes(const uint8_t* data, size_t byteCount) override;
  using QeDwgFileSplitStream::attachBits;
  using QeDwgFileSplitStream::attachBytes;

  QeString rdString() override { return m_strings.rdString(); }
  void wrString(const QeString& value) override { m_strings.wrString(value); }
  void splitAtHandleStream() override;
  void tellAll(int64_t& data, int64_t& strings, int64_t& handles) const override;
  void seekAll(int64_t data, int64_t strings, int64_t handles) override;
  QeDwgStream* stringStream() override { return &m_strings; }

protected:
  // Finds the string stream backwards from the handle start s and narrows
  // the streams; the data stream returns to dataPosition.
  void splitStringsAt(int64_t s, int64_t dataPosition);

  QeStaticRxObject<QeDwgR21Stream> m_strings;
};

// R24 and later: OT object types; the handle stream start comes from the
// object header.
class QeDwgR24FileSplitStream : public QeDwgR21FileSplitStream
{
  QE_RX_DECLARE_MEMBERS(QeDwgR24FileSplitStream);

public:
  void splitAtHandleStream() override;
  int rdObjectType() override;
  void wrObjectType(int type) override;
};

// The string bits at the end of R21 proxy data: moved out into `strings`,
// the data cut before them. Without strings, `strings` is left empty.
void splitR21ProxyStrings(QeDwgBitBuffer& data, QeDwgBitBuffer& strings);
// Appends the string bits and their trailer to the data bits.
void joinR21ProxyStrings(QeDwgBitBuffer& data, const QeDwgBitBuffer& strings);

void qeDwgStreamInitClasses();
void qeDwgStreamUninitClasses();
