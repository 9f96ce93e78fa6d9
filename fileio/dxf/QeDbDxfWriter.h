#pragma once
// The controller of a DXF write: the filers it drives note each object an
// ownership reference names, so that the objects owned are written too.

#include <vector>

#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbObjectId.h"

class QeDbDxfWriter : public QeDbFilerController {
  QE_RX_DECLARE_MEMBERS(QeDbDxfWriter)
public:
  static QeSmartPtr<QeDbDxfWriter> createWriter();
  QeDbDxfWriter();
  ~QeDbDxfWriter() override;

  // A writer reads nothing back.
  QeDbObjectPtr loadObject(std::int64_t offset) override;

  // The owned objects still to write, in the order their references were
  // written.
  void appendOwnedObject(const QeDbObjectId& id) { m_owned.push_back(id); }
  const std::vector<QeDbObjectId>& ownedObjects() const { return m_owned; }
  std::vector<QeDbObjectId> takeOwnedObjects();

private:
  std::vector<QeDbObjectId> m_owned;
};

class QeDbDxfWriterPtr : public QeSmartPtr<QeDbDxfWriter> {
public:
  QeDbDxfWriterPtr() = default;
  QeDbDxfWriterPtr(const QeSmartPtr<QeDbDxfWriter>& writer) : QeSmartPtr<QeDbDxfWriter>(writer) {}
  // The controller as a writer; null for another kind of controller.
  static QeDbDxfWriterPtr query(const QeRxObject* controller);
};
