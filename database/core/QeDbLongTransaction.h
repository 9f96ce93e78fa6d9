#pragma once
// The state of one long transaction: the entities of a block copied into
// another block (check-out), edited there and brought back (check-in) or
// dropped (abort). The object keeps the copies with their flags (the work
// set), the two blocks, the reference through which the block is edited and
// the map from source objects to their copies. While it is open the
// reference sits on a locked "<layer>-RefEdit<n>" layer and the source
// objects of the copies are hidden. The manager (QeApLongTransactionManager)
// drives it.

#include <cstdint>
#include <map>

#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObject.h"

// Work-set flags.
namespace QeDbWorkSetFlag {
// A checked-out copy: its source is hidden while the transaction is open.
inline constexpr std::uint8_t kPrimary = 0x01;
// Removed from the work set: skipped and never erased by eraseWorkSet.
inline constexpr std::uint8_t kRemoved = 0x02;
// Listed by the caller after the first null id: kept without a copy.
inline constexpr std::uint8_t kSecondary = 0x04;
// Spared by eraseWorkSet(true).
inline constexpr std::uint8_t kKeep = 0x08;
// The source stays hidden at abort (it was invisible when copied).
inline constexpr std::uint8_t kWasInvisible = 0x20;
}  // namespace QeDbWorkSetFlag

class QeDbLongTransWorkSetIterator;
using QeDbLongTransWorkSetIteratorPtr = QeSmartPtr<QeDbLongTransWorkSetIterator>;

class QeDbLongTransactionImpl : public QeDbObjectImpl {
public:
  ~QeDbLongTransactionImpl() override;
  std::int32_t transactionType = 0;
  QeDbObjectId originBlockId;
  QeDbObjectId destinationBlockId;
  QeDbObjectId referenceId;
  QeDbObjectId referenceLayerId;
  std::map<QeDbObjectId, std::uint8_t> workSet;
  QeDbIdMappingPtr idMapping;
  QeDbObjectId savedCurrentLayerId;
  // The origin's database when it is another one (counted): the map's and
  // the undo records' ids lead into it, so it lives as long as this object,
  // also after its owner let it go.
  QeDbDatabase* originDatabase = nullptr;
};

class QeDbLongTransaction : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbLongTransaction)
public:
  static QeSmartPtr<QeDbLongTransaction> createObject() { return qedbCreateObject<QeDbLongTransaction>(); }

  // Undo records (opcodes after the class and before the database address).
  enum UndoOpcode : std::int16_t { kCheckIn = 0, kCheckInRedo = 1, kCheckOut = 2, kCheckOutRedo = 3 };

  // 0 both blocks in one database, 1 the origin is an external drawing of
  // the destination's, 2 any other database.
  int type() const;
  void setType(int type);
  QeDbObjectId originBlockId() const;
  void setOriginBlockId(const QeDbObjectId& id);
  QeDbObjectId destinationBlockId() const;
  void setDestinationBlockId(const QeDbObjectId& id);
  QeDbObjectId referenceId() const;
  QeDbObjectId referenceLayerId() const;
  QeDbObjectId savedCurrentLayerId() const;
  void setSavedCurrentLayerId(const QeDbObjectId& id);
  QeDbIdMapping* idMapping() const;
  void setIdMapping(QeDbIdMapping* map);
  // Keeps the origin's database alive (another database than this one's).
  void holdOriginDatabase(QeDbDatabase* db);
  QeDbDatabase* originDatabase() const;

  // The work set: flags of an id (0 and false when absent).
  bool workSetFlags(const QeDbObjectId& id, std::uint8_t& flags) const;
  void setWorkSetFlags(const QeDbObjectId& id, std::uint8_t flags);
  const std::map<QeDbObjectId, std::uint8_t>& workSet() const;

  // Stores the reference, moves it onto a new locked layer and hides the
  // sources of the primary copies.
  void beginOnReference(const QeDbObjectId& referenceId);
  void recordCheckOut();
  void recordCheckIn();
  // For type 1: makes the saved layer current again when the map cloned the
  // destination's current layer.
  void restoreCurrentLayer();
  // Erases the temporary layer and puts the reference back on its layer.
  void restoreReferenceLayer();
  // Erases the work set's objects, those marked removed never, those marked
  // to keep not when keepMarked is set.
  void eraseWorkSet(bool keepMarked);
  void showSourceObjects();
  bool isInWorkSet(const QeDbObjectId& id, bool withRemoved = false) const;
  QeDbLongTransWorkSetIteratorPtr newWorkSetIterator(bool withRemoved = false, bool withNonPrimary = false) const;

  int onErase(bool erasing) override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  void applyUndoRecord(QeDbDwgFiler* undoFiler, QeRxClass* cls) override;

  QeDbLongTransactionImpl* transactionImpl() const;

protected:
  explicit QeDbLongTransaction(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};
using QeDbLongTransactionPtr = QeSmartPtr<QeDbLongTransaction>;

// Walks the work set in id order.
class QeDbLongTransWorkSetIterator : public QeRxObject {
public:
  QeDbLongTransWorkSetIterator(const std::map<QeDbObjectId, std::uint8_t>* workSet, QeDbObjectPtr owner)
      : m_workSet(workSet), m_owner(std::move(owner)) {}
  void start(bool withRemoved, bool withNonPrimary);
  bool done() const { return m_position == m_workSet->end(); }
  void next();
  // The null id at the end.
  QeDbObjectId objectId() const;
  bool isErased() const;
  bool isRemoved() const;
  bool isPrimary() const;

private:
  void skip();
  const std::map<QeDbObjectId, std::uint8_t>* m_workSet;
  QeDbObjectPtr m_owner;  // keeps the work set alive
  std::map<QeDbObjectId, std::uint8_t>::const_iterator m_position;
  bool m_withRemoved = false;
  bool m_withNonPrimary = false;
};

// Writes the pairs of a map into an undo record and reads them back into a
// new counted map.
void qedbWriteIdMappingUndo(QeDbDwgFiler* filer, const QeDbIdMapping* map);
QeDbIdMappingPtr qedbReadIdMappingUndo(QeDbDwgFiler* filer);

void qedbLongTransactionInitClasses();
void qedbLongTransactionUninitClasses();
