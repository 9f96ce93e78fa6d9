/*
 * Reads the records that have their own form in the 2004 drawings, and starts and stops the
 * classes of all the paged loaders. The record readers work on the base loader's current stream
 * and must leave it just past their record. Of what they read, the objects offset alone is kept.
 */
#include "fileio/dwg/QeDwgR18FileLoader.h"

#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeDwgR21FileLoader.h"
#include "fileio/dwg/datastorage/QeDsFileController.h"
#include "fileio/dwg/QeDwgR24FileLoader.h"
#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS(QeDwgR18FileLoader, QeDwgFileLoader, u"QeDwgR18FileLoader", qeDwgNewLoader<QeDwgR18FileLoader>)

QeDwgR18FileLoader::QeDwgR18FileLoader() : QeDwgPagedFileLoader(kQeDwgR18Release) {}
QeDwgR18FileLoader::QeDwgR18FileLoader(const QeDwgPagedRelease& release) : QeDwgPagedFileLoader(release) {}
QeDwgR18FileLoader::~QeDwgR18FileLoader()
{
  // The container's pages may still point at the security part.
  QeDwgR18FileController::setSecurity(nullptr);
}

void QeDwgR18FileLoader::loadObjFreeSpace()
{
  m_objectsOffset = qeLoadObjFreeSpace(stream());
}

// Only moves the stream past the record: the strings and the number are dropped, so m_appInfo
// keeps its defaults here.
void QeDwgR18FileLoader::loadAppInfo()
{
  QeStreamBuf* s = stream();
  readFileString(s);
  readRawUInt32();
  for (int i = 0; i < 3; ++i)
    readFileString(s);
}

void QeDwgR18FileLoader::loadRevHistory()
{
  QeStreamBuf* s = stream();
  for (int i = 0; i < 3; ++i)
    readRawUInt32();
  // A record that ends after the three numbers is accepted as complete.
  if (s->atEnd())
    return;
  QeDwgR18FileSectionPtr section = findSection(QeString(u"AcDb:RevHistory"));
  if (!section)
    return;
  const uint64_t length = section->length();
  if (length <= 16)
    return;
  // A section of 100 bytes leaves 84 to skip. The count is held against the bytes left before the
  // buffer is made, so a false length cannot ask for a huge allocation.
  const uint64_t count = length - 16;
  if (count > s->bytesLeft())
    throw QeError(eQeDwgEndOfFile);
  std::vector<uint8_t> skipped(static_cast<size_t>(count));
  s->readBytes(skipped.data(), count);
}

void qeDwgPagedInitClasses()
{
  qeDwgSecurityInitClasses();
  qeDwgWriterInitClasses();
  QeDs::initClasses();
  QeDs::initFileControllerClass();
  // The 2010 loader names this class as its base, so it is registered after it and removed before
  // it.
  QeDwgR18FileLoader::rxInit();
  QeDwgR21FileLoader::rxInit();
  QeDwgR24FileLoader::rxInit();
  qeDwgInstallHeaderVariablesReader();
}

void qeDwgPagedUninitClasses()
{
  qeDwgSetHeaderVariablesReader(nullptr);
  QeDwgR24FileLoader::rxUninit();
  QeDwgR21FileLoader::rxUninit();
  QeDwgR18FileLoader::rxUninit();
  QeDs::uninitFileControllerClass();
  QeDs::uninitClasses();
  qeDwgWriterUninitClasses();
  qeDwgSecurityUninitClasses();
}
