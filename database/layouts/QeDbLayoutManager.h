#pragma once
// The layout operations of a database (find, count, current layout, create,
// delete, rename, make current), the repair pass the loaders run after a
// drawing is read, and the layout manager: one per host, a forwarder to the
// database operations that also keeps the observers of layout events.

#include <functional>
#include <utility>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbLayout;
class QeDbPlotSettingsValidator;

class QeDbLayoutManagerReactor : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbLayoutManagerReactor)
public:
  ~QeDbLayoutManagerReactor() override = default;
  virtual void onLayoutCreated(const QeString& name, const QeDbObjectId& id) {}
  virtual void onLayoutRemoving(const QeString& name, const QeDbObjectId& id) {}
  virtual void onLayoutRemoved(const QeString& name, const QeDbObjectId& id) {}
  virtual void onLayoutRemoveAborted(const QeString& name, const QeDbObjectId& id) {}
  virtual void onLayoutCopying(const QeString& name, const QeDbObjectId& id) {}
  virtual void onLayoutCopied(const QeString& name, const QeDbObjectId& id, const QeString& newName,
                              const QeDbObjectId& newId) {}
  virtual void onLayoutCopyAborted(const QeString& name, const QeDbObjectId& id) {}
  virtual void onLayoutRenaming(const QeString& oldName, const QeString& newName, const QeDbObjectId& id) {}
  virtual void onLayoutRenamed(const QeString& oldName, const QeString& newName, const QeDbObjectId& id) {}
  virtual void onLayoutRenameAborted(const QeString& oldName, const QeString& newName, const QeDbObjectId& id) {}
  virtual void onLayoutSwitched(const QeString& name, const QeDbObjectId& id) {}
  // Never fired.
  virtual void onReserved() {}
  virtual void onLayoutDeactivating(const QeString& name, const QeDbObjectId& id) {}
};

class QeDbLayoutManager : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbLayoutManager)
public:
  ~QeDbLayoutManager() override;

  virtual void setCurrentLayout(QeDbDatabase* db, const QeDbObjectId& layoutId);
  virtual QeString currentLayoutName(QeDbDatabase* db, bool allowModel);
  virtual QeDbObjectId currentSpaceId(QeDbDatabase* db);
  virtual QeDbObjectId findLayoutNamed(QeDbDatabase* db, const QeString& name);
  virtual void deleteLayout(QeDbDatabase* db, const QeString& name);
  virtual QeDbObjectId createLayout(QeDbDatabase* db, const QeString& name, QeDbObjectId* blockId = nullptr);
  virtual void renameLayout(QeDbDatabase* db, const QeString& oldName, const QeString& newName);
  // Cloning between databases needs the clone drivers, which are not
  // reachable here: the copy is refused (null id, copy-aborted notice).
  virtual QeDbObjectId copyLayout(QeDbDatabase* target, QeDbLayout* source, const QeString& newName,
                                  int newTabOrder);
  // Both raise eQeNotImplementedYet.
  virtual void reserved1();
  virtual void reserved2();
  virtual int countLayouts(QeDbDatabase* db);
  virtual void addReactor(QeDbLayoutManagerReactor* reactor);
  virtual void removeReactor(QeDbLayoutManagerReactor* reactor);

  // Sends one notification to every reactor listed when the fan-out starts
  // that is still listed when its turn comes.
  void fireEach(const std::function<void(QeDbLayoutManagerReactor*)>& call);
  int reactorCount() const { return static_cast<int>(m_reactors.size()); }

protected:
  QeDbLayoutManager() = default;

private:
  std::vector<QeSmartPtr<QeDbLayoutManagerReactor>> m_reactors;
};

using QeDbLayoutManagerPtr = QeSmartPtr<QeDbLayoutManager>;

// A new manager with no reactors (the creation function of its class).
QeDbLayoutManagerPtr qedbNewLayoutManager();

// The manager of the database's host (null without one).
QeDbLayoutManager* qedbLayoutManagerOf(QeDbDatabase* db);
// The validator of the database's host; a process-wide one when the host
// has none, so that loads never depend on the host.
QeDbPlotSettingsValidator* qedbPlotValidatorOf(QeDbDatabase* db);

// "headerSysVarChanged" with the name to the database's reactors.
void qedbFireHeaderVariableChanged(QeDbDatabase* db, const QeString& name);
void qedbFireHeaderVariableWillChange(QeDbDatabase* db, const QeString& name);

// Layout operations of a database.
namespace qedblayout {
// Model space when TILEMODE is 1, else paper space.
QeDbObjectId currentSpaceId(QeDbDatabase* db);
// The layout id kept in the current space's block record.
QeDbObjectId currentLayoutId(QeDbDatabase* db);
// The dictionary key of the layout of the current space (paper space
// unless allowModel); empty when not found.
QeString currentLayoutName(QeDbDatabase* db, bool allowModel);
// Key lookup without regard to case; the null id when absent.
QeDbObjectId findLayoutNamed(QeDbDatabase* db, const QeString& name);
int countLayouts(QeDbDatabase* db);
void setCurrentLayout(QeDbDatabase* db, const QeDbObjectId& layoutId);
// eQeSetActiveLayoutFailed when no layout has the name.
void setCurrentLayoutByName(QeDbDatabase* db, const QeString& name);
void deleteLayout(QeDbDatabase* db, const QeString& name);
QeDbObjectId createLayout(QeDbDatabase* db, const QeString& name, QeDbObjectId* blockId = nullptr);
void renameLayout(QeDbDatabase* db, const QeString& oldName, const QeString& newName);

// The common creation step: eQeInvalidLayoutName for a refused name (checked
// before anything is added); the layout joins the dictionary last.
QeDbObjectId newLayoutForBlock(QeDbDatabase* db, const QeString& name, const QeDbObjectId& blockId);
QeDbObjectId createModelLayout(QeDbDatabase* db, const QeDbObjectId& modelSpaceId);
QeDbObjectId createDefaultPaperLayout(QeDbDatabase* db, const QeDbObjectId& paperSpaceId, int tabOrder);
// A release-12 drawing's paper layout was made before its header was read:
// it takes the header's paper extents, limits and insertion base, so that
// paper space made current keeps the file's values.
void adoptPaperHeaderValues(QeDbDatabase* db);
// A layout for a block record that has lost its own (a recover makes these):
// bound both ways, last in tab order, its viewport list taken from the
// block. A name the dictionary holds moves on to "Layout%d" from the entry
// count, as any new layout's does.
QeDbObjectId createLayoutForBlock(QeDbDatabase* db, const QeString& name, const QeDbObjectId& blockId);

// After a drawing is read: every kept layout bound both ways to a block
// record that opens, no two layouts on one record, "Model" and one paper
// layout present, tab orders 0..n-1. fromDxf: the drawing came from DXF;
// the viewport lists are then rebuilt from the blocks.
void repairLayouts(QeDbDatabase* db, bool fromDxf = false);

// Model layout first, then the paper layouts in the layout dictionary's
// storage order (erased entries skipped): the order the extraction walks.
std::vector<QeDbObjectId> layoutsInWalkOrder(QeDbDatabase* db);
// The same walk with each layout's key in the layout dictionary: two
// entries of one key are both there.
std::vector<std::pair<QeString, QeDbObjectId>> layoutEntriesInWalkOrder(QeDbDatabase* db);
}  // namespace qedblayout

// Iterator over its own copy of an array of objects.
class QeRxArrayIterator : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeRxArrayIterator)
public:
  explicit QeRxArrayIterator(std::vector<QeRxObjectPtr> objects) : m_objects(std::move(objects)) {}
  virtual bool done() const { return m_position >= m_objects.size(); }
  // False at the end; else steps and answers whether it is not at the end.
  virtual bool next();
  // Null when done.
  virtual QeRxObjectPtr object() const;

private:
  std::vector<QeRxObjectPtr> m_objects;
  std::size_t m_position = 0;
};

QeSmartPtr<QeRxArrayIterator> qeNewArrayIterator(const std::vector<QeRxObjectPtr>& objects);
