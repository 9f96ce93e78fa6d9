#pragma once
// Stand-ins for database classes whose own code is not present: they are
// registered with the class's exact values, and their objects keep what a
// file held for them, as a proxy would: the DWG form as raw data and
// references, the DXF form as a result-buffer chain. Entities among them
// are entities, so they sit in block records like any other.

#include <cstdint>
#include <utility>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/core/QeDbPlaceholderData.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbEntity.h"
#include "database/tables/QeDbSymbolTableImpl.h"

struct QeDbClassInfo;

class QeDbPlaceholderObject : public QeDbObject {
public:
  QeRxClass* classDescriptor() const override { return m_class; }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  const QeDbPlaceholderData& placeholderData() const { return m_data; }
  void setPlaceholderClass(QeRxClass* cls) { m_class = cls; }

protected:
  explicit QeDbPlaceholderObject(QeDbObjectImpl* impl) : QeDbObject(impl) {}

private:
  QeRxClass* m_class = nullptr;
  QeDbPlaceholderData m_data;
};

class QeDbPlaceholderEntity : public QeDbEntity {
public:
  QeRxClass* classDescriptor() const override { return m_class; }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  // No drawing of its own: what the file stored with it.
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;

  const QeDbPlaceholderData& placeholderData() const { return m_data; }
  // File readers that know the class's groups fill them here.
  QeDbPlaceholderData& placeholderData() { return m_data; }
  void setPlaceholderClass(QeRxClass* cls) { m_class = cls; }

protected:
  explicit QeDbPlaceholderEntity(QeDbObjectImpl* impl) : QeDbEntity(impl) {}

private:
  QeRxClass* m_class = nullptr;
  QeDbPlaceholderData m_data;
};

// A symbol-table record of a stand-in class: the record's name and flags
// are read as for any record, the rest is kept.
class QeDbPlaceholderRecord : public QeDbPlainRecordT<QeDbSymbolTableRecord> {
public:
  QeRxClass* classDescriptor() const override { return m_class; }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  const QeDbPlaceholderData& placeholderData() const { return m_data; }
  void setPlaceholderClass(QeRxClass* cls) { m_class = cls; }

protected:
  explicit QeDbPlaceholderRecord(QeDbObjectImpl* impl) : QeDbPlainRecordT<QeDbSymbolTableRecord>(impl) {}

private:
  QeRxClass* m_class = nullptr;
  QeDbPlaceholderData m_data;
};

// Registers a stand-in descriptor for the row (raises eQeExtendedError when the name is
// registered already); the parent must be registered. Database classes get
// a creation function that makes a stand-in object of the class. A caller
// that has just looked the name up passes nameIsFree to spare a second look.
QeRxClass* qedbRegisterPlaceholderClass(const QeDbClassInfo& info, bool nameIsFree = false);
// Removes it again (eQeNotInitializedYet when it is not registered as a stand-in).
void qedbUnregisterPlaceholderClass(const QeDbClassInfo& info);
// Whether the class registered under the name is a stand-in.
bool qedbIsPlaceholderClass(const QeString& className);
// Names of the stand-ins registered now, in registration order.
std::vector<QeString> qedbPlaceholderClassNames();
// A stand-in object of a service or support class (answers the class).
QeRxObjectPtr qedbNewPlaceholderService(QeRxClass* cls);
