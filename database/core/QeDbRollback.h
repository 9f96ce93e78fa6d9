#pragma once
// Changes made to a drawing only for as long as a scope runs: they are
// recorded in an undo filer of the scope's own and undone when it ends,
// whether or not the drawing records undo, and without touching the undo
// its caller keeps.

#include "kernel/QeRxObject.h"

class QeDbDatabase;
class QeDbUndoFiler;
class QeDbUndoFilerImpl;

class QeDbRollbackScope {
public:
  explicit QeDbRollbackScope(QeDbDatabase* db);
  ~QeDbRollbackScope();
  QeDbRollbackScope(const QeDbRollbackScope&) = delete;
  QeDbRollbackScope& operator=(const QeDbRollbackScope&) = delete;

  // Undoes the changes and gives the drawing its undo back; once.
  void rollBack();

private:
  QeDbDatabase* m_db;
  QeDbUndoFiler* m_callerFiler;
  bool m_callerRecording;
  QeSmartPtr<QeDbUndoFilerImpl> m_filer;
  bool m_open = true;
};
