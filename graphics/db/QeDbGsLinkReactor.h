#pragma once
// The link between a graphics view and the viewport it shows: a reactor
// on the viewport that brings the view up to date when the viewport (or
// its clip entity) changes, takes the view off the device when the
// viewport is erased and puts it back at the same place when the erase is
// undone. The viewport also learns its view.

#include "database/core/QeDbObjectId.h"
#include "database/core/QeDbObjectModel.h"
#include "kernel/QeRxObject.h"

class QeGsPaperLayoutHelper;
class QeGsView;

class QeDbGsLinkReactor : public QeDbObjectReactor {
public:
  QeDbGsLinkReactor(QeGsView* view, const QeDbObjectId& objectId, QeGsPaperLayoutHelper* helper)
      : m_view(view), m_objectId(objectId), m_helper(helper) {}

  void erased(const QeDbObject* object, bool erasing) override;
  void modified(const QeDbObject* object) override;
  void goodbye(const QeDbObject* object) override;

  QeDbObjectId linkedObjectId() const { return m_objectId; }
  // Null while the object is erased.
  QeGsView* linkedView() const { return m_view; }
  // The view erased with the object, null otherwise.
  QeGsView* savedView() const { return m_savedView; }
  // Hears nothing more: its helper is going.
  void unbind() { m_helper = nullptr; }

private:
  QeGsView* m_view;
  QeDbObjectId m_objectId;
  QeGsPaperLayoutHelper* m_helper;
  QeGsView* m_savedView = nullptr;
  int m_savedIndex = -1;
};

// Links the view to the object (which must answer the viewport protocol:
// QeError_NotThatKindOfClass otherwise); 5 "Invalid input" without either.
QeSmartPtr<QeDbGsLinkReactor> qedbAttachGsLinkReactor(QeGsView* view, QeDbObject* object,
                                                      QeGsPaperLayoutHelper* helper);
// Unlinks: the object forgets the reactor, and its view when it is this
// link's. An object that no longer opens has nothing to forget: the
// reactor is dropped quietly, so that helpers can unlink while they are
// destroyed.
void qedbDetachGsLinkReactor(QeDbGsLinkReactor* reactor);
