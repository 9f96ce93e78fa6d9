#pragma once
// Per-thread streams over one paged section: several threads read the whole
// section at once through streams of their own, each from its own starting
// point, and see the section's bytes; every page is read into memory once.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "fileio/dwg/container/QeDwgPagedStreamMT.h"
#include "kernel/QeError.h"

inline int threadStreamError(const std::function<void()>& call)
{
  try
  {
    call();
  }
  catch (const QeError& error)
  {
    return error.resultCode();
  }
  return 0;
}

inline void checkThreadStreams(QeDwgPagedStream* section, const std::function<QeDwgPagedStreamMTHelperPtr()>& make,
                               const std::vector<uint8_t>& all)
{
  section->createPageLocks();
  const uint64_t length = all.size();
  auto readAll = [&](int t) {
    QeDwgPagedStreamMTHelperPtr stream = make();
    // A new stream stands at the end.
    EXPECT_TRUE(stream->atEnd());
    EXPECT_EQ(stream->tell(), length);
    const uint64_t start = (uint64_t(t) * 997) % length;
    std::vector<uint8_t> got(all.size());
    stream->seek(int64_t(start), kQeSeekFromStart);
    stream->readBytes(got.data() + start, length - start);
    EXPECT_TRUE(stream->atEnd());
    stream->rewind();
    for (uint64_t i = 0; i < start; ++i)
      got[i] = stream->readByte();
    EXPECT_EQ(got, all);
  };
  std::vector<uint8_t*> loaded;
  for (int round = 0; round < 2; ++round)
  {
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
      workers.emplace_back(readAll, t);
    for (std::thread& worker : workers)
      worker.join();
    // The second round finds every page as the first left it.
    std::vector<uint8_t*> buffers;
    for (QeDwgPage& page : section->pages())
      buffers.push_back(page.buffer.load());
    for (uint8_t* buffer : buffers)
      EXPECT_NE(buffer, nullptr);
    if (round == 1) {
      EXPECT_EQ(buffers, loaded);
    }
    loaded = buffers;
  }

  QeDwgPagedStreamMTHelperPtr stream = make();
  EXPECT_EQ(stream->length(), length);
  EXPECT_EQ(stream->seek(0, kQeSeekFromEnd), length);
  EXPECT_TRUE(stream->atEnd());
  EXPECT_EQ(threadStreamError([&] { stream->readByte(); }), eQeEndOfFile);
  // One byte too many: nothing is read and the position stays.
  stream->seek(-10, kQeSeekFromEnd);
  uint8_t tail[11] = {};
  EXPECT_EQ(threadStreamError([&] { stream->readBytes(tail, 11); }), eQeEndOfFile);
  EXPECT_EQ(stream->tell(), length - 10);
  stream->readBytes(tail, 10);
  EXPECT_EQ(tail[9], all.back());
  EXPECT_EQ(threadStreamError([&] { stream->seek(1, kQeSeekFromEnd); }), eQeEndOfFile);
  EXPECT_EQ(threadStreamError([&] { stream->writeByte(0); }), eQeUnsupportedMethod);
}
