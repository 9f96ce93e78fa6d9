#pragma once
// A DWG filer over extended data, through which the release 12 round trip
// of hatches files loop geometry with the DWG loop writers and readers:
// writes append items after the current one (1070 for 16-bit values and
// booleans, 1071 for 32-bit ones, 1040 for doubles, 1005 for handles and
// ids), reads take the following items with the codes the values need.
// Made on the stack for one loop or edge at a time.

#include "database/core/QeDbFiler.h"
#include "database/core/QeResBuf.h"

class HatchXDataFiler : public QeDbDwgFiler {
  QE_RX_DECLARE_MEMBERS(HatchXDataFiler)
public:
  explicit HatchXDataFiler(QeResBufPtr item) : m_current(std::move(item)) {}

  // The item last written or read: where the caller goes on.
  QeResBufPtr current() const { return m_current; }

  // A copy filer's kind; the database and version are those of a filer
  // without a controller.
  int filerType() const override { return 1; }
  // The chain has no position to move to.
  std::int64_t tell() const override { return 0; }
  void seek(std::int64_t, int) override {}

  // Every read raises eQeInvalidResBuf when no item follows or the next is
  // of another code than the value needs.
  bool rdBool() override;
  std::int8_t rdInt8() override { return 0; }
  std::uint8_t rdUInt8() override { return 0; }
  // A 1070, or the low 16 bits of a 1071.
  std::int16_t rdInt16() override;
  std::int32_t rdInt32() override;
  std::int64_t rdInt64() override { throw QeError(eQeNotApplicable); }
  double rdDouble() override;
  QeString rdString() override { return QeString(); }
  void rdBytes(void*, std::uint32_t) override {}
  QeDbHandle rdDbHandle() override;
  // Ids in no database: a handle item raises eQeNoDatabase.
  QeDbObjectId rdSoftOwnershipId() override;
  QeDbObjectId rdHardOwnershipId() override;
  QeDbObjectId rdHardPointerId() override;
  QeDbObjectId rdSoftPointerId() override;
  QeGeVector3d rdScale3d() override { return QeGeVector3d(1.0, 1.0, 1.0); }

  void wrBool(bool value) override;
  void wrInt8(std::int8_t) override {}
  void wrUInt8(std::uint8_t) override {}
  void wrInt16(std::int16_t value) override;
  void wrInt32(std::int32_t value) override;
  void wrInt64(std::int64_t) override { throw QeError(eQeNotApplicable); }
  void wrDouble(double value) override;
  void wrString(const QeString&) override {}
  void wrBytes(const void*, std::uint32_t) override {}
  void wrDbHandle(const QeDbHandle& value) override;
  void wrSoftOwnershipId(const QeDbObjectId& id) override;
  void wrHardOwnershipId(const QeDbObjectId& id) override;
  void wrHardPointerId(const QeDbObjectId& id) override;
  void wrSoftPointerId(const QeDbObjectId& id) override;
  void wrScale3d(const QeGeVector3d&) override {}

private:
  const QeResBuf* next(int code);
  void append(const QeResBufPtr& item);

  QeResBufPtr m_current;
};
