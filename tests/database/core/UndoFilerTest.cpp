// Copy and page filers over streams, and the undo stream: records, marks,
// finished blocks and their replay.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/database/core/CoreTestHost.h"
#include "tests/database/core/ObjectModelTestSupport.h"
#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbUndoFiler.h"

// ---------------------------------------------------------------------------
// Copy filers

TEST(CopyFilerTest, FilerTypesAndVersion) {
  QeSmartPtr<QeDbDwgCopyFiler> copy = qedbNewCopyFiler();
  QeDbPageFiler page;
  EXPECT_EQ(copy->filerType(), 1);
  EXPECT_EQ(page.filerType(), 5);
  for (const QeDbDwgFiler* filer : {static_cast<const QeDbDwgFiler*>(copy.get()), static_cast<const QeDbDwgFiler*>(&page)}) {
    int maint = 0;
    EXPECT_EQ(filer->dwgVersion(&maint), 31);
    EXPECT_EQ(maint, 8);
  }
  // The page filer is not counted.
  page.addRef();
  page.addRef();
  page.release();
  EXPECT_EQ(page.referenceCount(), 1);
}

TEST(CopyFilerTest, ValuesComeBackBitForBitOverAGivenStream) {
  QeSmartPtr<QeMemoryStream> stream = QeMemoryStream::createNew(16);  // small pages: values cross them
  QeDbPageFiler filer(stream.get());
  // A NaN compares unequal even to itself, so the read-back is checked by its bit pattern. The
  // payload bits in the constant would show a value that was normalised on the way.
  const double nan = std::bit_cast<double>(std::uint64_t(0x7ff8dead0000beefull));
  filer.wrBool(true);
  filer.wrInt8(-5);
  filer.wrInt16(-30000);
  filer.wrInt32(0x12345678);
  filer.wrInt64(-1234567890123ll);
  filer.wrDouble(nan);
  // Negative zero equals positive zero under ==, which is why its read is checked with signbit.
  filer.wrDouble(-0.0);
  filer.wrDbHandle(QeDbHandle(0xABCDEF0123ull));
  filer.wrSoftPointerId(QeDbObjectId());
  filer.wrPoint3d(QeGePoint3d(1, 2, 3));
  filer.wrString(QeString(u"L\u00e4nge"));
  const std::uint8_t raw[3] = {9, 8, 7};
  filer.wrBytes(raw, 3);

  // Writing and reading share one stream position, so it goes back to the start first. The reads
  // below must then follow the order of the writes exactly.
  filer.seek(0, kQeSeekFromStart);
  EXPECT_TRUE(filer.rdBool());
  EXPECT_EQ(filer.rdInt8(), -5);
  EXPECT_EQ(filer.rdInt16(), -30000);
  EXPECT_EQ(filer.rdInt32(), 0x12345678);
  EXPECT_EQ(filer.rdInt64(), -1234567890123ll);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(filer.rdDouble()), std::bit_cast<std::uint64_t>(nan));
  EXPECT_TRUE(std::signbit(filer.rdDouble()));
  EXPECT_EQ(filer.rdDbHandle(), QeDbHandle(0xABCDEF0123ull));
  EXPECT_TRUE(filer.rdSoftPointerId().isNull());
  EXPECT_EQ(filer.rdPoint3d(), QeGePoint3d(1, 2, 3));
  EXPECT_EQ(filer.rdString(), QeString(u"L\u00e4nge"));
  std::uint8_t back[3] = {};
  filer.rdBytes(back, 3);
  EXPECT_EQ(std::memcmp(back, raw, 3), 0);
  // Nothing left over means that the reads together took as many bytes as the writes produced.
  EXPECT_EQ(filer.bytesRemaining(), 0);
}

TEST(CopyFilerTest, EncodingOfStringsBooleansAndIds) {
  struct Case {
    const char* what;
    std::function<void(QeDbDwgFiler&)> write;
    std::vector<std::uint8_t> bytes;
  };
  // A null id is expected as zero bytes of pointer size, so this case is 8 bytes long on a 64-bit
  // build and 4 on a 32-bit one.
  const std::size_t ptr = sizeof(void*);
  // The expected bytes fix the encoding: numbers go low byte first, and a string is a 16-bit count
  // followed by its UTF-16 units with no terminator. "AB" therefore takes 2 + 2 * 2 = 6 bytes.
  const std::vector<Case> cases = {
      {"empty string", [](QeDbDwgFiler& f) { f.wrString(QeString()); }, {0, 0}},
      {"string", [](QeDbDwgFiler& f) { f.wrString(QeString(u"AB")); }, {2, 0, 'A', 0, 'B', 0}},
      {"bool", [](QeDbDwgFiler& f) { f.wrBool(false); }, {0}},
      {"null id", [](QeDbDwgFiler& f) { f.wrHardPointerId(QeDbObjectId()); }, std::vector<std::uint8_t>(ptr, 0)},
      {"int32", [](QeDbDwgFiler& f) { f.wrInt32(0x01020304); }, {4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    QeSmartPtr<QeDbDwgCopyFiler> filer = qedbNewCopyFiler();
    c.write(*filer);
    QeStreamBuf* stream = filer->stream();
    // This has to stop the test on a mismatch, since the read below asks for as many bytes as are
    // expected, not as many as are there.
    ASSERT_EQ(stream->length(), c.bytes.size()) << c.what;
    std::vector<std::uint8_t> got(c.bytes.size());
    stream->rewind();
    if (!got.empty()) stream->readBytes(got.data(), got.size());
    EXPECT_EQ(got, c.bytes) << c.what;
  }
}

TEST(CopyFilerTest, ReadingCutsAtNulAndStopsAtTheEnd) {
  QeSmartPtr<QeDbDwgCopyFiler> filer = qedbNewCopyFiler();
  // The explicit length 5 carries the nul and the "cd" behind it into the string; a view made from
  // the literal alone would end at "ab".
  filer->wrString(QeString(std::u16string_view(u"ab\0cd", 5)));
  filer->wrUInt8(7);  // a boolean byte other than 0 and 1
  filer->rewind();
  EXPECT_EQ(filer->rdString(), QeString(u"ab"));
  // Reading 7 here shows that the shortened string still left the position at the next value.
  EXPECT_TRUE(filer->rdBool());
  try {
    filer->rdInt32();
    FAIL() << "read past the end";
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), eQeEndOfFile);
  }
  // A string count larger than the data.
  QeSmartPtr<QeDbDwgCopyFiler> bad = qedbNewCopyFiler();
  // The 500 is read back as a string count. That calls for 1000 bytes of text, but only the two
  // bytes of 0x41 follow.
  bad->wrInt16(500);
  bad->wrInt16(0x41);
  bad->rewind();
  EXPECT_THROW(bad->rdString(), QeError);
}

TEST(CopyFilerTest, LongStringsKeepTheirLength) {
  // 70000 units do not fit a 16-bit count, whose largest value is 65535; a count that wrapped
  // would give 70000 - 65536 = 4464. The different last character shows that the tail came through
  // as well.
  std::u16string text(70000, u'x');
  text[69999] = u'y';
  QeSmartPtr<QeDbDwgCopyFiler> filer = qedbNewCopyFiler();
  filer->wrString(QeString(std::u16string_view(text)));
  // A small value behind the text shows whether the reader stopped exactly at the string's end.
  filer->wrInt8(3);
  filer->rewind();
  const QeString back = filer->rdString();
  EXPECT_EQ(back.length(), 70000);
  EXPECT_EQ(back.view().back(), u'y');
  EXPECT_EQ(filer->rdInt8(), 3);
}

// ---------------------------------------------------------------------------
// Undo stream

namespace {

// Gives each test three resident objects with the values 1, 2 and 3, addressed by id, so that a
// replay can be judged by the values it brings back.
class UndoStream : public ObjModelTest {
protected:
  void SetUp() override {
    ObjModelTest::SetUp();
    for (int i = 0; i < 3; ++i) ids[i] = addThing(i + 1)->objectId();
  }
  // Records the object's state, then changes it (as a write check would).
  void change(QeDbUndoFilerImpl* filer, int which, int value) {
    QeSmartPtr<ObjThing> thing = open(ids[which]);
    // The record has to be written before setValue, because it carries the value to return to. In
    // the other order a replay would bring back the new value.
    filer->writeObjectRecord(thing.get(), true);
    thing->setValue(value);
  }
  std::vector<int> values() { return {valueOf(ids[0]), valueOf(ids[1]), valueOf(ids[2])}; }

  QeDbObjectId ids[3];
};

}  // namespace

TEST_F(UndoStream, RecordsAndReplaysASetOfChangesToTheirMarks) {
  QeSmartPtr<QeDbUndoFilerImpl> filer = QeDbUndoFilerImpl::create(db.get());
  EXPECT_EQ(filer->filerType(), 2);
  EXPECT_FALSE(filer->hasData());
  filer->setMark(0);
  // The first record starts the stream and points nowhere before it.
  EXPECT_EQ(filer->lastRecord(), 0);
  filer->stream()->seek(0, kQeSeekFromStart);
  // A record begins with a four-byte link to the one before it, and -1 says there is none.
  std::int32_t previous = 0;
  filer->stream()->readBytes(&previous, 4);
  EXPECT_EQ(previous, -1);
  // The check above moved the stream's position, so it is put back at the end before more records
  // are written.
  filer->stream()->seek(0, kQeSeekFromEnd);

  change(filer.get(), 0, 10);
  change(filer.get(), 1, 20);
  filer->setMark(1);  // a transaction inside the step
  change(filer.get(), 2, 30);
  change(filer.get(), 0, 11);
  EXPECT_TRUE(filer->hasData());
  EXPECT_EQ(values(), (std::vector<int>{11, 20, 30}));

  // Only the two changes after mark 1 are undone: object 2 goes from 30 to 3 and object 0 from 11
  // to 10. The values 10 and 20 were set before the mark and stay.
  filer->replayToMark(1);
  EXPECT_EQ(filer->currentMark(), 1);
  EXPECT_EQ(values(), (std::vector<int>{10, 20, 3}));

  // The replayed mark is gone with its records: a new transaction marks
  // again, and its records replace the replayed ones.
  filer->setMark(1);
  change(filer.get(), 1, 21);
  filer->replayToMark(1);
  EXPECT_EQ(values(), (std::vector<int>{10, 20, 3}));

  // Going back to mark 0 undoes the changes made before the inner transaction, so 10 and 20 become
  // 1 and 2 again.
  filer->replayToMark(0);
  EXPECT_EQ(filer->currentMark(), 0);
  EXPECT_EQ(values(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(filer->undoMarkCount(), 0);
}

TEST_F(UndoStream, FinishedStepsGoToTheStoreOrAreDropped) {
  // Without a store given or from the host, a new step leaves the stream
  // with its mark alone, and the filer keeps the finished step itself.
  QeSmartPtr<QeDbUndoFilerImpl> plain = QeDbUndoFilerImpl::create(db.get());
  plain->setMark(0);
  change(plain.get(), 0, 5);
  plain->setMark(0);
  EXPECT_EQ(plain->undoController(), nullptr);
  EXPECT_EQ(plain->lastRecord(), 0);
  // The three records are the two marks and the one object record, so the finished step still
  // counts after the stream was started anew.
  EXPECT_EQ(plain->recordCount(), 3);
  plain->replayToMark(0);  // the new step's mark alone
  EXPECT_EQ(values(), (std::vector<int>{5, 2, 3}));
  plain->replayToMark(0);
  EXPECT_EQ(values(), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(plain->hasData());
  plain->replayToMark(0);  // nothing left
  EXPECT_EQ(values(), (std::vector<int>{1, 2, 3}));
  // This change writes no undo record, so 5 is the value of object 0 from which the checks below
  // start.
  open(ids[0])->setValue(5);

  // With one, earlier steps come back from it.
  QeSmartPtr<QeDbUndoMemoryBlockStore> store(new QeRxObjectImpl<QeDbUndoMemoryBlockStore>(), kQeAdoptRef);
  QeSmartPtr<QeDbUndoFilerImpl> filer = QeDbUndoFilerImpl::create(db.get(), nullptr, store.get());
  filer->setMark(0);
  change(filer.get(), 1, 7);
  EXPECT_EQ(filer->beginGroup(), 1);
  filer->setMark(0);
  change(filer.get(), 2, 8);
  filer->setMark(0);
  // The types are listed newest block first. The step in which the group was begun went out as
  // type 1, and the later one, which changed object 2, as type 0.
  EXPECT_EQ(store->blockTypes(), (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(filer->undoMarkCount(), 0);

  filer->replayToMark(0);  // the empty current step
  // The current step is used up, so this replay takes the newest stored block and sets object 2
  // from 8 back to 3. The next one takes the older block and sets object 1 from 7 to 2.
  filer->replayToMark(0);
  EXPECT_EQ(values(), (std::vector<int>{5, 7, 3}));
  filer->replayToMark(0);
  EXPECT_EQ(values(), (std::vector<int>{5, 2, 3}));
  // A replayed block leaves the store, so one more replay finds nothing and changes nothing.
  EXPECT_FALSE(store->hasRecords());
  filer->replayToMark(0);
  EXPECT_EQ(values(), (std::vector<int>{5, 2, 3}));

  // Without one given, the host is asked at the end of a step that holds
  // records, and what it gives keeps the steps.
  struct StoreHost : CoreTestHost {
    int asked = 0;
    QeDbUndoController* newUndoController(QeDbDatabase*) override {
      ++asked;
      return new QeRxObjectImpl<QeDbUndoMemoryBlockStore>();
    }
  } host;
  db->setAppServices(&host);
  QeSmartPtr<QeDbUndoFilerImpl> hosted = QeDbUndoFilerImpl::create(db.get());
  hosted->setMark(0);
  // The first mark finishes no step with records, so there is no reason yet to ask the host.
  EXPECT_EQ(host.asked, 0);
  change(hosted.get(), 0, 6);
  hosted->setMark(0);
  EXPECT_EQ(host.asked, 1);
  ASSERT_TRUE(hosted->undoController());
  hosted->replayToMark(0);
  hosted->replayToMark(0);
  EXPECT_EQ(values(), (std::vector<int>{5, 2, 3}));
  // The host is local to this test while the database belongs to the fixture and outlives it, so
  // the pointer has to be cleared before the host goes.
  db->setAppServices(nullptr);
}

TEST_F(UndoStream, HeadersWithoutDataAndDamagedBlocks) {
  QeSmartPtr<QeDbUndoFilerImpl> filer = QeDbUndoFilerImpl::create(db.get());
  filer->setMark(0);
  {
    QeSmartPtr<ObjThing> thing = open(ids[0]);
    // With false the record is a header alone. The replay has to pass over it without looking for
    // object data.
    filer->writeObjectRecord(thing.get(), false);  // nothing follows
  }
  filer->replayToMark(0);
  EXPECT_EQ(values(), (std::vector<int>{1, 2, 3}));

  // A stored block whose trailer points past its own data.
  QeSmartPtr<QeDbUndoMemoryBlockStore> store(new QeRxObjectImpl<QeDbUndoMemoryBlockStore>(), kQeAdoptRef);
  QeSmartPtr<QeMemoryStream> junk = QeMemoryStream::createNew();
  const std::uint8_t bytes[6] = {1, 2, 0xFF, 0xFF, 0x00, 0x10};
  junk->writeBytes(bytes, 6);
  junk->rewind();
  store->appendRecord(junk.get(), 6, 0);
  QeSmartPtr<QeDbUndoFilerImpl> damaged = QeDbUndoFilerImpl::create(db.get(), nullptr, store.get());
  try {
    // This filer has no step of its own, so the replay goes straight to the stored block. The bad
    // trailer must end in an error, not in a read outside the block.
    damaged->replayToMark(0);
    FAIL() << "no error";
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), eQeEndOfFile);
  }
}

TEST_F(UndoStream, RedoFilerIsMadeOnDemandAndDroppedAtTheNextStep) {
  QeSmartPtr<QeDbUndoFilerImpl> filer = QeDbUndoFilerImpl::create(db.get());
  EXPECT_EQ(filer->redoFiler(true), nullptr);  // nothing to redo from
  filer->setMark(0);
  change(filer.get(), 0, 9);
  QeDbUndoFilerImpl* redo = filer->redoFiler(true);
  ASSERT_NE(redo, nullptr);
  // Passing false only asks for an existing redo filer, so the same one has to come back.
  EXPECT_EQ(filer->redoFiler(false), redo);
  // A new step ends the chance to redo the old one. The raw pointer in redo is not used after this
  // call.
  filer->setMark(0);
  EXPECT_EQ(filer->redoFiler(false), nullptr);
}
