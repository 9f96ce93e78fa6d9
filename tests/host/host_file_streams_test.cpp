/*
 * Exercises file streams from opening to closing: how access and disposition decide what is
 * opened, reads through a memory mapping or through the file handle, and buffered writes. openRead
 * and openWrite go through the services' openFile, and the tests cast the result to QeRdFileBuf or
 * QeWrFileBuf where they need isMapped, pendingCount or close. raisedCode turns a failure into its
 * number, with 0 for a call that raised nothing. readAll and residentKbAt look from outside the
 * streams, at the file's content and at the process's memory. The remaining tests ask the same
 * services for file facts, messages and code page ids.
 */
#include "host_test_support.h"

#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "host/ExFileBuf.h"
#include "host/ExSystemServices.h"
#include "kernel/QeStreamBuf.h"

namespace
{

// With kExCreateNew even this read-only open creates the file, which is how the tests get a stream
// that is not mapped.
QeStreamBufPtr openRead(const std::string& path, int disposition = kExOpenExisting)
{
  return testServices().openFile(QeString::fromUtf8(path), kExFileRead, kExShareDenyNone, disposition);
}

QeStreamBufPtr openWrite(const std::string& path, int disposition = kExCreateAlways)
{
  return testServices().openFile(QeString::fromUtf8(path), kExFileWrite, kExShareDenyNone, disposition);
}

// Kilobytes of this process resident in the mapping that holds an address.
long residentKbAt(const void* address)
{
  // In smaps a mapping starts with its address range, and its "Name: value" lines follow, so the
  // flag has to carry over from the range line to the Rss line.
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);)
  {
    const std::string first = line.substr(0, line.find(' '));
    // A range line's first word has no colon at its end, while a value line's first word does, as
    // in "Rss:".
    if (first.back() != ':')
    {
      unsigned long begin = 0, end = 0;
      // The end address is exclusive, so an address where two mappings meet belongs to the later
      // one. The flag is set anew at every range line, which ends the previous mapping.
      inside = std::sscanf(first.c_str(), "%lx-%lx", &begin, &end) == 2 && begin <= at && at < end;
    }
    else if (inside && first == "Rss:")
      return std::strtol(line.c_str() + 4, nullptr, 10);
  }
  return -1;
}

// Opens the file on its own, so it sees only what has left a writer's buffer. A file that can't be
// opened gives an empty string, just as an empty file does.
std::string readAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(HostFileStreams, OpenStreamChoosesTheStreamByAccess)
{
  TempFolder folder;
  const std::string path = folder.write("a.bin", "0123456789");
  EXPECT_EQ(raisedCode([&] { testServices().openStream(QeString(), kExFileRead, 64, 3); }), eQeNoFileName);

  QeRxObjectPtr reader = testServices().openStream(QeString::fromUtf8(path), kExFileRead, 64, 3);
  EXPECT_NE(dynamic_cast<QeRdFileBuf*>(reader.get()), nullptr);
  // Access 0 asks for neither reading nor writing and still gets the read stream.
  QeRxObjectPtr none = testServices().openStream(QeString::fromUtf8(path), 0, 64, 3);
  EXPECT_NE(dynamic_cast<QeRdFileBuf*>(none.get()), nullptr);
  QeRxObjectPtr writer =
    testServices().openStream(QeString::fromUtf8(folder.file("w.bin")), kExFileWrite, 64, kExCreateAlways);
  EXPECT_NE(dynamic_cast<QeWrFileBuf*>(writer.get()), nullptr);
}

TEST(HostFileStreams, OpeningFailuresNameTheFile)
{
  TempFolder folder;
  const std::string missing = folder.file("missing.dwg");
  try
  {
    openRead(missing);
    FAIL() << "no error";
  }
  catch (const QeError_FileException& error)
  {
    EXPECT_EQ(error.resultCode(), eQeCantOpenFile);
    EXPECT_NE(error.fullMessage().toUtf8().find("missing.dwg"), std::string::npos);
  }
  // A folder is no file, and dispositions outside 1-5 are refused.
  EXPECT_EQ(raisedCode([&] { openRead(folder.path().string()); }), eQeCantOpenFile);
  const std::string path = folder.write("a.bin", "x");
  // The file exists, so the disposition alone makes this open fail.
  EXPECT_EQ(raisedCode([&] { openRead(path, 7); }), eQeCantOpenFile);

  // A read stream refuses write access, a writer refuses read-only access.
  QeStreamBufPtr reader = QeRdFileBuf::createObject();
  // The stream is opened directly because openFile, given read and write together, hands back a
  // stream that can write.
  EXPECT_EQ(raisedCode([&] {
              static_cast<QeRdFileBuf*>(reader.get())->open(QeString::fromUtf8(path), 64, kExFileRead | kExFileWrite, 3);
            }),
            eQeCantOpenFile);
  QeStreamBufPtr writer = QeWrFileBuf::createObject();
  EXPECT_EQ(raisedCode([&] { static_cast<QeWrFileBuf*>(writer.get())->open(QeString::fromUtf8(path), 64, kExFileRead, 3); }),
            eQeCantOpenFile);
}

TEST(HostFileStreams, MappedStreamKeepsItsBounds)
{
  TempFolder folder;
  const std::string path = folder.write("ten.bin", "0123456789");
  QeStreamBufPtr stream = openRead(path);
  ASSERT_TRUE(static_cast<QeRdFileBuf*>(stream.get())->isMapped());
  EXPECT_EQ(stream->length(), 10u);
  EXPECT_EQ(stream->shareMode(), 64);
  EXPECT_EQ(stream->streamName(), QeString::fromUtf8(path));

  // One past the last byte is still a valid place to seek to; only reading there fails.
  EXPECT_EQ(stream->seek(10, kQeSeekFromStart), 10u);
  EXPECT_TRUE(stream->atEnd());
  EXPECT_EQ(raisedCode([&] { stream->readByte(); }), eQeEndOfFile);

  // The code is what raisedCode must give, and the position is compared only when that is 0.
  struct Case
  {
    int64_t offset;
    int origin;
    int code;
    uint64_t position;
  };
  // The cases share one stream, so their order matters. After the seek to 4, -5 from current would
  // land on -1 and fails; the failed seek keeps the position, so 6 from current then gives 4 + 6 =
  // 10.
  const Case cases[] = {
    {11, kQeSeekFromStart, 55, 0}, {-1, kQeSeekFromStart, 55, 0}, {-10, kQeSeekFromEnd, 0, 0},
    {1, kQeSeekFromEnd, 55, 0},    {-11, kQeSeekFromEnd, 55, 0},  {4, kQeSeekFromStart, 0, 4},
    {-5, kQeSeekFromCurrent, 55, 0}, {6, kQeSeekFromCurrent, 0, 10}, {-3, kQeSeekFromEnd, 0, 7},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
    uint64_t position = 0;
    int code = raisedCode([&] { position = stream->seek(c.offset, c.origin); });
    EXPECT_EQ(code, c.code);
    if (c.code == 0)
    {
      EXPECT_EQ(position, c.position);
    }
  }

  char buffer[12] = {};
  stream->seek(0, kQeSeekFromStart);
  stream->readBytes(buffer, 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  stream->seek(0, kQeSeekFromStart);
  // A read that asks for more than is left fails as a whole: the position stays at 0 and does not
  // move to the end.
  EXPECT_EQ(raisedCode([&] { stream->readBytes(buffer, 11); }), eQeEndOfFile);
  EXPECT_EQ(stream->tell(), 0u);

  // The view is read-only.
  EXPECT_EQ(raisedCode([&] { stream->writeByte(1); }), 50);
  EXPECT_EQ(raisedCode([&] { stream->truncate(); }), 50);
}

TEST(HostFileStreams, AMappedFileReadThroughKeepsOnlyItsLastStretchResident)
{
  TempFolder folder;
  constexpr size_t kSize = 12u << 20;
  std::string bytes(kSize, 0);
  // i * 131 alone repeats every 256 bytes as a char. Adding the 4096-byte page number makes
  // neighbouring pages differ, so a block read from a nearby wrong offset does not compare equal.
  for (size_t i = 0; i < kSize; ++i)
    bytes[i] = static_cast<char>(i * 131 + (i >> 12));
  const std::string path = folder.write("large.bin", bytes);
  QeStreamBufPtr stream = openRead(path);
  ASSERT_TRUE(static_cast<QeRdFileBuf*>(stream.get())->isMapped());

  constexpr size_t kStep = 64u << 10;
  // The pointer leads into the mapping itself, and residentKbAt later uses it to find which
  // mapping to measure.
  const uint8_t* first = stream->readInPlace(kStep);
  ASSERT_NE(first, nullptr);
  for (size_t at = kStep; at < kSize; at += kStep)
  {
    std::vector<uint8_t> block(kStep);
    stream->readBytes(block.data(), kStep);
    ASSERT_EQ(std::memcmp(block.data(), bytes.data() + at, kStep), 0) << at;
  }
  // At most a few megabytes stay of the twelve read.
  const long resident = residentKbAt(first);
  // A failed lookup gives -1, which would pass the upper limit, so it is ruled out first. The
  // measurement precedes the comparisons below because touching pages can make them resident
  // again.
  ASSERT_GE(resident, 0);
  EXPECT_LE(resident, 4 * 1024);
  // What was handed in place, and a read back from the start, still hold the file's bytes.
  EXPECT_EQ(std::memcmp(first, bytes.data(), kStep), 0);
  stream->seek(0, kQeSeekFromStart);
  std::vector<uint8_t> again(kStep);
  stream->readBytes(again.data(), kStep);
  EXPECT_EQ(std::memcmp(again.data(), bytes.data(), kStep), 0);
}

TEST(HostFileStreams, MappedStreamHandsBytesInPlace)
{
  TempFolder folder;
  const std::string path = folder.write("ten.bin", "0123456789");
  QeStreamBufPtr mapped = openRead(path);
  ASSERT_TRUE(static_cast<QeRdFileBuf*>(mapped.get())->isMapped());
  mapped->seek(2, kQeSeekFromStart);
  // Handing bytes in place moves the position as a read does: 2 + 5 = 7, which leaves 3 of the 10
  // bytes. That is why 4 are refused below and 3 are handed out.
  const uint8_t* bytes = mapped->readInPlace(5);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 5), "23456");
  EXPECT_EQ(mapped->tell(), 7u);
  // More than is left: nothing handed, the position kept, and a read of the
  // same count still fails as before.
  EXPECT_EQ(mapped->readInPlace(4), nullptr);
  EXPECT_EQ(mapped->tell(), 7u);
  EXPECT_NE(mapped->readInPlace(3), nullptr);
  EXPECT_EQ(mapped->tell(), 10u);
  // Even at the end a request for no bytes gives a pointer, so null is kept for bytes that can't
  // be handed.
  EXPECT_NE(mapped->readInPlace(0), nullptr);

  // A stream read through its handle keeps no bytes to hand.
  const std::string handlePath = folder.file("handle.bin");
  QeStreamBufPtr handle = openRead(handlePath, kExCreateNew);
  ASSERT_FALSE(static_cast<QeRdFileBuf*>(handle.get())->isMapped());
  {
    // With bytes in the file, the null below comes from the missing mapping and not from a lack of
    // data.
    std::ofstream out(handlePath, std::ios::binary);
    out << "0123456789";
  }
  EXPECT_EQ(handle->readInPlace(3), nullptr);
  // The refusal leaves the position alone, so a caller can fall back to readBytes for the same
  // count.
  EXPECT_EQ(handle->tell(), 0u);
}

TEST(HostFileStreams, EmptyFileReadsThroughTheHandle)
{
  TempFolder folder;
  const std::string path = folder.write("empty.bin", "");
  // A mapping of length zero can't be made with mmap, so an existing but empty file is served by
  // its handle.
  QeStreamBufPtr stream = openRead(path);
  EXPECT_FALSE(static_cast<QeRdFileBuf*>(stream.get())->isMapped());
  EXPECT_TRUE(stream->atEnd());
  EXPECT_EQ(stream->length(), 0u);
  EXPECT_EQ(raisedCode([&] { stream->readByte(); }), eQeEndOfFile);
}

TEST(HostFileStreams, CopyRangeOfMappedAndHandleStreams)
{
  TempFolder folder;
  const std::string path = folder.write("src.bin", "abcdefghij");
  QeStreamBufPtr mapped = openRead(path);
  mapped->seek(3, kQeSeekFromStart);
  QeMemoryStreamPtr target = QeMemoryStream::createNew();
  // Start and end both 0 mean everything from the current position on: from 3 of 10 that is 7
  // bytes.
  mapped->copyRangeTo(target.get(), 0, 0);
  // A copy from the mapping keeps the position, whereas the handle stream below is left where its
  // range ends.
  EXPECT_EQ(mapped->tell(), 3u);
  EXPECT_EQ(target->length(), 7u);
  EXPECT_EQ(raisedCode([&] { mapped->copyRangeTo(target.get(), 2, 11); }), eQeEndOfFile);
  EXPECT_EQ(raisedCode([&] { mapped->copyRangeTo(nullptr, 0, 1); }), 20);
  mapped->copyRangeTo(target.get(), 5, 5); // empty range: nothing
  // The length of 7 also shows that the copy refused for ending at 11 wrote nothing to the target.
  EXPECT_EQ(target->length(), 7u);

  // A read stream made with "create new" is not mapped: fill it from aside.
  const std::string handlePath = folder.file("handle.bin");
  QeStreamBufPtr handle = openRead(handlePath, kExCreateNew);
  ASSERT_FALSE(static_cast<QeRdFileBuf*>(handle.get())->isMapped());
  {
    std::ofstream out(handlePath, std::ios::binary);
    out << "0123456789";
  }
  EXPECT_EQ(handle->length(), 10u);
  QeMemoryStreamPtr copy = QeMemoryStream::createNew();
  handle->seek(2, kQeSeekFromStart);
  handle->copyRangeTo(copy.get(), 0, 0);
  EXPECT_EQ(handle->tell(), 10u);
  EXPECT_EQ(copy->length(), 8u);
  // The range counts from the start of the file and excludes its end: 1 to 4 is 3 bytes, so the
  // copy grows from 8 to 11.
  handle->copyRangeTo(copy.get(), 1, 4);
  EXPECT_EQ(handle->tell(), 4u);
  EXPECT_EQ(copy->length(), 11u);
  // A range past the end fails before anything is allocated or read.
  EXPECT_EQ(raisedCode([&] { handle->copyRangeTo(copy.get(), 0, uint64_t(1) << 62); }), eQeEndOfFile);
  EXPECT_EQ(handle->tell(), 4u);
  // Writes reach the read-only handle and fail.
  EXPECT_EQ(raisedCode([&] { handle->writeByte(1); }), 50);
}

TEST(HostFileStreams, WriterGathersBytesInItsBuffer)
{
  TempFolder folder;
  const std::string path = folder.file("out.bin");
  QeStreamBufPtr stream = openWrite(path);
  auto* writer = static_cast<QeWrFileBuf*>(stream.get());
  // Exactly a bufferful causes no flush. Another reader still finds the file empty, while tell and
  // length already count the pending bytes.
  for (int i = 0; i < QeWrFileBuf::kBufferSize; ++i)
    stream->writeByte(static_cast<uint8_t>(i));
  EXPECT_EQ(readAll(path).size(), 0u);
  EXPECT_EQ(stream->tell(), 8192u);
  EXPECT_EQ(stream->length(), 8192u);
  // The byte that no longer fits pushes the 8192 before it out and stays behind as the only one
  // pending.
  stream->writeByte(0xAA);
  EXPECT_EQ(readAll(path).size(), 8192u);
  EXPECT_EQ(writer->pendingCount(), 1);

  // A large block goes straight to the file after what is pending.
  std::string big(10000, 'z');
  stream->writeBytes(big.data(), big.size());
  EXPECT_EQ(readAll(path).size(), 8192u + 1 + 10000);
  stream->writeBytes("tail", 4);
  // The length has to include these 4 bytes whether or not they have reached the file: 18193 + 4 =
  // 18197.
  EXPECT_EQ(stream->length(), 8192u + 1 + 10000 + 4);
  writer->close();
  const std::string written = readAll(path);
  ASSERT_EQ(written.size(), 8192u + 1 + 10000 + 4);
  // The single byte that was pending keeps its place ahead of the large block, so the file follows
  // the order of the calls.
  EXPECT_EQ(static_cast<uint8_t>(written[8192]), 0xAA);
  EXPECT_EQ(written.substr(written.size() - 4), "tail");
}

TEST(HostFileStreams, WriterSeeksAndReadsAfterFlushing)
{
  TempFolder folder;
  const std::string path = folder.file("rw.bin");
  QeStreamBufPtr stream = testServices().openFile(QeString::fromUtf8(path), kExFileRead | kExFileWrite, 64, kExCreateAlways);
  stream->writeBytes("hello world", 11);
  // The 11 bytes fit in the buffer, so the read below finds "world" only if they are flushed to
  // the file first.
  EXPECT_EQ(stream->seek(6, kQeSeekFromStart), 6u);
  char word[5];
  stream->readBytes(word, 5);
  EXPECT_EQ(std::string(word, 5), "world");
  // truncate cuts at the current position, so this seek sets the new length.
  stream->seek(5, kQeSeekFromStart);
  stream->truncate();
  EXPECT_EQ(stream->length(), 5u);
}

TEST(HostFileStreams, FailedWriteRaisesOnceAndCloseDropsThePending)
{
  // /dev/full can be opened, but writes to it fail for lack of space, which gives a write error
  // without filling a disk.
  if (::access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  QeStreamBufPtr stream = testServices().openFile(QeString(u"/dev/full"), kExFileWrite, 64, kExOpenExisting);
  auto* writer = static_cast<QeWrFileBuf*>(stream.get());
  std::string block(QeWrFileBuf::kBufferSize, 'x');
  // A block of the buffer's size is only held, so nothing fails here; the next byte forces the
  // flush that does.
  stream->writeBytes(block.data(), block.size());
  try
  {
    stream->writeByte('y');
    FAIL() << "no error";
  }
  catch (const QeError_FileException&)
  {
    // This handler stands before the one for QeError so that a file exception can't pass for the
    // plain error expected.
    FAIL() << "raised as a file exception";
  }
  catch (const QeError& error)
  {
    EXPECT_EQ(error.resultCode(), 50);
  }
  // A count of 1 after this byte shows that neither the failed block nor the 'y' stayed behind to
  // be written again.
  stream->writeByte('z');
  EXPECT_EQ(writer->pendingCount(), 1);
  // The 'z' is still pending and could not be written either, yet close raises nothing and the
  // stream ends up closed.
  EXPECT_EQ(raisedCode([&] { writer->close(); }), 0);
  EXPECT_FALSE(writer->isOpen());
}

TEST(HostFileStreams, DestroyingAWriterWritesWhatIsPending)
{
  TempFolder folder;
  const std::string path = folder.file("late.bin");
  {
    // The inner block ends the stream's life without a call to close, so the destructor has to do
    // the flush before readAll looks.
    QeStreamBufPtr stream = openWrite(path);
    stream->writeBytes("pending", 7);
  }
  EXPECT_EQ(readAll(path), "pending");
}

TEST(HostSystemServices, FileFacts)
{
  TempFolder folder;
  const std::string path = folder.write("facts.bin", "12345");
  ExSystemServices& services = testServices();
  EXPECT_EQ(services.fileSize(QeString::fromUtf8(path)), 5);
  // A missing file gives -1, which keeps it apart from an empty file of size 0.
  EXPECT_EQ(services.fileSize(QeString::fromUtf8(folder.file("missing"))), -1);
  EXPECT_TRUE(services.fileAccessible(QeString::fromUtf8(path), kExFileRead));
  EXPECT_TRUE(services.fileAccessible(QeString::fromUtf8(path), 0));
  // A folder exists but does not count as an accessible file.
  EXPECT_FALSE(services.fileAccessible(QeString::fromUtf8(folder.path().string()), kExFileRead));
  EXPECT_FALSE(services.fileAccessible(QeString::fromUtf8(folder.file("missing")), kExFileRead));
  EXPECT_GT(services.fileModificationTime(QeString::fromUtf8(path)), 0);
  EXPECT_GT(services.fileCreationTime(QeString::fromUtf8(path)), 0);
  EXPECT_EQ(services.fileModificationTime(QeString::fromUtf8(folder.file("missing"))), -1);
  EXPECT_EQ(services.fileCreationTime(QeString::fromUtf8(folder.file("missing"))), -1);

  // Names beyond any 8-bit code page are found as they are.
  const std::string unicode = folder.write("\xE5\x9B\xB3\xE9\x9D\xA2.dwg", "abc");
  EXPECT_EQ(services.fileSize(QeString::fromUtf8(unicode)), 3);
}

TEST(HostSystemServices, MessagesAndCodePage)
{
  ExSystemServices& services = testServices();
  // A code without a text gives a fallback that carries the number, not an error.
  EXPECT_EQ(services.formatMessage(838).toUtf8(), "Unknown message (code: 838)");
  EXPECT_EQ(services.formatMessage(eQeCantOpenFile).toUtf8(), "Can't open file");
  // 30 is the id that the table below pairs with page 1252.
  EXPECT_EQ(services.ansiCodePageId(), 30);

  // The ids can't be computed from the page number: 1252 gives 30 but 1253 gives 32. Pages without
  // an id, such as 437, give 0.
  const std::pair<int, int> table[] = {{874, 37},  {932, 38},  {936, 39},  {949, 40},  {950, 41},
                                       {1200, 43}, {1250, 28}, {1251, 29}, {1252, 30}, {1253, 32},
                                       {1254, 33}, {1255, 34}, {1256, 35}, {1257, 36}, {1258, 0},
                                       {1361, 0},  {437, 0}};
  for (auto [page, id] : table)
    EXPECT_EQ(ExCodePageIdOfAnsiCodePage(page), id) << page;
}

TEST(HostFileStreams, HandlePathServesFilesBeyondFourGigabytes)
{
  TempFolder folder;
  const std::string path = folder.file("sparse.bin");
  QeStreamBufPtr stream = openRead(path, kExCreateNew);
  ASSERT_FALSE(static_cast<QeRdFileBuf*>(stream.get())->isMapped());
  // Cut to 32 bits this size would become 1 GB + 3, so a length or offset that loses its upper
  // half shows up in the checks below.
  const uint64_t size = (uint64_t(5) << 30) + 3;
  {
    std::error_code ec;
    // The file grows under the open stream, so length has to ask the file again. The added range
    // takes no written data and reads as zeros, hence the 0 expected from readByte.
    std::filesystem::resize_file(path, size, ec);
    if (ec)
      GTEST_SKIP() << "no sparse files here";
  }
  EXPECT_EQ(stream->length(), size);
  // One before the end is the last byte, at 5368709122, so a single read reaches the end and the
  // next one fails.
  EXPECT_EQ(stream->seek(-1, kQeSeekFromEnd), size - 1);
  EXPECT_EQ(stream->tell(), size - 1);
  EXPECT_FALSE(stream->atEnd());
  EXPECT_EQ(stream->readByte(), 0);
  EXPECT_TRUE(stream->atEnd());
  EXPECT_EQ(raisedCode([&] { stream->readByte(); }), eQeEndOfFile);
}
