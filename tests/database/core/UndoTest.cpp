/*
 * Checks the undo records that a database writes, using an in-memory filer as its undo filer. The
 * tests act on the database and then read class, opcode and values back from that filer in the
 * order of writing, so a value left unread would shift the reads after it. With recording off or
 * suppressed, a change must still take effect but leave no record. The dimension test also feeds a
 * record back into the restore and checks the redo record this leaves behind. For that test the
 * database keeps its dimension variables in a plain map, where they can be set and compared
 * directly.
 */
#include <gtest/gtest.h>

#include <map>

#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeResBuf.h"

namespace {

// A database whose dimension variables live in a map by group code.
class MapDimImpl : public QeDbDatabaseImpl {
public:
  std::map<int, std::int16_t> vars;
  QeResBufPtr dimVarByCode(int code) const override {
    // A code that was never set reads as 0 instead of giving a null buffer. The lookup uses find
    // because the method is const and must not add an entry.
    auto it = vars.find(code);
    return QeResBuf::newInt16(code, it == vars.end() ? 0 : it->second);
  }
  void setDimVarByCode(const QeResBuf* value, QeDbDatabase*) override { vars[value->restype()] = value->getInt16(); }
};

class MapDimDatabase : public QeDbDatabase {
public:
  MapDimDatabase() : QeDbDatabase(new MapDimImpl(), nullptr) {}
  // The cast holds because the constructor gives the base class a MapDimImpl.
  MapDimImpl* dims() const { return static_cast<MapDimImpl*>(dbImpl()); }
};

class CoreUndo : public ::testing::Test {
protected:
  void SetUp() override {
    coreTestRegisterClasses();
    db = QeDbDatabasePtr(new MapDimDatabase(), kQeAdoptRef);
    db->setUndoFilerObject(&filer);
  }
  // The database is given only the address of the filer, so it is detached before the fixture's
  // members are destroyed.
  void TearDown() override { db->setUndoFilerObject(nullptr); }
  // Reads the class and opcode at the head of the next record.
  std::int16_t nextOpcode() {
    // Call this only with the filer at the start of a record; it leaves the position on the
    // record's first value.
    EXPECT_EQ(filer.rdClass(), QeDbDatabase::desc());
    return filer.rdInt16();
  }
  // Declared before db, so it is destroyed after it and the address the database holds stays valid
  // for the database's lifetime.
  MemoryDwgFiler filer;
  QeDbDatabasePtr db;
};

TEST_F(CoreUndo, FileVersionRecordAndTheGate) {
  db->setOriginalFileVersion(23, 1);
  EXPECT_EQ(nextOpcode(), 1);
  // The record holds 31 and 8, not the 23 and 1 just passed in; the new pair is found in the
  // database itself.
  EXPECT_EQ(filer.rdInt16(), 31);
  EXPECT_EQ(filer.rdInt16(), 8);
  EXPECT_EQ(filer.bytesRemaining(), 0);
  int maint = 0;
  EXPECT_EQ(db->originalFileVersion(&maint), 23);
  EXPECT_EQ(maint, 1);

  // Recording off: stored, nothing written.
  db->setUndoRecording(false);
  EXPECT_EQ(db->undoFiler(), nullptr);
  db->setOriginalFileVersion(25, 2);
  EXPECT_EQ(filer.bytesRemaining(), 0);
  EXPECT_EQ(db->originalFileVersion(), 25);
  // Suppressed: nothing written either.
  db->setUndoRecording(true);
  // Suppression is a second gate beside the recording switch, which is on again here. It has to be
  // paired with restoreUndo, after which the same filer is in use again.
  db->dbImpl()->suppressUndo();
  db->setOriginalFileVersion(27, 0);
  EXPECT_EQ(filer.bytesRemaining(), 0);
  db->dbImpl()->restoreUndo();
  EXPECT_EQ(db->undoFiler(), &filer);
}

TEST_F(CoreUndo, LongTransactionAndLayoutRecords) {
  QeDbObjectId a = db->objectIdOfHandle(0x10, true);
  // Each call records the value it replaces: the first record holds the null id from before, the
  // second holds a.
  db->setCurrentLongTransaction(a);
  db->setCurrentLongTransaction(QeDbObjectId());
  EXPECT_EQ(nextOpcode(), 10);
  EXPECT_TRUE(filer.rdSoftPointerId().isNull());
  EXPECT_EQ(nextOpcode(), 10);
  EXPECT_EQ(filer.rdSoftPointerId(), a);
  db->writeCurrentLayoutUndo(a, QeDbObjectId());
  EXPECT_EQ(nextOpcode(), 2);
  EXPECT_EQ(filer.rdSoftPointerId(), a);
  EXPECT_TRUE(filer.rdSoftPointerId().isNull());
  db->writeXrefStateUndo(QeDbDatabase::kUndoXrefUnload, a, true, false);
  EXPECT_EQ(nextOpcode(), 4);
  EXPECT_EQ(filer.rdSoftPointerId(), a);
  EXPECT_TRUE(filer.rdBool());
  EXPECT_FALSE(filer.rdBool());
}

TEST_F(CoreUndo, GroupBookkeeping) {
  db->setUndoStateFlags(db->undoStateFlags() | 0x08 | 0x20 | 0x80);
  // A separate filer feeds the mark values, while records still go to the fixture's filer. It
  // holds two values for three calls; the third is made when bit 0x80 is already clear, and it
  // writes a record.
  MemoryDwgFiler marks;
  marks.wrInt32(5);
  marks.wrInt32(1);
  db->undoMarkStep(&marks);  // 5: bit 0x80 stays
  EXPECT_TRUE(db->undoStateFlags() & 0x80);
  db->undoMarkStep(&marks);  // 1: bit 0x80 goes
  EXPECT_FALSE(db->undoStateFlags() & 0x80);
  db->undoMarkStep(&marks);  // now a -5 record, bits 0x08 and 0x20 cleared
  EXPECT_EQ(nextOpcode(), -5);
  EXPECT_EQ(db->undoStateFlags() & 0x28, 0u);
  // The step before cleared bit 0x20, so it is set again to show that the group's end clears it
  // too.
  db->setUndoStateFlags(db->undoStateFlags() | 0x20);
  db->writeUndoGroupEnd();
  EXPECT_EQ(nextOpcode(), -4);
  EXPECT_EQ(db->undoStateFlags() & 0x20, 0u);
}

TEST_F(CoreUndo, DimensionGroupRestoreLeavesARedoRecord) {
  auto* dims = static_cast<MapDimDatabase*>(db.get())->dims();
  dims->vars[271] = 4;
  dims->vars[272] = 2;
  // The record being undone holds the values to bring back.
  QeResBufPtr chain = QeResBuf::newInt16(271, 7);
  // The buffer made here is a temporary, so the chain relies on setNext keeping a reference of its
  // own.
  chain->setNext(QeResBuf::newInt16(272, 9).get());
  db->writeDimensionVariablesUndo(chain.get());
  EXPECT_EQ(nextOpcode(), 5);
  MemoryDwgFiler record;
  // The opcode has already been read, so the copy starts at the values, which is where the restore
  // begins reading. Moving the filer to its end afterwards makes the next read start at the redo
  // record.
  record.bytes.assign(filer.bytes.begin() + static_cast<long>(filer.pos), filer.bytes.end());
  filer.pos = filer.bytes.size();
  db->restoreDimensionVariables(&record);
  EXPECT_EQ(dims->vars[271], 7);
  EXPECT_EQ(dims->vars[272], 9);
  // The restore must read the closing buffer as well as the two values, or the position would be
  // left inside the record.
  EXPECT_EQ(record.bytesRemaining(), 0);
  // The redo record holds the values before the undo.
  EXPECT_EQ(nextOpcode(), 5);
  QeResBufPtr r1 = qedbReadResBuf(&filer);
  QeResBufPtr r2 = qedbReadResBuf(&filer);
  QeResBufPtr end = qedbReadResBuf(&filer);
  EXPECT_EQ(r1->restype(), 271);
  EXPECT_EQ(r1->getInt16(), 4);
  EXPECT_EQ(r2->restype(), 272);
  EXPECT_EQ(r2->getInt16(), 2);
  // A buffer of type 0 closes the chain in the record.
  EXPECT_EQ(end->restype(), 0);
}

TEST_F(CoreUndo, AddedObjectsLeaveAnObjectRecord) {
  auto obj = coreNew<CoreTestObject>();
  db->addObject(obj.get());
  // This record is headed by the object's class, not the database's, so nextOpcode does not fit
  // here. The opcode 2 is also used for layout records, and the class tells the two apart.
  EXPECT_EQ(filer.rdClass(), QeDbObject::desc());
  EXPECT_EQ(filer.rdInt16(), 2);
  EXPECT_EQ(filer.bytesRemaining(), 0);
}

TEST_F(CoreUndo, SummaryInfoRecord) {
  const QeString fields[8] = {u"t", u"s", u"a", u"k", u"c", u"l", u"r", u"h"};
  const QeString keys[1] = {u"K"};
  const QeString values[1] = {u"V"};
  db->writeSummaryInfoUndo(fields, keys, values, 1);
  EXPECT_EQ(nextOpcode(), 13);
  // The eight fields come first in the order of the array, then the number of pairs, then the key
  // and value of the pair.
  for (const QeString& f : fields) EXPECT_EQ(filer.rdString(), f);
  EXPECT_EQ(filer.rdInt32(), 1);
  EXPECT_EQ(filer.rdString(), QeString(u"K"));
  EXPECT_EQ(filer.rdString(), QeString(u"V"));
  db->writeCloneDoneUndo();
  EXPECT_EQ(nextOpcode(), 12);
}

}  // namespace
