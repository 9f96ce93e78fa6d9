#pragma once
// The extension through which entities that watch other objects
// (dimensions, tolerance frames, leaders, hatches, dimension associations)
// react when a watched object changes. Notification hooks call
// notifyChanged / notifyEvent; a watcher without the extension ignores them.

#include "kernel/QeRxObject.h"

class QeDbObject;
class QeDbEntity;

class QeDbEvalWatcherPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbEvalWatcherPE)
public:
  virtual int watchedObjectChanged(QeDbEntity* watcher, const QeDbObject* watched) = 0;
  virtual void watchedObjectEvent(QeDbObject* watcher, int event) = 0;
  // The watcher itself was changed and closed (a hatch's close asks it).
  // No watcher of this system acts on it.
  virtual void watcherModified(QeDbObject* /*watcher*/) {}

  // The object's extension for this class; null for a null object or when
  // none is attached.
  static QeDbEvalWatcherPE* cast(const QeDbObject* object);
  // The extension's answer, or 0 when the entity has none.
  static int notifyChanged(QeDbEntity* watcher, const QeDbObject* watched);
  static void notifyEvent(QeDbObject* watcher, int event);
};

// Each marks its watcher modified (opened for write with notification) so that
// it recomputes; a watcher of another kind is refused (eQeNotThatKindOfClass).
class QeDbDimensionWatcherPE : public QeDbEvalWatcherPE {
public:
  int watchedObjectChanged(QeDbEntity* watcher, const QeDbObject* watched) override;
  void watchedObjectEvent(QeDbObject*, int) override {}
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
};
class QeDbFcfWatcherPE : public QeDbDimensionWatcherPE {
public:
  int watchedObjectChanged(QeDbEntity* watcher, const QeDbObject* watched) override;
};
class QeDbLeaderWatcherPE : public QeDbDimensionWatcherPE {
public:
  int watchedObjectChanged(QeDbEntity* watcher, const QeDbObject* watched) override;
};

// The class: eQeExtendedError when registered twice, eQeNotInitializedYet when removed
// unregistered.
void qedbEvalWatcherInit();
void qedbEvalWatcherUninit();
// Attaches the three watchers to the classes of dimensions, tolerance frames
// and leaders; runs once those classes are registered. Detach undoes it.
void qedbEvalWatcherAttach();
void qedbEvalWatcherDetach();
