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
  // Listens to the viewport's clip entity too (null: to none), so that a
  // change of its outline reaches the view. An entity that no longer opens
  // is left quietly.
  void watchClip(const QeDbObjectId& clipId);
  QeDbObjectId watchedClip() const { return m_clipId; }

private:
  // The notifying object is the clip entity, not the viewport.
  bool fromClip(const QeDbObject* object) const;
  void clipChanged();
  QeGsView* m_view;
  QeDbObjectId m_objectId;
  QeGsPaperLayoutHelper* m_helper;
  QeGsView* m_savedView = nullptr;
  int m_savedIndex = -1;
  QeDbObjectId m_clipId;
};

// Links the view to the object (which must answer the viewport protocol:
// QeError_NotThatKindOfClass otherwise); eQeInvalidInput without either.
QeSmartPtr<QeDbGsLinkReactor> qedbAttachGsLinkReactor(QeGsView* view, QeDbObject* object,
                                                      QeGsPaperLayoutHelper* helper);
// Unlinks: the object forgets the reactor, and its view when it is this
// link's. An object that no longer opens has nothing to forget: the
// reactor is dropped quietly, so that helpers can unlink while they are
// destroyed.
void qedbDetachGsLinkReactor(QeDbGsLinkReactor* reactor);

// The link of a model-space view to its viewport record: a change of the
// record copies the record's whole view into the graphics view.
class QeDbGsLinkReactorMS : public QeDbObjectReactor {
public:
  QeDbGsLinkReactorMS(QeGsView* view, const QeDbObjectId& objectId) : m_view(view), m_objectId(objectId) {}
  void modified(const QeDbObject* object) override;
  void goodbye(const QeDbObject* object) override;
  QeDbObjectId linkedObjectId() const { return m_objectId; }
  QeGsView* linkedView() const { return m_view; }

private:
  QeGsView* m_view;
  QeDbObjectId m_objectId;
};

// Links a model-space view to a viewport record (eQeInvalidInput
// without either; QeError_NotThatKindOfClass for an object without the
// viewport protocol).
QeSmartPtr<QeDbGsLinkReactorMS> qedbAttachModelViewLinkReactor(QeGsView* view, QeDbObject* object);
// Unlinks quietly when the record no longer opens; the record's view goes
// back to a model-space view still linked to it.
void qedbDetachModelViewLinkReactor(QeDbGsLinkReactorMS* reactor);
