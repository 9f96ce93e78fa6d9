// A partial load: objects stay on file until they are opened, the reader
// stays with the database, and finishing the load gives the database a
// whole load gives.
#include "DwgLoadSupport.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbBlockGraphAudit.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbEntity.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbXrefOperations.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "kernel/QeStreamBuf.h"

namespace
{
class DwgPartialLoad : public DwgLoadTest
{
protected:
  // What tells two loads of a file apart: each object's class, erased state
  // and owner, the names of records, the entities of each block in order,
  // and the header values a load sets at its end. Opening every id reads
  // what is still on file.
  static std::string signature(QeDbDatabase* db)
  {
    std::ostringstream out;
    int maintenance = 0;
    out << "original " << db->originalFileVersion(&maintenance) << "." << maintenance << " seed "
        << db->handseed().value() << "\n";
    for (QeDbStub* stub : dwgStubsOf(db))
    {
      QeDbObjectId id(stub);
      QeDbObjectPtr object;
      if (id.openObject(object, QeDb::kForRead, true) != 0 || !object)
      {
        out << std::hex << stub->handle().value() << " none\n";
        continue;
      }
      out << std::hex << stub->handle().value() << std::dec << " " << object->classDescriptor()->className().toUtf8()
          << (object->isErased() ? " erased" : "") << " owner " << std::hex << object->ownerId().handle().value()
          << std::dec;
      if (auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get()))
        out << " " << record->getName().toUtf8();
      if (QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(object.get()))
        for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block.get()); !it->done(); it->step())
          out << " " << std::hex << it->objectId().handle().value() << std::dec;
      out << "\n";
    }
    return out.str();
  }
};

const char* const kPartialDrawings[] = {"sample_AC1014.dwg", "sample_AC1015.dwg", "sample_2000.dwg", "sample_AC1018.dwg",
                                         "sample_AC1021.dwg", "sample_AC1024.dwg", "sample_AC1027.dwg"};

TEST_F(DwgPartialLoad, ObjectsStayOnFileUntilTheyAreOpened)
{
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1027.dwg"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = dwgLoadCorpusDrawing(file, true);
    if (!db)
      continue;
    // The reader stays for what is still on file; the load itself is over.
    ASSERT_NE(qedbCurrentController(db.get()), nullptr);
    EXPECT_TRUE(qedbCurrentController(db.get())->isPartialLoad());
    EXPECT_FALSE(db->isBeingLoaded());
    const int total = int(dwgStubsOf(db.get()).size());
    const int before = dwgStubsWith(db.get(), QeDbStubFlags::kNotLoaded);
    EXPECT_GT(before, total / 2) << "of " << total;
    // One object opened is read, and not the rest of the file with it.
    QeDbStub* last = nullptr;
    for (QeDbStub* stub : dwgStubsOf(db.get()))
      if (stub->hasFlag(QeDbStubFlags::kNotLoaded))
        last = stub;
    ASSERT_NE(last, nullptr);
    QeDbObjectPtr object;
    ASSERT_EQ(QeDbObjectId(last).openObject(object, QeDb::kForRead, true), 0);
    ASSERT_TRUE(object);
    EXPECT_FALSE(last->hasFlag(QeDbStubFlags::kNotLoaded));
    object.release();
    const int after = dwgStubsWith(db.get(), QeDbStubFlags::kNotLoaded);
    EXPECT_LT(after, before);
    EXPECT_GT(after, before - 20);
    // Finished, every object is in and the reader is gone; again, nothing.
    db->completeLoading();
    EXPECT_EQ(dwgStubsWith(db.get(), QeDbStubFlags::kNotLoaded), 0);
    EXPECT_EQ(qedbCurrentController(db.get()), nullptr);
    EXPECT_FALSE(db->isBeingLoaded());
    const std::string finished = signature(db.get());
    db->completeLoading();
    EXPECT_EQ(signature(db.get()), finished);
  }
}

TEST_F(DwgPartialLoad, AFinishedPartialLoadIsAWholeLoad)
{
  for (const char* file : kPartialDrawings)
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr whole = dwgLoadCorpusDrawing(file);
    if (!whole)
      continue;
    EXPECT_EQ(qedbCurrentController(whole.get()), nullptr);
    const std::string expected = signature(whole.get());
    // Objects opened before the rest is read, model space's among them.
    QeDbDatabasePtr partial = dwgLoadCorpusDrawing(file, true);
    {
      QeDbObjectPtr space = partial->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
      QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(space.get());
      ASSERT_TRUE(block);
      int opened = 0;
      for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block.get()); !it->done() && opened < 5;
           it->step(), ++opened)
      {
        QeDbObjectPtr entity;
        EXPECT_EQ(it->objectId().openObject(entity, QeDb::kForRead), 0);
      }
      QeDbObjectPtr layers = partial->layerTableId().openObjectOrThrow(QeDb::kForRead);
    }
    EXPECT_GT(dwgStubsWith(partial.get(), QeDbStubFlags::kNotLoaded), 0);
    partial->completeLoading();
    EXPECT_EQ(signature(partial.get()), expected);
    // Finishing a whole load changes nothing.
    whole->completeLoading();
    EXPECT_EQ(signature(whole.get()), expected);
  }
  // Nor does it for a database no file filled.
  QeDbDatabasePtr empty = dwgNewDatabase();
  EXPECT_EQ(dwgResultOf([&] { empty->completeLoading(); }), 0);
}

// Before the rest is read, each block already draws what it holds, in the
// order it is drawn, and model space spans what it spans in a whole load.
TEST_F(DwgPartialLoad, AnUnfinishedLoadDrawsEachBlockAsTheWholeLoad)
{
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1014.dwg", "sample_AC1027.dwg"})
  {
    SCOPED_TRACE(file);
    // Per block by handle: blocks a whole load purges are still there before the finish.
    const auto drawn = [](QeDbDatabase* db, QeGeExtents3d& modelBox)
    {
      std::map<uint64_t, std::string> order;
      std::vector<QeDbObjectId> blocks{db->modelSpaceId()};
      qedbgraph::blockIds(db, blocks);
      for (const QeDbObjectId& blockId : blocks)
      {
        QeDbObjectPtr block = blockId.openObjectOrThrow(QeDb::kForRead);
        std::ostringstream out;
        for (const QeDbObjectId& id : qedbDrawOrderOfBlock(block.get()))
        {
          out << std::hex << id.handle().value() << " ";
          if (blockId != db->modelSpaceId())
            continue;
          QeDbObjectPtr entity = id.openObjectOrThrow(QeDb::kForRead);
          QeGeExtents3d box;
          if (auto* placed = dynamic_cast<QeDbEntity*>(entity.get()); placed && placed->getGeomExtents(box) == 0)
            modelBox.addExt(box);
        }
        order[blockId.handle().value()] = out.str();
      }
      return order;
    };
    QeDbDatabasePtr whole = dwgLoadCorpusDrawing(file);
    if (!whole)
      continue;
    QeGeExtents3d wholeBox;
    const std::map<uint64_t, std::string> expected = drawn(whole.get(), wholeBox);
    ASSERT_TRUE(wholeBox.isValidExtents());
    QeDbDatabasePtr partial = dwgLoadCorpusDrawing(file, true);
    QeGeExtents3d partialBox;
    std::map<uint64_t, std::string> found = drawn(partial.get(), partialBox);
    EXPECT_NE(qedbCurrentController(partial.get()), nullptr);
    for (const auto& [handle, order] : expected)
      EXPECT_EQ(found[handle], order) << "block " << std::hex << handle;
    ASSERT_TRUE(partialBox.isValidExtents());
    EXPECT_TRUE(partialBox.minPoint().isEqualTo(wholeBox.minPoint()));
    EXPECT_TRUE(partialBox.maxPoint().isEqualTo(wholeBox.maxPoint()));
  }
}

// What needs every object of the drawing finishes a partial load first.
TEST_F(DwgPartialLoad, WhatNeedsEveryObjectFinishesTheLoad)
{
  const struct
  {
    const char* what;
    void (*run)(QeDbDatabase*);
  } cases[] = {
    {"audit",
     [](QeDbDatabase* db) {
       QeAuditInfo info;
       db->auditDatabase(&info);
     }},
    {"purge",
     [](QeDbDatabase* db) {
       std::vector<QeDbObjectId> ids{db->modelSpaceId()};
       db->purge(ids);
     }},
    {"reference count",
     [](QeDbDatabase* db) {
       std::vector<int> counts(1);
       db->countReferences({db->modelSpaceId()}, &counts);
     }},
    {"a save",
     [](QeDbDatabase* db) {
       QeMemoryStreamPtr out = QeMemoryStream::createNew();
       qeWriteR12Dwg(db, out.get());
     }},
    {"locked opens",
     [](QeDbDatabase* db) {
       db->setMultiThreadMode(1);
       db->setMultiThreadMode(0);
     }},
    {"every reference of a block",
     [](QeDbDatabase* db) {
       QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
       qedbblock::blockReferenceIds(QeDbBlockTableRecord::cast(space.get()).get(), true, true);
     }},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    QeDbDatabasePtr db = dwgLoadCorpusDrawing("sample_AC1015.dwg", true);
    if (!db)
      GTEST_SKIP() << "corpus missing";
    ASSERT_GT(dwgStubsWith(db.get(), QeDbStubFlags::kNotLoaded), 0);
    EXPECT_EQ(dwgResultOf([&] { c.run(db.get()); }), 0);
    EXPECT_EQ(dwgStubsWith(db.get(), QeDbStubFlags::kNotLoaded), 0);
    EXPECT_EQ(qedbCurrentController(db.get()), nullptr);
  }
}

// Whether a block is placed: an R13-R14 file lists a block's references only
// as they are read, so asking finishes the load; a later file keeps the list
// with the block and answers without it.
TEST_F(DwgPartialLoad, WhetherABlockIsPlacedIsAnsweredAsTheWholeLoadDoes)
{
  const struct
  {
    const char* file;
    bool finishes;
  } cases[] = {{"sample_AC1014.dwg", true}, {"sample_R14.dwg", true}, {"sample_AC1015.dwg", false}};
  const auto placed = [](QeDbDatabase* db)
  {
    std::map<uint64_t, bool> out;
    QeDbObjectPtr object = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(QeDbSymbolTable::cast(object.get()).get());
         !it->done(); it->step())
    {
      QeDbObjectPtr block = it->getRecordId().openObjectOrThrow(QeDb::kForRead);
      out[block->objectId().handle().value()] =
        qedbblock::hasBlockReferences(QeDbBlockTableRecord::cast(block.get()).get());
    }
    return out;
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.file);
    QeDbDatabasePtr whole = dwgLoadCorpusDrawing(c.file);
    if (!whole)
      continue;
    const std::map<uint64_t, bool> expected = placed(whole.get());
    ASSERT_TRUE(std::count_if(expected.begin(), expected.end(), [](const auto& each) { return each.second; }) > 0);
    QeDbDatabasePtr partial = dwgLoadCorpusDrawing(c.file, true);
    ASSERT_NE(qedbCurrentController(partial.get()), nullptr);
    EXPECT_EQ(placed(partial.get()), expected);
    EXPECT_EQ(qedbCurrentController(partial.get()) == nullptr, c.finishes);
  }
}

// A partially loaded drawing saves as the whole one does.
TEST_F(DwgPartialLoad, APartialLoadSavesAsTheWholeLoad)
{
  const auto saved = [](QeDbDatabase* db) {
    QeMemoryStreamPtr out = QeMemoryStream::createNew();
    qeWriteR12Dwg(db, out.get());
    std::vector<uint8_t> bytes(out->length());
    out->seek(0, 0);
    if (!bytes.empty())
      out->readBytes(bytes.data(), bytes.size());
    return bytes;
  };
  QeDbDatabasePtr whole = dwgLoadCorpusDrawing("sample_AC1015.dwg");
  if (!whole)
    GTEST_SKIP() << "corpus missing";
  QeDbDatabasePtr partial = dwgLoadCorpusDrawing("sample_AC1015.dwg", true);
  const std::vector<uint8_t> expected = saved(whole.get());
  ASSERT_GT(expected.size(), 1000u);
  EXPECT_TRUE(saved(partial.get()) == expected);
}

// The handles a block's iterator lists, in order.
std::vector<uint64_t> partialLoadBlockHandles(const QeDbObjectId& blockId)
{
  std::vector<uint64_t> handles;
  QeDbObjectPtr object = blockId.openObjectOrThrow(QeDb::kForRead);
  QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(object.get());
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block.get()); !it->done(); it->step())
    handles.push_back(it->objectId().handle().value());
  return handles;
}

// A partial load of a drawing whose model space entity chain is still on
// file, against model space's entities in order as the whole load lists
// them.
class DwgPartialChain : public DwgPartialLoad
{
protected:
  void SetUp() override
  {
    QeDbDatabasePtr whole = dwgLoadCorpusDrawing(file);
    if (!whole)
      GTEST_SKIP() << "corpus missing";
    expected = partialLoadBlockHandles(whole->modelSpaceId());
    ASSERT_GT(expected.size(), 2u);
  }

  const char* const file = "sample_AC1015.dwg";
  std::vector<uint64_t> expected;
};

// A block whose entity chain is still on file keeps its entities when it is
// written and read back (an undo, a page, a copy) and when an entity moves
// out of it to another block.
TEST_F(DwgPartialChain, ABlockKeepsItsEntitiesThoughItsChainIsStillOnFile)
{
  for (const int type : {QeDbFilerType::kCopy, QeDbFilerType::kUndo, QeDbFilerType::kPage})
  {
    SCOPED_TRACE(type);
    QeDbDatabasePtr partial = dwgLoadCorpusDrawing(file, true);
    ASSERT_NE(qedbCurrentController(partial.get()), nullptr);
    {
      QeDbObjectPtr space = partial->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
      QeDbCopyFiler filer(partial.get(), type);
      space->dwgOut(&filer);
      filer.rewind();
      space->dwgIn(&filer);
    }
    EXPECT_EQ(partialLoadBlockHandles(partial->modelSpaceId()), expected);
  }
  // The first entity of model space moved to paper space is listed by paper
  // space alone.
  QeDbDatabasePtr partial = dwgLoadCorpusDrawing(file, true);
  const QeDbObjectId moved = partial->objectIdOfHandle(QeDbHandle(expected.front()));
  ASSERT_FALSE(moved.isNull());
  {
    QeDbObjectPtr paper = partial->paperSpaceId().openObjectOrThrow(QeDb::kForWrite);
    QeDbObjectPtr space = partial->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    space.release();
    ASSERT_EQ(qedbblock::takeOverEntities(QeDbBlockTableRecord::cast(paper.get()).get(), {moved}), 0);
  }
  const std::vector<uint64_t> rest(expected.begin() + 1, expected.end());
  EXPECT_EQ(partialLoadBlockHandles(partial->modelSpaceId()), rest);
  const std::vector<uint64_t> paper = partialLoadBlockHandles(partial->paperSpaceId());
  EXPECT_EQ(std::count(paper.begin(), paper.end(), expected.front()), 1);
}

// Clearing a block whose chain is still on file leaves it empty, and a list
// kept for undo before the clear holds the entities still on file.
TEST_F(DwgPartialChain, AClearedBlockStaysEmptyAndItsUndoBringsTheChainBack)
{
  for (const bool keptForUndo : {false, true})
  {
    SCOPED_TRACE(keptForUndo);
    QeDbDatabasePtr partial = dwgLoadCorpusDrawing(file, true);
    ASSERT_NE(qedbCurrentController(partial.get()), nullptr);
    if (keptForUndo)
      partial->startTransaction();
    {
      QeDbObjectPtr space = partial->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
      QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(space.get());
      if (keptForUndo)
        qedbblock::recordEntityListForUndo(block.get());
      qedbblock::clearEntities(block.get());
    }
    EXPECT_TRUE(partialLoadBlockHandles(partial->modelSpaceId()).empty());
    if (keptForUndo)
    {
      partial->abortTransaction();
      EXPECT_EQ(partialLoadBlockHandles(partial->modelSpaceId()), expected);
    }
  }
}

// A damaged object fails the finish of a partial load as it fails a whole
// load, and again when the rest is asked for once more.
TEST_F(DwgPartialLoad, ADamagedObjectFailsTheFinishAsItFailsAWholeLoad)
{
  std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  // Bytes amid the objects, far from the header and the object map.
  std::fill_n(bytes.begin() + std::ptrdiff_t(bytes.size() * 2 / 5), 400, uint8_t(0xFF));
  QeDbDatabasePtr whole = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  const int code = dwgResultOf([&] { qedbReadDrawing(whole.get(), stream.get(), false); });
  ASSERT_NE(code, 0);
  QeDbDatabasePtr partial = dwgNewDatabase();
  stream = dwgMemoryStream(bytes);
  ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(partial.get(), stream.get(), true); }), 0);
  EXPECT_EQ(dwgResultOf([&] { partial->completeLoading(); }), code);
  EXPECT_EQ(dwgResultOf([&] { partial->completeLoading(); }), code);
  EXPECT_NE(qedbCurrentController(partial.get()), nullptr);
}

// Unloading a reference drops the host blocks it nested unless something
// places them: the inserts of an unfinished partial load that are still on
// file place them too.
TEST_F(DwgPartialLoad, UnloadingAReferenceKeepsBlocksPlacedFromFile)
{
  const char* const file = "sample_AC1014.dwg";
  QeDbDatabasePtr whole = dwgLoadCorpusDrawing(file);
  if (!whole)
    GTEST_SKIP() << "corpus missing";
  std::vector<uint64_t> placed;
  {
    std::vector<QeDbObjectId> blocks;
    qedbgraph::blockIds(whole.get(), blocks);
    for (const QeDbObjectId& id : blocks)
    {
      QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
      QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(object.get());
      if (block && !qedbblock::isLayout(block.get()) && qedbblock::hasBlockReferences(block.get()))
        placed.push_back(id.handle().value());
    }
  }
  ASSERT_FALSE(placed.empty());
  QeDbDatabasePtr partial = dwgLoadCorpusDrawing(file, true);
  ASSERT_NE(qedbCurrentController(partial.get()), nullptr);
  QeDbDatabasePtr drawing = dwgNewDatabase();
  QeSmartPtr<QeDbBlockTableRecord> part = QeDbBlockTableRecord::createObject();
  part->setName(QeString(u"part"));
  {
    QeDbObjectPtr table = partial->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    QeDbSymbolTable::cast(table.get())->add(part.get());
  }
  qedbblock::setXrefDatabase(part.get(), drawing.get());
  std::vector<QeDbObjectId> nested;
  for (uint64_t handle : placed)
  {
    const QeDbObjectId id = partial->objectIdOfHandle(QeDbHandle(handle));
    ASSERT_FALSE(id.isNull());
    qedbblock::addNestedReferenceId(part.get(), id);
    nested.push_back(id);
  }
  ASSERT_EQ(qedbUnloadXrefBlock(part.get()), 0);
  for (const QeDbObjectId& id : nested)
    EXPECT_FALSE(id.isErased()) << std::hex << id.handle().value();
}

// A load into a database a partial load left unfinished reads what the
// first file still has on file through that file's reader, not the next's.
TEST_F(DwgPartialLoad, ALoadAfterAnUnfinishedOneFinishesItFirst)
{
  const std::vector<uint8_t> first = dwgCorpusFile("drawings/sample_AC1015.dwg");
  const std::vector<uint8_t> second = dwgCorpusFile("drawings/sample_AC1027.dwg");
  if (first.empty() || second.empty())
    GTEST_SKIP() << "corpus missing";
  const auto readBoth = [&](bool partialFirst)
  {
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(first);
    EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get(), partialFirst); }), 0);
    stream = dwgMemoryStream(second);
    EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get(), false); }), 0);
    EXPECT_EQ(dwgStubsWith(db.get(), QeDbStubFlags::kNotLoaded), 0);
    return signature(db.get());
  };
  EXPECT_EQ(readBoth(true), readBoth(false));
}

// A DXF reader cannot read on demand: it reads the whole file.
TEST_F(DwgPartialLoad, ADxfFileIsReadWholeWhenAskedForPartially)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015_ascii.dxf");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get(), true); }), 0);
  EXPECT_EQ(qedbCurrentController(db.get()), nullptr);
  EXPECT_EQ(dwgStubsWith(db.get(), QeDbStubFlags::kNotLoaded), 0);
}
} // namespace
