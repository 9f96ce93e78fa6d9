/*
 * Hands short made-up streams to qeDetectDrawingStream and checks the drawing kind, version,
 * reader class and group code width it answers. A known version text selects a DWG reader and an
 * unknown one raises 42; the binary sentinel means binary DXF, and other content falls to the text
 * DXF loader, which may still refuse it when loading starts. The last tests build the reader with
 * createFilerControllerForStream and look at its class, version, stream and starting state.
 */
#include "DwgLoadSupport.h"

#include "fileio/dwg/QeDwgLoadDriver.h"

#include <cstring>

namespace
{
class DwgDetect : public DwgLoadTest
{
};

// Copies the text up to its first NUL, cut to size, and leaves the rest zero. A size of 0 skips
// the copy, as data() of an empty vector may be null.
std::vector<uint8_t> bytesOf(const char* text, size_t size)
{
  std::vector<uint8_t> bytes(size, 0);
  if (size)
    std::memcpy(bytes.data(), text, std::min(size, std::strlen(text)));
  return bytes;
}

TEST_F(DwgDetect, VersionTextsChooseTheReader)
{
  const struct
  {
    const char* text;
    int version;
    // The reader of a plain load; the recover readers are worked out in the loop below.
    const char16_t* reader;
  } kCases[] = {
    {"AC1012", 19, u"QeDwgFileLoader"},    {"AC1014", 21, u"QeDwgFileLoader"},
    {"AC1500", 22, u"QeDwgFileLoader"},    {"AC1015", 23, u"QeDwgFileLoader"},
    {"AC1018", 25, u"QeDwgR18FileLoader"}, {"AC402b", 25, u"QeDwgR18FileLoader"},
    {"AC701a", 26, u"QeDwgR21FileLoader"}, {"AC1021", 27, u"QeDwgR21FileLoader"},
    {"AC1024", 29, u"QeDwgR24FileLoader"}, {"AC1027", 31, u"QeDwgR24FileLoader"},
    {"AC1009", 16, u"QeDwgR12Loader"},     {"AC1006", 13, u"QeDwgR12Loader"},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.text);
    for (bool recover : {false, true})
    {
      QeStreamBufPtr stream = dwgMemoryStream(bytesOf(c.text, 64));
      const QeDrawingStreamInfo info = qeDetectDrawingStream(stream.get(), recover);
      EXPECT_EQ(info.kind, QeDrawingKind::kDwg);
      EXPECT_EQ(info.version, c.version);
      // A recover of an R13-R15 file, and of an R12 file, has a reader of
      // its own.
      const bool recoverReader = recover && c.version >= 17 && c.version <= 23;
      // With recover on, AC1015 (23) goes to QeDwgRecover and AC1009 (16) to QeDwgR12Recover,
      // while AC1018 (25) keeps QeDwgR18FileLoader.
      const bool r12Recover = recover && c.version < 17;
      EXPECT_EQ(QeString(info.readerClass),
                QeString(recoverReader ? u"QeDwgRecover" : r12Recover ? u"QeDwgR12Recover" : c.reader));
      // Detection must leave the stream at its start, so that a reader can then be given the same
      // stream.
      EXPECT_EQ(stream->tell(), 0u);
    }
  }
}

TEST_F(DwgDetect, UnknownVersionTextsRaise42)
{
  for (const char* text : {"AC1032", "AC1016", "AC", "ac1015x"})
  {
    SCOPED_TRACE(text);
    // The stream ends with the text, so "AC" also checks a version text cut short.
    QeStreamBufPtr stream = dwgMemoryStream(bytesOf(text, std::strlen(text)));
    const int code = dwgResultOf([&] { qeDetectDrawingStream(stream.get()); });
    // Lower-case "ac" is no version text: the text DXF loader is given it.
    EXPECT_EQ(code, text[0] == 'A' ? 42 : 0);
  }
}

TEST_F(DwgDetect, DxfKindsAndShortStreams)
{
  std::vector<uint8_t> binary = bytesOf("AutoCAD Binary DXF\r\n\x1a", 40);
  QeStreamBufPtr stream = dwgMemoryStream(binary);
  QeDrawingStreamInfo info = qeDetectDrawingStream(stream.get());
  EXPECT_EQ(info.kind, QeDrawingKind::kBinaryDxf);
  EXPECT_EQ(info.groupCodeWidth, 2);

  // The sentinel with its closing NUL takes 22 bytes. Two zeros after it read as a two-byte group
  // code 0; 0 then 1 is a one-byte code 0 with its value following.
  binary[22] = 0;
  binary[23] = 1;
  stream = dwgMemoryStream(binary);
  EXPECT_EQ(qeDetectDrawingStream(stream.get()).groupCodeWidth, 1);

  // Letter case does not matter, and the line end and 0x1A after the name may be absent.
  stream = dwgMemoryStream(bytesOf("autocad binary dxf", 24));
  EXPECT_EQ(qeDetectDrawingStream(stream.get()).kind, QeDrawingKind::kBinaryDxf);

  // Streams shorter than 24 bytes are classified by what they hold.
  for (const char* text : {"", "0\nSECTION", "\xEF\xBB\xBF  0\r\nSECTION", " \n", "-1\n"})
  {
    SCOPED_TRACE(text);
    stream = dwgMemoryStream(bytesOf(text, std::strlen(text)));
    int code = -1;
    code = dwgResultOf([&] { info = qeDetectDrawingStream(stream.get()); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(info.kind, QeDrawingKind::kTextDxf);
  }
  // Whatever else a stream holds goes to the text DXF loader, which says
  // that what begins with no group code is no drawing at all: an image, a
  // word, one byte.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  for (const std::string& bytes : {png, std::string("AutoCAD Binary"), std::string("A"), std::string("%PDF-1.4")})
  {
    SCOPED_TRACE(bytes);
    // Copied by the string's own length, since bytesOf would stop at the first NUL of the image.
    stream = dwgMemoryStream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(qeDetectDrawingStream(stream.get()).kind, QeDrawingKind::kTextDxf);
    QeDbFilerControllerPtr reader = createFilerControllerForStream(stream.get());
    ASSERT_FALSE(reader.isNull());
    EXPECT_EQ(reader->classDescriptor()->className(), QeString(u"QeDbDxfLoader"));
    int code = -1;
    QeString text;
    QeDbDatabasePtr db = dwgNewDatabase();
    // Caught here rather than through dwgResultOf because the message is checked as well as the
    // code; a code of -1 would mean that nothing was thrown.
    try
    {
      qeLoadDrawingFromStream(db.get(), stream.get(), false, nullptr, QeString());
    }
    catch (const QeError& error)
    {
      code = error.code();
      text = error.description();
    }
    EXPECT_EQ(code, 58);
    EXPECT_NE(text.toUtf8().find("not a drawing"), std::string::npos) << text.toUtf8();
  }
}

TEST_F(DwgDetect, ReaderCreation)
{
  QeStreamBufPtr stream = dwgMemoryStream(bytesOf("AC1015", 64));
  QeDbFilerControllerPtr reader = createFilerControllerForStream(stream.get());
  ASSERT_FALSE(reader.isNull());
  EXPECT_EQ(reader->classDescriptor()->className(), QeString(u"QeDwgFileLoader"));
  int maintenance = -1;
  EXPECT_EQ(reader->dwgVersion(&maintenance), 23);
  EXPECT_EQ(reader->stream(), stream.get());
  // Release 12 files get their own reader.
  stream = dwgMemoryStream(bytesOf("AC1009", 64));
  reader = createFilerControllerForStream(stream.get());
  ASSERT_FALSE(reader.isNull());
  EXPECT_EQ(reader->classDescriptor()->className(), QeString(u"QeDwgR12Loader"));
  EXPECT_EQ(reader->dwgVersion(), 16);
}

TEST_F(DwgDetect, NewControllerState)
{
  QeStreamBufPtr stream = dwgMemoryStream(bytesOf("AC1015", 64));
  QeDbFilerControllerPtr reader = createFilerControllerForStream(stream.get());
  // The controller has had this stream since its creation, so setting it again must leave the
  // count unchanged.
  const long before = stream->referenceCount();
  reader->setStream(stream.get());
  EXPECT_EQ(stream->referenceCount(), before);
  reader->setStreamAndMode(stream.get(), 7);
  EXPECT_EQ(reader->mode(), 7);
  EXPECT_EQ(reader->loadObjectMT(0, 0, nullptr), eQeUnsupportedMethod);
  EXPECT_EQ(dwgResultOf([&] { reader->classNumber(QeDbFilerController::desc()); }), 38);
}
} // namespace
