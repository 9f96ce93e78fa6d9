#pragma once
// Keeps the model layout and the current paper layout in step with the
// header variables they mirror (insertion base, extents, limits, limit
// check, paper UCS name, paper linetype scaling). One reactor serves every
// database; it is registered after a load and on new databases.

#include "database/core/QeDbDatabaseReactor.h"

class QeDbLayoutUpdater : public QeDbDatabaseReactor {
public:
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }

  void changedINSBASE(const QeDbDatabase* db) override;
  void changedEXTMIN(const QeDbDatabase* db) override;
  void changedEXTMAX(const QeDbDatabase* db) override;
  void changedLIMMIN(const QeDbDatabase* db) override;
  void changedLIMMAX(const QeDbDatabase* db) override;
  void changedLIMCHECK(const QeDbDatabase* db) override;
  void changedPINSBASE(const QeDbDatabase* db) override;
  void changedPLIMCHECK(const QeDbDatabase* db) override;
  void changedPEXTMIN(const QeDbDatabase* db) override;
  void changedPEXTMAX(const QeDbDatabase* db) override;
  void changedPLIMMIN(const QeDbDatabase* db) override;
  void changedPLIMMAX(const QeDbDatabase* db) override;
  void changedPUCSNAME(const QeDbDatabase* db) override;
  void changedPSLTSCALE(const QeDbDatabase* db) override;
};

QeDbLayoutUpdater* qedbLayoutUpdater();
// Registers the updater on the database once.
void qedbRegisterLayoutUpdater(QeDbDatabase* db);
