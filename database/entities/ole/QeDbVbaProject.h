#pragma once
// A drawing's embedded VBA project ("VBA_PROJECT"): one opaque block of
// bytes, kept only to be filed again. Files of 2004 and later keep the bytes
// in a section of their own and the object only their count.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObject.h"

class QeDbVbaProjectImpl : public QeDbObjectImpl {
public:
  std::vector<std::uint8_t> data;
};

class QeDbVbaProject : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbVbaProject)
public:
  static QeSmartPtr<QeDbVbaProject> createObject();

  QeDbVbaProjectImpl* projectImpl() const { return static_cast<QeDbVbaProjectImpl*>(impl()); }
  const std::vector<std::uint8_t>& data() const;
  void setData(const std::vector<std::uint8_t>& bytes);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbVbaProject(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};

using QeDbVbaProjectPtr = QeSmartPtr<QeDbVbaProject>;

void qedbVbaProjectInitClasses();
void qedbVbaProjectUninitClasses();
