/*
 * Declares a filer that implements the typed read and write interface over one held stream. The
 * wider integers and the doubles rest on the private rdRaw and wrRaw, and points and vectors are
 * sequences of doubles. A stream is given at construction or through setStream, and until then
 * reading or writing a value raises an error.
 */
#pragma once

// A DWG filer of plain little-endian bytes on a stream: no bit coding, no
// object references. Values packed into binary chunks and the images of
// the release-12 records go through it.

#include "database/core/QeDbFiler.h"
#include "kernel/QeStreamBuf.h"

// The stream pointer is the one data member, so the filer keeps no position or partial value of
// its own and nothing carries over when the stream is replaced.
class QeFlatFiler : public QeDbDwgFiler
{
  QE_RX_DECLARE_MEMBERS(QeFlatFiler);

public:
  QeFlatFiler() = default;
  explicit QeFlatFiler(QeStreamBuf* stream) : m_stream(stream) {}

  void setStream(QeStreamBuf* stream);
  // Null when no stream has been set.
  QeStreamBuf* stream() const { return m_stream.get(); }

  int filerType() const override { return 1; }
  // A plain flat filer has no controller: these raise eQeNotApplicable.
  QeDbFilerController* controller() const override;
  // Raises instead of answering null, so callers cannot probe for a database with a null test.
  QeDbDatabase* database() const override;
  // Raises before the maintenance argument is looked at, so it is left unwritten.
  int dwgVersion(int* maintenance = nullptr) const override;

  void seek(int64_t offset, int origin) override;
  int64_t tell() const override;

  bool rdBool() override;
  int8_t rdInt8() override;
  uint8_t rdUInt8() override;
  int16_t rdInt16() override;
  int32_t rdInt32() override;
  // Integers have no packed form in this filer, so the raw and the ordinary call use the same four
  // bytes.
  int32_t rdInt32Raw() override { return rdInt32(); }
  int64_t rdInt64() override;
  double rdDouble() override;
  // A signed 16-bit byte count and then the text in the thread's ANSI code page, with no
  // terminator; at most 32767 bytes.
  QeString rdString() override;
  void rdBytes(void* buffer, uint32_t count) override;
  QeDbHandle rdDbHandle() override;
  QeDbObjectId rdSoftOwnershipId() override;
  QeDbObjectId rdHardOwnershipId() override;
  QeDbObjectId rdHardPointerId() override;
  QeDbObjectId rdSoftPointerId() override;
  QeGePoint2d rdPoint2d() override;
  QeGeVector2d rdVector2d() override;
  QeGePoint3d rdPoint3d() override;
  QeGeVector3d rdVector3d() override;
  // Three full doubles like a vector, with no short form for common scales.
  QeGeVector3d rdScale3d() override;

  void wrBool(bool value) override;
  void wrInt8(int8_t value) override;
  void wrUInt8(uint8_t value) override;
  void wrInt16(int16_t value) override;
  void wrInt32(int32_t value) override;
  void wrInt32Raw(int32_t value) override { wrInt32(value); }
  void wrInt64(int64_t value) override;
  void wrDouble(double value) override;
  void wrString(const QeString& value) override;
  void wrBytes(const void* buffer, uint32_t count) override;
  void wrDbHandle(const QeDbHandle& value) override;
  void wrSoftOwnershipId(const QeDbObjectId& id) override;
  void wrHardOwnershipId(const QeDbObjectId& id) override;
  void wrHardPointerId(const QeDbObjectId& id) override;
  void wrSoftPointerId(const QeDbObjectId& id) override;
  void wrPoint2d(const QeGePoint2d& value) override;
  void wrVector2d(const QeGeVector2d& value) override;
  void wrPoint3d(const QeGePoint3d& value) override;
  void wrVector3d(const QeGeVector3d& value) override;
  void wrScale3d(const QeGeVector3d& value) override;

  int64_t bytesRemaining() const override;

private:
  QeStreamBuf& requireStream() const;
  // Both raw helpers work on an 8-byte local buffer, so the byte count must lie between 0 and 8.
  uint64_t rdRaw(int bytes);
  void wrRaw(uint64_t value, int bytes);

  QeStreamBufPtr m_stream;
};

// Zero, subnormal, infinite and NaN doubles read as 0.0.
double qeSanitizeDouble(double value);

void qeFlatFilerInitClasses();
void qeFlatFilerUninitClasses();
