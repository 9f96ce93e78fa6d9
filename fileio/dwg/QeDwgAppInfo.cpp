/*
 * Builds the default texts of a drawing's application-info record, reads such a record back from a
 * stream, pads streams to a block size, and registers the run-time classes of the file writers.
 * The writer classes form a single chain of descent, so they are registered from the base down and
 * removed from the last one up.
 */
#include "fileio/dwg/QeDwgAppInfo.h"

#include "kernel/QeError.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"

namespace
{
// Assembles the word from bytes, low byte first, so the result does not depend on the host: 78 56
// 34 12 gives 0x12345678.
uint32_t readWord(QeStreamBuf* pStream)
{
  uint8_t b[4];
  pStream->readBytes(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

QeRxClass* g_pFileWriter = nullptr;
QeRxClass* g_pR18Writer = nullptr;
QeRxClass* g_pR24Writer = nullptr;
QeRxClass* g_pR27Writer = nullptr;

// Looks the base up by name and settles for QeRxObject when it is not registered. The controller
// classes must therefore be registered before the writers for these to descend from them.
QeRxClass* controllerClass()
{
  if (QeRxDictionaryPtr pClasses = GetClassDictionary())
    if (QeRxObjectPtr pEntry = pClasses->objectByKey(u"QeDwgFileController"))
    {
      // The dictionary keeps the class alive; the answer's reference goes.
      QeRxClassPtr pClass(static_cast<QeRxClass*>(pEntry->queryProtocol(QeRxClass::desc())), kQeAdoptRef);
      if (pClass)
        return pClass.get();
    }
  return QeRxObject::desc();
}
} // namespace

QeAppInfoRecord::QeAppInfoRecord()
  : name(u"AppInfoDataList"), version(defaultVersionText()),
    comment(u"This file was last saved by an Halvergild (Kesh) application or an Kesh licensed application."),
    productData(defaultProductData())
{
}

QeString QeAppInfoRecord::defaultVersionText()
{
  return QeString(QeFormatWide(u"%d.%d.%d.%d", kVersionBytes[0], kVersionBytes[1], kVersionBytes[2],
                               kVersionBytes[3])
                      .c_str());
}

// The four version bytes are split in two pairs: 1, 2, 3, 4 would give build version 3.4 and
// registry version 1.2. The locale 0x409 is printed in decimal, as 1033.
QeString QeAppInfoRecord::defaultProductData()
{
  return QeString(QeFormatWide(u"<ProductInformation name =\"%ls\" build_version=\"%d.%d\" "
                               u"registry_version=\"%d.%d\" install_id_string=\"%ls\" registry_localeID=\"%d\"/>",
                               u"Corvane(R).NET for .dwg files", kVersionBytes[2], kVersionBytes[3],
                               kVersionBytes[0], kVersionBytes[1], u"Kesh", 0x409)
                      .c_str());
}

// Fields have no tags, so their order is the format. readString must consume exactly one string,
// or everything after it is read from the wrong place.
void qeReadAppInfoR24(QeStreamBuf* pStream, QeAppInfoRecord& record, QeDwgFileStringReader readString)
{
  record.classVersion = readWord(pStream);
  record.name = readString(pStream);
  record.secondWord = readWord(pStream);
  pStream->readBytes(record.firstBlock.data(), 16);
  record.version = readString(pStream);
  pStream->readBytes(record.secondBlock.data(), 16);
  record.comment = readString(pStream);
  pStream->readBytes(record.thirdBlock.data(), 16);
  record.productData = readString(pStream);
}

// Returns the position after padding. At position 37 with n = 16 the rest is 5, so 11 filler bytes
// bring it to 48; a position already on a multiple writes nothing.
uint64_t padStreamToMultiple(QeStreamBuf* pStream, uint32_t n, const std::vector<uint8_t>& filler)
{
  uint64_t position = pStream->tell();
  if (n == 0)
    throw QeError(eQeInvalidInput);
  const uint64_t rest = position % n;
  if (rest != 0)
  {
    const uint64_t count = n - rest;
    // Checked before writing, so a filler that is too short leaves the stream unchanged. A filler
    // of n - 1 bytes is enough for any position.
    if (count > filler.size())
      throw QeError(eQeInvalidInput);
    pStream->writeBytes(filler.data(), count);
    position = pStream->tell();
  }
  return position;
}

void qeDwgWriterInitClasses()
{
  // Each call names the class made just before it as parent, so the order cannot be changed.
  QeRxInitClass(g_pFileWriter, u"QeDwgFileWriter", controllerClass(), QE_RX_NO_CONS);
  QeRxInitClass(g_pR18Writer, u"QeDwgR18FileWriter", g_pFileWriter, QE_RX_NO_CONS);
  QeRxInitClass(g_pR24Writer, u"QeDwgR24FileWriter", g_pR18Writer, QE_RX_NO_CONS);
  QeRxInitClass(g_pR27Writer, u"QeDwgR27FileWriter", g_pR24Writer, QE_RX_NO_CONS);
}

void qeDwgWriterUninitClasses()
{
  QeRxUninitClass(g_pR27Writer);
  QeRxUninitClass(g_pR24Writer);
  QeRxUninitClass(g_pR18Writer);
  QeRxUninitClass(g_pFileWriter);
}

// These answer null until qeDwgWriterInitClasses has run.
QeRxClass* qeDwgFileWriterClass() { return g_pFileWriter; }
QeRxClass* qeDwgR18FileWriterClass() { return g_pR18Writer; }
QeRxClass* qeDwgR24FileWriterClass() { return g_pR24Writer; }
QeRxClass* qeDwgR27FileWriterClass() { return g_pR27Writer; }
