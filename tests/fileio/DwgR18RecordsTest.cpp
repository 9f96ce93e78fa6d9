// The small records of R18 and later files (application information,
// auxiliary header, summary information, object free space), their file
// strings, the writer classes, and result-buffer items on a DWG filer.

#include "DwgR18TestSupport.h"
#include "dwg_test_util.h"

#include "database/core/QeCmColor.h"
#include "database/core/QeDbSummaryInfo.h"
#include "fileio/dwg/QeDwgAppInfo.h"
#include "fileio/dwg/QeDwgAuxHeader.h"
#include "fileio/dwg/QeDwgFileStream.h"
#include "fileio/dwg/QeDwgResBufItem.h"
#include "kernel/QeRxClass.h"

#include <gtest/gtest.h>

using namespace dwg18test;

namespace
{
// The fixture adds nothing of its own: PagedTest starts the engine once before the first test here
// and stops it after the last, so class registrations are state shared by all tests of the suite.
class DwgR18Records : public PagedTest
{
};

// Little-endian bytes for the record images.
struct Bytes
{
  // stream() hands on this vector's pointer and size as they stand at the call, so finish the
  // image first and keep the Bytes object alive while its stream is read.
  std::vector<uint8_t> data;
  Bytes& rc(uint8_t v)
  {
    data.push_back(v);
    return *this;
  }
  // The wider writers build on rc with the low part first, so rl(0x12345678) appends 78 56 34 12.
  Bytes& rs(uint16_t v) { return rc(uint8_t(v)).rc(uint8_t(v >> 8)); }
  Bytes& rl(uint32_t v) { return rs(uint16_t(v)).rs(uint16_t(v >> 16)); }
  Bytes& rll(uint64_t v) { return rl(uint32_t(v)).rl(uint32_t(v >> 32)); }
  Bytes& zeros(size_t n)
  {
    data.insert(data.end(), n, 0);
    return *this;
  }
  // 8-bit file string: int16 length counting a terminating NUL.
  Bytes& ansi(const std::string& text)
  {
    // The length includes the NUL: "Title" gives 06 00, its five letters and a zero byte.
    rs(uint16_t(text.size() + 1));
    data.insert(data.end(), text.begin(), text.end());
    return rc(0);
  }
  // UTF-16 file string: uint16 count counting a terminating NUL.
  Bytes& wide(const std::u16string& text)
  {
    // The count is in UTF-16 units, not bytes: "k1" gives count 3 and takes 8 bytes in all, count
    // and terminator included.
    rs(uint16_t(text.size() + 1));
    for (char16_t c : text)
      rs(uint16_t(c));
    return rs(0);
  }
  QeStreamBufPtr stream() { return QeStreamBufPtr(QeFlatMemStream::createNew(data.data(), data.size()).get()); }
};
} // namespace

TEST_F(DwgR18Records, ApplicationInformationDefaultsAndTheR24Form)
{
  const QeAppInfoRecord record;
  EXPECT_EQ(record.classVersion, 2u);
  EXPECT_EQ(record.name, QeString(u"AppInfoDataList"));
  EXPECT_EQ(record.secondWord, 3u);
  EXPECT_EQ(record.version, QeString(u"3.9.0.0"));
  EXPECT_EQ(record.productData,
            QeString(u"<ProductInformation name =\"Corvane(R).NET for .dwg files\" build_version=\"0.0\" "
                     u"registry_version=\"3.9\" install_id_string=\"Kesh\" registry_localeID=\"1033\"/>"));

  Bytes b;
  // The three 16-byte runs stand between the strings and have to be skipped by the reader. The
  // numbers, the version and the product data differ from the defaults checked above, so a field
  // that was not read would show.
  b.rl(3).wide(u"AppInfoDataList").rl(4).zeros(16).wide(u"24.2").zeros(16).wide(u"saved").zeros(16).wide(u"<p/>");
  QeStreamBufPtr s = b.stream();
  QeAppInfoRecord read;
  // The record reader takes the string form as a callback, so its layout is tested here with
  // 16-bit counted wide strings.
  qeReadAppInfoR24(s.get(), read, [](QeStreamBuf* p) { return qeDwgReadString16Wide(p); });
  EXPECT_EQ(read.classVersion, 3u);
  EXPECT_EQ(read.secondWord, 4u);
  EXPECT_EQ(read.version, QeString(u"24.2"));
  EXPECT_EQ(read.comment, QeString(u"saved"));
  EXPECT_EQ(read.productData, QeString(u"<p/>"));
  // Reaching the end exactly shows that no gap or string was read short.
  EXPECT_TRUE(s->atEnd());
}

TEST_F(DwgR18Records, WriterClassesAreRegisteredWithoutCreation)
{
  // The checks below call through these pointers, so a missing class has to stop the test here.
  ASSERT_NE(qeDwgR27FileWriterClass(), nullptr);
  EXPECT_EQ(qeDwgR27FileWriterClass()->parentClass(), qeDwgR24FileWriterClass());
  EXPECT_EQ(qeDwgR24FileWriterClass()->parentClass(), qeDwgR18FileWriterClass());
  EXPECT_EQ(qeDwgR18FileWriterClass()->parentClass(), qeDwgFileWriterClass());
  EXPECT_EQ(qeDwgFileWriterClass()->parentClass()->className(), QeString(u"QeDwgFileController"));
  // A null constructor function means that none of the four can be created through its class
  // description.
  for (QeRxClass* writer : {qeDwgFileWriterClass(), qeDwgR18FileWriterClass(), qeDwgR24FileWriterClass(),
                            qeDwgR27FileWriterClass()})
    EXPECT_EQ(writer->constructorFunction(), nullptr) << writer->className().toUtf8();
  // The classes are already registered on entry, so a second registration is refused; the same
  // holds below for removing them twice.
  EXPECT_EQ(dwgErrorCode([] { qeDwgWriterInitClasses(); }), 312);
  qeDwgWriterUninitClasses();
  EXPECT_EQ(qeDwgFileWriterClass(), nullptr);
  EXPECT_EQ(dwgErrorCode([] { qeDwgWriterUninitClasses(); }), 254);
  // Puts back the classes this test found registered, because the engine stays up for the rest of
  // the suite.
  qeDwgWriterInitClasses();
}

TEST_F(DwgR18Records, PaddingToAMultiple)
{
  QeMemoryStreamPtr s = QeMemoryStream::createNew();
  const std::vector<uint8_t> filler(32, 0xAA);
  s->writeBytes(filler.data(), 5);
  // Five bytes need 27 of filler to reach 32, and the result is the padded size, not the number
  // added. The second call finds a full multiple and must add nothing, rather than go on to 64.
  EXPECT_EQ(padStreamToMultiple(s.get(), 32, filler), 32u);
  EXPECT_EQ(padStreamToMultiple(s.get(), 32, filler), 32u);
}

TEST_F(DwgR18Records, AuxiliaryHeaderAndFreeSpace)
{
  Bytes aux;
  aux.rc(0xFF).rc(0x77).rc(1).rs(3).rs(0).rl(0x12345678);
  // These 72 zero bytes (12 + 20 + 20 + 16 + 4) follow 11 bytes of leading fields, which puts the
  // second value at offset 83.
  aux.zeros(3 * 4 + 10 * 2 + 5 * 4 + 4 * 4 + 4).rl(0xCAFEBABE);
  for (uint8_t i = 0; i < 36; ++i)
    aux.rc(i);
  QeStreamBufPtr s = aux.stream();
  // The read has to shrink the buffer to the 36 bytes that follow the second value; a reader that
  // only overwrote the front would leave 100 bytes, with 0xEE at the end.
  std::vector<uint8_t> buffer(100, 0xEE); // a larger earlier section
  const QeDwgAuxHeaderValues values = qeReadAuxHeader(s.get(), buffer);
  EXPECT_EQ(values.firstValue, 0x12345678u);
  EXPECT_EQ(values.secondValue, 0xCAFEBABEu);
  ASSERT_EQ(buffer.size(), 36u);
  EXPECT_EQ(buffer[35], 35);
  EXPECT_TRUE(s->atEnd());

  // Free space: n = 0 ends after the count byte; pairs beyond the data fail.
  Bytes free18;
  // Five 32-bit words come before the count byte, and the fifth, 0x4321, is the value returned.
  free18.rl(0).rl(0).rl(2459632).rl(1000).rl(0x4321).rc(0);
  QeStreamBufPtr f18 = free18.stream();
  EXPECT_EQ(qeLoadObjFreeSpace(f18.get()), 0x4321u);
  EXPECT_TRUE(f18->atEnd());
  Bytes free24;
  // In this form the first two values and both halves of a pair are 64-bit: 16 + 8 + 1 + 16 = 41
  // bytes, all of which must be consumed.
  free24.rll(1).rll(2).rl(2459632).rl(1000).rc(1).rll(5).rll(6);
  QeStreamBufPtr f24 = free24.stream();
  qeLoadObjFreeSpaceR24(f24.get());
  EXPECT_TRUE(f24->atEnd());
  Bytes cut;
  // The count promises 200 pairs, but only four bytes follow it.
  cut.rl(0).rl(0).rl(0).rl(0).rl(0).rc(200).rl(1);
  QeStreamBufPtr c = cut.stream();
  EXPECT_EQ(dwgErrorCode([&] { qeLoadObjFreeSpace(c.get()); }), 46);
}

TEST_F(DwgR18Records, SummaryInformation)
{
  // Writes all that comes before the custom property count, so each case below appends only its
  // own count and pairs. The order of the names matters: the getters are checked against it, with
  // the revision number seventh and the hyperlink base eighth.
  auto texts = [](Bytes& b, bool wide) {
    const char16_t* names[] = {u"Title", u"Subject", u"Author", u"Keys", u"Comments", u"Me", u"7", u"http://x"};
    for (const char16_t* n : names)
    {
      if (wide)
        b.wide(n);
      else
      {
        std::string narrow;
        // Dropping the high byte loses nothing, since all eight texts are ASCII.
        for (const char16_t* p = n; *p; ++p)
          narrow += char(*p);
        b.ansi(narrow);
      }
    }
    b.zeros(6 * 4);
  };
  {
    Bytes b;
    texts(b, false);
    b.rs(0);
    QeStreamBufPtr s = b.stream();
    QeDbDatabaseSummaryInfoPtr info = newSummaryInfo();
    qeReadSummaryInfo(s.get(), info.get(), [](QeStreamBuf* p) { return qeDwgReadString16Ansi(p); });
    EXPECT_EQ(info->getTitle(), QeString(u"Title"));
    EXPECT_EQ(info->getRevisionNumber(), QeString(u"7"));
    EXPECT_EQ(info->getHyperlinkBase(), QeString(u"http://x"));
    EXPECT_EQ(info->customCount(), 0);
  }
  {
    Bytes b;
    texts(b, true);
    // Names and values alternate after the count. The last value has letters outside ASCII, so a
    // reader that narrowed the text would fail.
    b.rs(2).wide(u"k1").wide(u"v1").wide(u"k2").wide(u"\u00e9t\u00e9");
    QeStreamBufPtr s = b.stream();
    QeDbDatabaseSummaryInfoPtr info = newSummaryInfo();
    qeReadSummaryInfo(s.get(), info.get(), [](QeStreamBuf* p) { return qeDwgReadString16Wide(p); });
    EXPECT_EQ(info->getAuthor(), QeString(u"Author"));
    ASSERT_EQ(info->customCount(), 2);
    QeString name, value;
    // The index is zero-based: 1 is the second pair. The count is asserted first so that this
    // index exists.
    info->customAt(1, name, value);
    EXPECT_EQ(name, QeString(u"k2"));
    EXPECT_EQ(value, QeString(u"\u00e9t\u00e9"));
  }
  {
    // A negative count reads no pairs instead of running to the end.
    Bytes b;
    texts(b, true);
    // As a signed 16-bit number 0xFFFF is -1; taken as unsigned it would ask for 65535 pairs.
    b.rs(0xFFFF);
    QeStreamBufPtr s = b.stream();
    QeDbDatabaseSummaryInfoPtr info = newSummaryInfo();
    qeReadSummaryInfo(s.get(), info.get(), [](QeStreamBuf* p) { return qeDwgReadString16Wide(p); });
    EXPECT_EQ(info->customCount(), 0);
  }
}

TEST_F(DwgR18Records, FileStrings)
{
  struct Row
  {
    std::vector<uint8_t> bytes;
    int form; // 0 ansi16, 1 wide16, 2 wide32
    // Null marks a row that must raise an error; its consumed value is then not checked.
    const char16_t* expected;
    uint64_t consumed;
    // The code expected from dwgErrorCode, where -1 stands for a read that raised nothing.
    int error;
  };
  // The forms count differently. Form 1 counts 16-bit units, so count 2 takes 2 + 4 = 6 bytes;
  // form 2 counts bytes, so count 5 yields two units and stops at 4 + 4 = 8.
  const Row rows[] = {
    {{1, 0, 0, 0}, 1, u"", 4, -1},                 // count 1: the terminator alone
    {{0, 0}, 1, u"", 2, -1},                       // count 0
    {{2, 0, 'A', 0, 0, 0}, 1, u"A", 6, -1},        // "A" and its terminator
    {{5, 0, 0, 0, 'h', 0, 'i', 0, 'x'}, 2, u"hi", 8, -1}, // odd last byte not read
    {{1, 0, 0, 0, 'q'}, 2, u"", 4, -1},            // fewer than 2 bytes
    {{0xFF, 0x7F, 'a'}, 1, nullptr, 0, 46},        // beyond the data
    {{0xFF, 0xFF, 0xFF, 0x7F}, 2, nullptr, 0, 46}, // beyond the data
    {{3, 0, 'a', 'b', 0}, 0, u"ab", 5, -1},
    {{0xFF, 0xFF}, 0, nullptr, 0, 83},             // negative length
  };
  for (const Row& row : rows)
  {
    // Declared ahead of the stream, so the bytes outlive it within each pass.
    std::vector<uint8_t> bytes = row.bytes;
    QeStreamBufPtr s(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
    QeString text;
    const int code = dwgErrorCode([&] {
      text = row.form == 0 ? qeDwgReadString16Ansi(s.get())
                           : row.form == 1 ? qeDwgReadString16Wide(s.get()) : qeDwgReadString32Wide(s.get());
    });
    EXPECT_EQ(code, row.error);
    if (row.expected)
    {
      EXPECT_EQ(text, QeString(row.expected));
      EXPECT_EQ(s->tell(), row.consumed);
    }
  }
}

namespace
{
struct ItemImage
{
  std::vector<uint8_t> buffer;
  // The exact length in bits. The buffer holds whole bytes, so its size alone can't tell where the
  // item ends, and the remainingBits checks need that.
  uint64_t bits = 0;
};

ItemImage written(const QeResBuf* item, int version = 31)
{
  // Declared before the writer, so if writeResBufItem raises, the writer is destroyed while its
  // buffer still exists.
  ItemImage image;
  QeStaticRxObject<QeDwgStream> writer;
  writer.attachForWriting(image.buffer);
  writer.bits().setDwgVersion(version, 0);
  writeResBufItem(&writer, item);
  // The position is taken while the buffer is still attached.
  image.bits = uint64_t(writer.tell());
  writer.detachBuffer();
  return image;
}
} // namespace

TEST_F(DwgR18Records, ResultBufferItems)
{
  QeDbDatabasePtr db(new QeDbDatabase(), kQeAdoptRef);
  const QeDbObjectId id = db->objectIdOfHandle(QeDbHandle(0x42), true);
  // -1 and 5006 hold their id: written without a database.
  for (auto [code, kind] : {std::pair{-1, 0}, std::pair{5006, 1}})
  {
    SCOPED_TRACE(code);
    QeResBufPtr item = QeResBuf::newWithRestype(code);
    item->setObjectId(id);
    ItemImage image = written(item.get());
    QeStaticRxObject<QeDwgStream> reader;
    reader.attachBits(image.buffer.data(), image.bits);
    EXPECT_EQ(reader.rdInt16(), code);
    // Starts at a value neither row expects, so a kind that was never set would be noticed.
    int readKind = -1;
    EXPECT_EQ(reader.rdReference(&readKind), id);
    EXPECT_EQ(readKind, kind);
    EXPECT_EQ(reader.bits().remainingBits(), 0u);
  }
  // An empty binary chunk: the code, BL 0, nothing more.
  {
    QeResBufPtr item = QeResBuf::newWithRestype(1004);
    item->setBinaryChunk(QeBinaryData());
    ItemImage image = written(item.get());
    QeStaticRxObject<QeDwgStream> reader;
    reader.attachBits(image.buffer.data(), image.bits);
    EXPECT_EQ(reader.rdInt16(), 1004);
    EXPECT_EQ(reader.rdInt32(), 0);
    EXPECT_EQ(reader.bits().remainingBits(), 0u);
  }
  // A code without a value type is refused, as reading it back would be.
  {
    QeResBufPtr item = QeResBuf::newWithRestype(5000);
    EXPECT_EQ(dwgErrorCode([&] { written(item.get()); }), int(eQeInvalidGroupCode));
  }
  // A colour: its index below version 24, the full form from 24 on.
  {
    QeResBufPtr item = QeResBuf::newWithRestype(5011);
    QeCmColor color;
    color.setColorIndex(5);
    item->setColor(color);
    // Versions 23 and 31 lie on either side of the change at 24. The old form is decoded in full
    // below; of the newer one only the greater size is checked.
    ItemImage old = written(item.get(), 23);
    ItemImage full = written(item.get(), 31);
    QeStaticRxObject<QeDwgStream> reader;
    reader.attachBits(old.buffer.data(), old.bits);
    // The reader is set to the version the item was written for.
    reader.bits().setDwgVersion(23, 0);
    EXPECT_EQ(reader.rdInt16(), 5011);
    EXPECT_EQ(reader.rdInt16(), 5);
    EXPECT_EQ(reader.bits().remainingBits(), 0u);
    EXPECT_GT(full.bits, old.bits);
  }
  // A handle stored as text needs the filer's database.
  {
    QeResBufPtr item = QeResBuf::newWithRestype(1005);
    item->setHandle(QeDbHandle(0x42));
    // Unlike the items above that hold an object id, this one has only a handle, and written()
    // gives its stream no database.
    EXPECT_EQ(dwgErrorCode([&] { written(item.get()); }), 122);
  }
}

#include "fileio/dwg/QeDwgFlatFilerBinding.h"

TEST_F(DwgR18Records, FlatFilerBoundToAStreamAndAReader)
{
  QeStaticRxObject<QeBoundFlatFiler> filer;
  // An unbound filer raises an error when asked for its controller, whereas stream() simply
  // returns null, as checked below.
  EXPECT_EQ(dwgErrorCode([&] { filer.controller(); }), 4);
  QeDwgR18FileLoaderPtr reader = QeRxObjectImpl<QeDwgR18FileLoader, QeDwgR18FileLoader>::createObject();
  reader->setDwgVersion(16, 0);
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  EXPECT_EQ(dwgErrorCode([&] { filer.bind(nullptr, reader.get()); }), 5);
  EXPECT_EQ(dwgErrorCode([&] { filer.bind(stream.get(), nullptr); }), 5);
  // The second refused call did pass a real stream, so null here shows that a failed bind stores
  // neither argument.
  EXPECT_EQ(filer.stream(), nullptr);
  filer.bind(stream.get(), reader.get());
  EXPECT_EQ(filer.stream(), stream.get());
  EXPECT_EQ(filer.controller(), reader.get());
  // The version is the one set on the reader before binding; the reader has no database, so the
  // filer reports none either.
  EXPECT_EQ(filer.dwgVersion(), 16);
  EXPECT_EQ(filer.database(), nullptr);
  // Binding the stream it holds keeps it as it is.
  filer.wrInt16(7);
  filer.bind(stream.get(), reader.get());
  // The two bytes of the 16-bit value are still there, so binding again neither emptied the stream
  // nor added to it.
  EXPECT_EQ(stream->length(), 2u);
}
