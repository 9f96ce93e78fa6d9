/*
 * Drives the undo controller directly with small in-memory streams and checks what it stores,
 * gives back and drops. Records go in at the newest end; taking and iterating start there, while
 * the size and count limits remove from the oldest end. The stored form is a mark byte followed by
 * the data, and the accounted size follows from that.
 */
#include "host_test_support.h"

#include "host/ExUndoController.h"
#include "kernel/QeStreamBuf.h"

namespace
{

using Controller = QeStaticRxObject<ExUndoController>;

QeMemoryStreamPtr streamOf(const std::string& bytes)
{
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  stream->writeBytes(bytes.data(), bytes.size());
  stream->rewind();
  return stream;
}

std::string contents(QeStreamBuf* stream)
{
  // Sized from the stream's whole length and read after a rewind, so the stream's position on
  // entry does not matter.
  std::string bytes(static_cast<size_t>(stream->length()), '\0');
  stream->rewind();
  if (!bytes.empty())
    stream->readBytes(bytes.data(), bytes.size());
  return bytes;
}

} // namespace

TEST(HostUndoController, RecordsComeBackNewestFirst)
{
  Controller controller;
  EXPECT_FALSE(controller.hasRecords());
  EXPECT_EQ(controller.accountedSize(), 32u);

  controller.appendRecord(streamOf("first").get(), 5, 1);
  QeMemoryStreamPtr second = streamOf("xxsecondyy");
  // Appending reads from the stream's current position: skipping two bytes and asking for six
  // stores "second" without the padding.
  second->seek(2, kQeSeekFromStart);
  controller.appendRecord(second.get(), 6, 7);
  // A record counts its data, its mark byte and 28 more: "first" gives 5 + 1 + 28 and "second" 6 +
  // 1 + 28, so 101 with the base of 32.
  EXPECT_EQ(controller.accountedSize(), 32u + (6 + 28) + (7 + 28));

  QeMemoryStreamPtr out = QeMemoryStream::createNew();
  EXPECT_EQ(controller.takeLastRecord(out.get()), 7);
  EXPECT_EQ(contents(out.get()), "second");
  QeMemoryStreamPtr out2 = QeMemoryStream::createNew();
  EXPECT_EQ(controller.takeLastRecord(out2.get()), 1);
  EXPECT_EQ(contents(out2.get()), "first");
  EXPECT_EQ(controller.accountedSize(), 32u);
  EXPECT_EQ(raisedCode([&] { controller.takeLastRecord(out2.get()); }), eQeEndOfFile);
}

TEST(HostUndoController, IteratorWalksFromTheNewest)
{
  Controller controller;
  for (uint8_t mark : {1, 0, 0})
    controller.appendRecord(streamOf("data").get(), 4, mark);
  QeSmartPtr<QeRxIterator> iterator = controller.newRecordIterator();
  std::vector<int> marks;
  for (; !iterator->atEnd(); iterator->advance())
  {
    QeRxObjectPtr record = iterator->current();
    marks.push_back(static_cast<QeDbUndoControllerRecord*>(record.get())->markByte());
  }
  EXPECT_EQ(marks, (std::vector<int>{0, 0, 1}));
  EXPECT_FALSE(iterator->advance());
  EXPECT_EQ(raisedCode([&] { iterator->current(); }), 129);

  Controller empty;
  EXPECT_TRUE(empty.newRecordIterator()->atEnd());
}

TEST(HostUndoController, SizeLimitEvictsAndReusesTheOldestBuffer)
{
  Controller controller;
  controller.setLimits(0xFFFFFFFFu, 100);
  const std::string data(30, 'a');
  controller.appendRecord(streamOf(data).get(), 30, 1);
  // 32 + 31 + 28 is 91. A second record would make it 150, over the limit of 100, so the first has
  // to go.
  EXPECT_EQ(controller.accountedSize(), 91u);
  const uint8_t* buffer = controller.records().front().data();
  controller.appendRecord(streamOf(std::string(30, 'b')).get(), 30, 2);
  ASSERT_EQ(controller.recordCount(), 1u);
  // The same address shows that the evicted record's buffer was taken over by a record of equal
  // size.
  EXPECT_EQ(controller.records().front().data(), buffer);
  EXPECT_EQ(controller.records().front()[0], 2);
  EXPECT_EQ(controller.records().front()[1], 'b');
  EXPECT_EQ(controller.accountedSize(), 91u);

  // A record larger than the limit finds no room and is dropped silently.
  controller.appendRecord(streamOf(std::string(200, 'c')).get(), 200, 3);
  // The older record is gone as well: it was evicted in the attempt to make room.
  EXPECT_FALSE(controller.hasRecords());
}

TEST(HostUndoController, CountLimitKeepsTheNewest)
{
  Controller controller;
  for (uint8_t mark = 1; mark <= 5; ++mark)
    controller.appendRecord(streamOf("abc").get(), 3, mark);
  // Lowering the limit trims at once: of the marks 1 to 5 only 4 and 5 stay.
  controller.setLimits(2, 0x1000000u);
  ASSERT_EQ(controller.recordCount(), 2u);
  EXPECT_EQ(controller.records().front()[0], 4);
  EXPECT_EQ(controller.records().back()[0], 5);
  // Further records replace the oldest one.
  controller.appendRecord(streamOf("def").get(), 3, 6);
  ASSERT_EQ(controller.recordCount(), 2u);
  EXPECT_EQ(controller.records().front()[0], 5);

  controller.clearRecords();
  EXPECT_FALSE(controller.hasRecords());
  // Clearing drops the base of 32 too, unlike a new controller or one emptied by taking its
  // records.
  EXPECT_EQ(controller.accountedSize(), 0u);
}

TEST(HostUndoController, ShortSourceLeavesNoRecord)
{
  Controller controller;
  // Ten bytes are asked of a stream that holds two; the failed append must leave neither a partial
  // record nor a changed size.
  EXPECT_EQ(raisedCode([&] { controller.appendRecord(streamOf("ab").get(), 10, 1); }), eQeEndOfFile);
  EXPECT_FALSE(controller.hasRecords());
  EXPECT_EQ(controller.accountedSize(), 32u);
}
