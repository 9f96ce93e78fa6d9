#pragma once
// What a database keeps for the object model: its reactor lists, the objects
// changed under open transactions, the undo flags of the write check and the
// undo filer it owns.

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/QeArray.h"
#include "kernel/QeRxObject.h"

class QeDbObject;
class QeDbDatabaseReactor;
struct QeDbReactorLink;
class QeDbTransactionReactor;
class QeDbUndoFiler;
class QeDbStub;

// Bits of the object model's undo flags.
namespace QeDbUndoFlags {
inline constexpr std::uint32_t kReplay = 0x1;   // an undo or redo replay runs
inline constexpr std::uint32_t kPending = 0x2;  // partial record header due from the caller
inline constexpr std::uint32_t kForce = 0x4;    // next write check records anyway
inline constexpr std::uint32_t kGroup = 0x8;    // an undo group is open
}  // namespace QeDbUndoFlags

// One object changed under a transaction; holds a reference to it.
struct QeDbTransactionNode {
  QeDbObject* object = nullptr;
  QeDbTransactionNode* older = nullptr;
  QeDbTransactionNode* newer = nullptr;
};

struct QeDbDatabaseModelState {
  QeDbDatabaseModelState();
  ~QeDbDatabaseModelState();
  QeDbDatabaseModelState(const QeDbDatabaseModelState&) = delete;
  QeDbDatabaseModelState& operator=(const QeDbDatabaseModelState&) = delete;

  // One registration handle per addReactor, in registration order; no
  // reference to the reactors.
  std::vector<std::shared_ptr<QeDbReactorLink>> databaseReactors;
  // Per-database service objects, held for the database's life.
  QeArray<QeRxObjectPtr> serviceSlots;
  QeArray<QeSmartPtr<QeDbTransactionReactor>> transactionReactors;
  std::uint32_t undoFlags = 0;
  QeDbTransactionNode* newest = nullptr;
  QeDbTransactionNode* oldest = nullptr;
  bool outermostEnded = false;
  // The undo filer made for the database (counted), and the group depth.
  QeDbUndoFiler* undoFiler = nullptr;
  int undoGroupDepth = 0;
  // The object whose partial record header was written last.
  QeDbStub* pendingHeader = nullptr;

  // The service object of type T; made on first use when `create` is set.
  template <class T>
  T* serviceSlot(bool create) {
    for (QeArray<QeRxObjectPtr>::size_type i = 0; i < serviceSlots.length(); ++i)
      if (auto* slot = dynamic_cast<T*>(serviceSlots[i].get())) return slot;
    if (!create) return nullptr;
    QeSmartPtr<T> slot = QeRxObjectImpl<T>::createObject();
    serviceSlots.append(QeRxObjectPtr(slot.get()));
    return slot.get();
  }
  // Lets the service object of type T go (a later serviceSlot makes a new one).
  template <class T>
  void dropServiceSlot() {
    for (QeArray<QeRxObjectPtr>::size_type i = 0; i < serviceSlots.length(); ++i)
      if (dynamic_cast<T*>(serviceSlots[i].get())) {
        serviceSlots.removeAt(i);
        return;
      }
  }

  void appendTransactionObject(QeDbObject* object);
  // Drops every node and its reference.
  void clearTransactionObjects();
};
