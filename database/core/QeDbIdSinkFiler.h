#pragma once
// A DWG filer that only listens: every value written is dropped unless a
// derived filer looks at it, and nothing can be read back. The audit and
// the purge walks file objects out through it to see their references.

#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbObjectModel.h"
#include "kernel/QeError.h"

class QeDbIdSinkFiler : public QeDbDwgFiler {
public:
  explicit QeDbIdSinkFiler(QeDbFilerController* controller) : m_controller(controller) {}
  // Made on the stack by its walk; never counted.
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }

  QeDbDatabase* database() const override { return m_controller ? m_controller->database() : nullptr; }
  QeDbFilerController* controller() const override { return m_controller; }
  bool usesReferences() const override { return true; }

  bool rdBool() override { return none<bool>(); }
  std::int8_t rdInt8() override { return none<std::int8_t>(); }
  std::uint8_t rdUInt8() override { return none<std::uint8_t>(); }
  std::int16_t rdInt16() override { return none<std::int16_t>(); }
  std::int32_t rdInt32() override { return none<std::int32_t>(); }
  std::int64_t rdInt64() override { return none<std::int64_t>(); }
  double rdDouble() override { return none<double>(); }
  QeString rdString() override { return none<QeString>(); }
  void rdBytes(void*, std::uint32_t) override { none<int>(); }
  QeDbHandle rdDbHandle() override { return none<QeDbHandle>(); }
  QeDbObjectId rdSoftOwnershipId() override { return none<QeDbObjectId>(); }
  QeDbObjectId rdHardOwnershipId() override { return none<QeDbObjectId>(); }
  QeDbObjectId rdHardPointerId() override { return none<QeDbObjectId>(); }
  QeDbObjectId rdSoftPointerId() override { return none<QeDbObjectId>(); }

  void wrBool(bool) override {}
  void wrInt8(std::int8_t) override {}
  void wrUInt8(std::uint8_t) override {}
  void wrInt16(std::int16_t) override {}
  void wrInt32(std::int32_t) override {}
  void wrInt64(std::int64_t) override {}
  void wrDouble(double) override {}
  void wrString(const QeString&) override {}
  void wrBytes(const void*, std::uint32_t) override {}
  void wrDbHandle(const QeDbHandle&) override {}
  void wrSoftOwnershipId(const QeDbObjectId&) override {}
  void wrHardOwnershipId(const QeDbObjectId&) override {}
  void wrHardPointerId(const QeDbObjectId&) override {}
  void wrSoftPointerId(const QeDbObjectId&) override {}

private:
  template <class T>
  static T none() {
    throw QeError(eQeNotApplicable);
  }
  QeDbFilerController* m_controller;
};
