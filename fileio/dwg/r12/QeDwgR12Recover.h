#pragma once

// Recover mode for damaged release 12 and older drawings: the R12 reader in
// the same order, but each step that fails is reported to the load's audit
// information and skipped. A lost file header is completed from the
// second header or from the entity-section markers, a bad table or record
// is passed over, an unreadable entity is stepped over or scanned past, a
// duplicate handle is replaced, and a reference to a missing table record
// gets a placeholder record.

#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "fileio/dwg/recover/QeDwgRecover.h"

#include <cstdint>

class QeDwgR12Recover : public QeDwgR12FileLoader, public QeDbRecover
{
  QE_RX_DECLARE_MEMBERS(QeDwgR12Recover);

public:
  QeDwgR12Recover() = default;

  // --- QeDbFilerController
  void setAuditInfo(QeAuditInfo* info) override;
  // Always through a CRC-16 stream, then the R12 binding, then the start
  // of the recover.
  void setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter = nullptr) override;
  void loadAllObjects() override;

  // --- QeDbRecover
  void reportRecoverSummary() override;

  // --- QeDwgR12FileLoader
  void loadR12File() override;
  void loadTable(int table) override;
  void addTableRecord(int table, QeR12DwgFiler* filer, QeDbSymbolTable* symbolTable, int index) override;
  bool loadEntitySection(QeDbEntityPtr& entity) override;
  void addObjectWithHandle(QeDbObject* object, uint64_t handle) override;
  bool seekSection(int64_t offset, const QeString& sectionName) override;
  void checkSectionCrc(const QeString& sectionName) override;
  bool tableRecordAt(int table, int index, QeDbObjectId& id) override;

  // After a failed entity record: positions the stream at the next record
  // that can be read; false when the list cannot go on.
  bool findNextEntity(int64_t start, int64_t length);

  // The 64-byte marker before the second header, and the markers around
  // the entity section (16 and 32 bytes).
  static const uint8_t kSecondHeaderMarker[64];
  static const uint8_t kEntityStartMarker[16];
  static const uint8_t kEntityEndMarker[32];

private:
  // Fills what the header read left at 0 from the second header at the
  // stream position; raises when it ends early.
  void readSecondHeader();
  void locateEntitySectionByMarkers();
  // Section locations the header read gave that lie outside the file are
  // set to 0 (to be found again); true when there were any.
  bool dropLocationsOutsideFile();
  // A record whose check value holds starts at `at`.
  bool isCheckedRecordAt(int64_t at, int64_t end);

  // CRC work left to the forward scans of this load, so that a file of
  // garbage cannot make them quadratic without end.
  int64_t m_scanBudget = int64_t(64) << 20;
};

void qeDwgR12RecoverInitClasses();
void qeDwgR12RecoverUninitClasses();
