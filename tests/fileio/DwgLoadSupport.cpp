/*
 * Brings up the run-time, database module, file I/O module and a shared warning-collecting host
 * for a test suite, and gives tests the helpers to load and inspect drawings. A corpus file is
 * read into bytes, wrapped in a memory stream and read into a database built on that host. The
 * stub helpers then walk the database's handle tree. Whatever makes a database here needs the
 * suite set-up to have run first.
 */
#include "DwgLoadSupport.h"

#include "database/QeDbModule.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "fileio/QeFileIoModule.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace
{
class DwgTestSystemServices : public QeRxSystemServices
{
public:
  void systemWarning(QeResult, const QeString& text) override { warnings.push_back(text.toUtf8()); }
  std::vector<std::string> warnings;
};
QeSmartPtr<QeRxSystemServices> g_services;
QeRxModule* g_module = nullptr;
QeStaticRxObject<DwgTestHost>* g_host = nullptr;
} // namespace

void DwgLoadTest::SetUpTestSuite()
{
  g_services.attach(new QeRxObjectImpl<DwgTestSystemServices>());
  InitRuntime(g_services.get());
  g_module = QeDwgModule::createModule(QeString(kQeDbModuleName));
  g_module->startModule();
  qeFileIoInitModule();
  g_host = new QeStaticRxObject<DwgTestHost>();
}

// Undoes the set-up in reverse: the host goes while the modules still run, and the services go
// last because the run-time was started with a bare pointer to them.
void DwgLoadTest::TearDownTestSuite()
{
  delete g_host;
  g_host = nullptr;
  qeFileIoUninitModule();
  g_module->stopModule();
  g_module->destroyModule();
  g_module = nullptr;
  UninitRuntime();
  g_services.release();
}

DwgTestHost& DwgLoadTest::host()
{
  // Only the suites derived from DwgLoadTest make the host; another suite
  // asking for it would build drawings on a null host.
  if (!g_host)
  {
    std::fprintf(stderr, "the DWG test host is asked for outside a DwgLoadTest suite\n");
    std::abort();
  }
  return *g_host;
}

// The cast holds because the set-up attaches no other kind of services; the reference is good only
// until the suite is torn down.
std::vector<std::string>& DwgLoadTest::systemWarnings()
{
  return static_cast<QeRxObjectImpl<DwgTestSystemServices>*>(g_services.get())->warnings;
}

// A file that exists but has no bytes gives the same empty result as a missing one.
std::vector<uint8_t> dwgCorpusFile(const std::string& relativePath)
{
  const std::string path = std::string(LUMETRA_CORPUS_DIR) + "/" + relativePath;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QeStreamBufPtr dwgMemoryStream(const std::vector<uint8_t>& bytes)
{
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  if (!bytes.empty())
    stream->writeBytes(bytes.data(), bytes.size());
  // Writing leaves the position at the end, so without this a reader would start past the data.
  stream->seek(0, 0);
  return QeStreamBufPtr(stream.get());
}

QeDbDatabasePtr dwgNewDatabase()
{
  return QeDbDatabasePtr(new QeDbDatabase(&DwgLoadTest::host()), kQeAdoptRef);
}

QeDbDatabasePtr dwgLoadCorpusDrawing(const std::string& file, bool partial)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/" + file);
  if (bytes.empty())
    return QeDbDatabasePtr();
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  // A failed expectation does not leave the function, so a drawing whose read raised an error is
  // still returned, holding whatever was read.
  EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get(), partial); }), 0) << file;
  return db;
}

std::vector<QeDbObjectPtr> dwgObjectsOfClasses(QeDbDatabase* db, const std::vector<std::string>& classNames)
{
  std::vector<QeDbObjectPtr> found;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
  {
    QeDbObjectPtr object;
    if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0)
      continue;
    // The name must match exactly: an object of a derived class is not found under its base's
    // name.
    const std::string name = object->classDescriptor()->className().toUtf8();
    if (std::find(classNames.begin(), classNames.end(), name) != classNames.end())
      found.push_back(object);
  }
  return found;
}

// Only a QeError becomes a code; any other exception passes through to the caller.
int dwgResultOf(const std::function<void()>& call)
{
  try
  {
    call();
  }
  catch (const QeError& error)
  {
    return int(error.resultCode());
  }
  return 0;
}

std::vector<QeDbStub*> dwgStubsOf(QeDbDatabase* db)
{
  std::vector<QeDbStub*> stubs;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
    stubs.push_back(it.current());
  return stubs;
}

int dwgStubsWith(QeDbDatabase* db, std::uint32_t flag)
{
  int n = 0;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
    n += it.current()->hasFlag(flag) ? 1 : 0;
  return n;
}
