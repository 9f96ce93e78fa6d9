/*
 * Exercises a memory stream that grows by pages, a stream over a caller's fixed buffer, and the
 * defaults of QeStreamBuf. The tests write a known pattern, move the position and read back, to
 * see that data, length and position agree. Small page sizes put page boundaries inside the data,
 * where seeking, appending and truncating are most delicate. Refused calls are checked by their
 * error code, and some also by a position that has not moved.
 */
#include "kernel/QeError.h"
#include "kernel/QeStreamBuf.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

namespace
{
// Gives the code of the QeError a call raises, or 0 when it returns normally; other exceptions are
// not caught here.
int codeOf(const std::function<void()>& f)
{
  try
  {
    f();
  }
  catch (const QeError& e)
  {
    return e.code();
  }
  return 0;
}

// The i / 256 term keeps pages apart. 7 * 1024 is a multiple of 256, so without it bytes 0 and
// 1024 would both be 0 and a read from the wrong page would pass; with it byte 1024 is 4.
std::vector<uint8_t> pattern(size_t n)
{
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return v;
}

TEST(ValuesStream, NewMemoryStream)
{
  QeMemoryStreamPtr s = QeMemoryStream::createNew();
  EXPECT_EQ(s->length(), 0u);
  EXPECT_TRUE(s->atEnd());
  EXPECT_EQ(s->pageDataSize(), 1024u);
  EXPECT_EQ(codeOf([&] { s->readByte(); }), eQeEndOfFile);
  EXPECT_EQ(s->streamName().left(14).compare(u"MemoryStream0x"), 0);
  EXPECT_EQ(s->streamName().right(4).compare(u".TMP"), 0);
}

TEST(ValuesStream, WriteSeekRead)
{
  QeMemoryStreamPtr s = QeMemoryStream::createNew(1024);
  std::vector<uint8_t> data = pattern(3000);
  // With pages of 1024 bytes this fills two pages and 952 bytes of a third, so the full read at
  // the end crosses two boundaries.
  s->writeBytes(data.data(), data.size());
  EXPECT_EQ(s->length(), 3000u);
  EXPECT_EQ(s->tell(), 3000u);
  EXPECT_EQ(s->seek(1500, kQeSeekFromStart), 1500u);
  uint8_t buf[10];
  s->readBytes(buf, 10);
  EXPECT_TRUE(std::equal(buf, buf + 10, data.begin() + 1500));
  EXPECT_EQ(s->tell(), 1510u);
  // Every position, from every direction, reads the right byte.
  for (int64_t target : {0, 1023, 1024, 2047, 2048, 2999, 5, 2500, 1024, 3000})
  {
    // Position 3000 equals the length: it can be reached but has no byte to read, while 3001 is
    // refused further down.
    s->seek(target, kQeSeekFromStart);
    if (target < 3000)
      EXPECT_EQ(s->readByte(), data[static_cast<size_t>(target)]) << target;
    else
      EXPECT_TRUE(s->atEnd());
  }
  // Ten before the end is 2990. Reading moves to 2991, so one step back reads the same byte again.
  s->seek(-10, kQeSeekFromEnd);
  EXPECT_EQ(s->readByte(), data[2990]);
  s->seek(-1, kQeSeekFromCurrent);
  EXPECT_EQ(s->readByte(), data[2990]);
  EXPECT_EQ(codeOf([&] { s->seek(3001, kQeSeekFromStart); }), eQeEndOfFile);
  EXPECT_EQ(codeOf([&] { s->seek(-1, kQeSeekFromStart); }), eQeEndOfFile);
  EXPECT_EQ(codeOf([&] { s->seek(0, 3); }), eQeInvalidInput);
  s->seek(2995, kQeSeekFromStart);
  uint8_t tail[10];
  EXPECT_EQ(codeOf([&] { s->readBytes(tail, 10); }), eQeEndOfFile);
  EXPECT_EQ(s->tell(), 2995u); // a failed read changes nothing
  s->rewind();
  std::vector<uint8_t> all(3000);
  s->readBytes(all.data(), all.size());
  EXPECT_EQ(all, data);
}

TEST(ValuesStream, PagesAreAddedOnDemand)
{
  QeMemoryStreamPtr s = QeMemoryStream::createNew(1024);
  std::vector<uint8_t> data = pattern(1024);
  s->writeBytes(data.data(), data.size());
  EXPECT_EQ(s->length(), 1024u);
  // The first page is exactly full, so this byte needs a second one.
  s->writeByte(0xAB);
  EXPECT_EQ(s->length(), 1025u);
  s->seek(1024, kQeSeekFromStart);
  EXPECT_EQ(s->readByte(), 0xAB);
  // Writing at the exact end after a seek continues the chain.
  s->seek(0, kQeSeekFromEnd);
  s->writeByte(0xCD);
  s->seek(-2, kQeSeekFromEnd);
  EXPECT_EQ(s->readByte(), 0xAB);
  EXPECT_EQ(s->readByte(), 0xCD);
  // Reserving adds room but must not change the length, which counts written bytes.
  s->reserve(5000);
  EXPECT_EQ(s->length(), 1026u);
}

TEST(ValuesStream, SeekToAPageBoundaryAtTheEnd)
{
  QeMemoryStreamPtr s = QeMemoryStream::createNew(16);
  std::vector<uint8_t> data = pattern(32);
  s->writeBytes(data.data(), data.size());
  // Two pages of 16 are full, so position 32 lies past the last page. The write there must start a
  // third page; falling back to the start of the second would overwrite data[16].
  s->seek(5, kQeSeekFromStart);
  s->seek(32, kQeSeekFromStart);
  s->writeByte(1);
  s->seek(16, kQeSeekFromStart);
  EXPECT_EQ(s->readByte(), data[16]); // the page was not overwritten
  s->seek(32, kQeSeekFromStart);
  EXPECT_EQ(s->readByte(), 1);
}

TEST(ValuesStream, Truncate)
{
  QeMemoryStreamPtr s = QeMemoryStream::createNew(64);
  std::vector<uint8_t> data = pattern(1000);
  s->writeBytes(data.data(), data.size());
  s->seek(100, kQeSeekFromStart);
  // Cuts at the current position, so 1000 bytes become 100 and the next write lands at 100.
  s->truncate();
  EXPECT_EQ(s->length(), 100u);
  s->writeByte(9);
  EXPECT_EQ(s->length(), 101u);
  s->seek(99, kQeSeekFromStart);
  EXPECT_EQ(s->readByte(), data[99]);
  EXPECT_EQ(s->readByte(), 9);
  // At a page boundary past the last page.
  QeMemoryStreamPtr t = QeMemoryStream::createNew(16);
  t->writeBytes(data.data(), 32);
  t->truncate();
  EXPECT_EQ(t->length(), 32u);
  t->rewind();
  std::vector<uint8_t> back(32);
  t->readBytes(back.data(), 32);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
}

TEST(ValuesStream, CopyRange)
{
  QeMemoryStreamPtr src = QeMemoryStream::createNew(100);
  std::vector<uint8_t> data = pattern(10000);
  src->writeBytes(data.data(), data.size());
  QeMemoryStreamPtr dst = QeMemoryStream::createNew();
  // The end is exclusive, so 10 to 9010 is 9000 bytes. Source pages of 100 and target pages of
  // 1024 do not line up, which makes the copy split its pieces at both kinds of boundary.
  src->copyRangeTo(dst.get(), 10, 9010);
  EXPECT_EQ(dst->length(), 9000u);
  std::vector<uint8_t> back(9000);
  dst->rewind();
  dst->readBytes(back.data(), back.size());
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 10));
  src->seek(9990, kQeSeekFromStart);
  QeMemoryStreamPtr rest = QeMemoryStream::createNew();
  // Without a range the copy runs from the current position, 9990, to the end.
  src->copyRangeTo(rest.get());
  EXPECT_EQ(rest->length(), 10u);
}

TEST(ValuesStream, FlatStream)
{
  uint8_t mem[12];
  std::iota(mem, mem + 12, 0);
  // The stream is given 10 of the 12 bytes and cannot grow, so writing at its end fails like
  // reading there.
  QeFlatMemStreamPtr f = QeFlatMemStream::createNew(mem, 10, 0);
  uint8_t buf[10];
  f->readBytes(buf, 10);
  EXPECT_TRUE(std::equal(buf, buf + 10, mem));
  EXPECT_TRUE(f->atEnd());
  EXPECT_EQ(codeOf([&] { f->readByte(); }), eQeEndOfFile);
  EXPECT_EQ(codeOf([&] { f->writeByte(1); }), eQeEndOfFile);
  EXPECT_EQ(codeOf([&] { f->seek(11, kQeSeekFromStart); }), eQeEndOfFile);
  EXPECT_EQ(codeOf([&] { f->seek(0, 7); }), eQeInvalidInput);
  EXPECT_EQ(codeOf([&] { f->truncate(); }), eQeNotApplicable);
  EXPECT_EQ(codeOf([&] { f->reopenForWrite(); }), eQeNotOpenForWrite);
  f->seek(2, kQeSeekFromStart);
  f->writeBytes("\xff\xfe", 2);
  EXPECT_EQ(mem[2], 0xff);
  EXPECT_EQ(mem[3], 0xfe);
  // 4 + 7 passes the length of 10: the write is refused and the position stays at 4.
  EXPECT_EQ(codeOf([&] { f->writeBytes(buf, 7); }), eQeEndOfFile);
  EXPECT_EQ(f->tell(), 4u);

  QeMemoryStreamPtr dst = QeMemoryStream::createNew();
  // An end before the start copies nothing and is no error.
  f->copyRangeTo(dst.get(), 4, 2);
  EXPECT_EQ(dst->length(), 0u);
  f->copyRangeTo(dst.get(), 2, 5);
  EXPECT_EQ(dst->length(), 3u);
  EXPECT_EQ(f->tell(), 4u);
  EXPECT_EQ(codeOf([&] { f->copyRangeTo(dst.get(), 0, 11); }), eQeEndOfFile);

  // The second argument counts bytes from the start offset: 4 from offset 8 makes a length of 12,
  // and rewind goes to 0, not to 8.
  QeFlatMemStreamPtr offset = QeFlatMemStream::createNew(mem, 4, 8);
  EXPECT_EQ(offset->tell(), 8u);
  EXPECT_EQ(offset->length(), 12u);
  EXPECT_EQ(offset->readByte(), 8);
  offset->rewind();
  EXPECT_EQ(offset->tell(), 0u);
}

// A stream that offers nothing: the defaults raise eQeNotApplicable.
class BareStream : public QeStreamBuf
{
public:
  // Counting can stay empty because the test keeps its stream on the stack.
  void addRef() override {}
  void release() override {}
};

TEST(ValuesStream, Defaults)
{
  BareStream s;
  EXPECT_TRUE(s.streamName().isEmpty());
  EXPECT_EQ(s.shareMode(), 0);
  EXPECT_EQ(codeOf([&] { s.length(); }), eQeNotApplicable);
  EXPECT_EQ(codeOf([&] { s.tell(); }), eQeNotApplicable);
  EXPECT_EQ(codeOf([&] { s.readByte(); }), eQeNotApplicable);
  EXPECT_EQ(codeOf([&] { s.writeByte(0); }), eQeNotApplicable);
}
} // namespace
