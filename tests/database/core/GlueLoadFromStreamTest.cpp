// The database reads drawings through the load hook that the file readers
// install: loadFromStream hands its arguments on unchanged, readFile opens
// the file through the system services first.

#include <gtest/gtest.h>

#include <string>

#include "tests/database/core/CoreTestSupport.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbStub.h"
#include "kernel/QeError.h"
#include "kernel/QeStreamBuf.h"

namespace {

struct SeenLoad {
  int calls = 0;
  QeDbDatabase* database = nullptr;
  QeStreamBuf* stream = nullptr;
  bool partial = false;
  QeAuditInfo* audit = nullptr;
  std::string password;
};
SeenLoad g_seen;

void recordingLoader(QeDbDatabase* database, QeStreamBuf* stream, bool partial, QeAuditInfo* audit,
                     const QeString& password) {
  ++g_seen.calls;
  g_seen.database = database;
  g_seen.stream = stream;
  g_seen.partial = partial;
  g_seen.audit = audit;
  g_seen.password = password.toUtf8();
  if (password == QeString(u"wrong")) throw QeError(eQeIncorrectPassword);
}

template <class F>
int codeOf(F&& call) {
  try {
    call();
  } catch (const QeError& e) {
    return e.resultCode();
  }
  return 0;
}

// Installs a loader for one test and puts back the one before.
class LoaderScope {
public:
  explicit LoaderScope(QeDbFileLoaderFn loader) : m_previous(qedbFileLoader()) { qedbSetFileLoader(loader); }
  ~LoaderScope() { qedbSetFileLoader(m_previous); }

private:
  QeDbFileLoaderFn m_previous;
};

class GlueLoadFromStream : public ::testing::Test {
protected:
  void SetUp() override {
    coreTestRegisterClasses();
    g_seen = SeenLoad();
  }
  QeDbDatabasePtr newDatabase() { return QeDbDatabasePtr(new QeDbDatabase(nullptr), kQeAdoptRef); }
};

}  // namespace

TEST_F(GlueLoadFromStream, HandsItsArgumentsToTheInstalledLoader) {
  LoaderScope scope(&recordingLoader);
  QeDbDatabasePtr db = newDatabase();
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  QeAuditInfo audit;
  db->loadFromStream(stream.get(), true, &audit, QeString(u"pw"));
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.database, db.get());
  EXPECT_EQ(g_seen.stream, stream.get());
  EXPECT_TRUE(g_seen.partial);
  EXPECT_EQ(g_seen.audit, &audit);
  EXPECT_EQ(g_seen.password, "pw");

  db->loadFromStream(stream.get());
  EXPECT_EQ(g_seen.calls, 2);
  EXPECT_FALSE(g_seen.partial);
  EXPECT_EQ(g_seen.audit, nullptr);
  EXPECT_EQ(g_seen.password, "");

  // The loader's errors reach the caller unchanged.
  EXPECT_EQ(codeOf([&] { db->loadFromStream(stream.get(), false, nullptr, QeString(u"wrong")); }), 306);
}

TEST_F(GlueLoadFromStream, FailsClearlyWithoutLoaderStreamOrFile) {
  QeDbDatabasePtr db = newDatabase();
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  {
    LoaderScope scope(nullptr);
    EXPECT_EQ(codeOf([&] { db->loadFromStream(stream.get()); }), 254);  // file readers not started
  }
  LoaderScope scope(&recordingLoader);
  EXPECT_EQ(codeOf([&] { db->loadFromStream(nullptr); }), eQeInvalidInput);
  // These system services open no files.
  EXPECT_EQ(codeOf([&] { db->readFile(QeString(u"/nonexistent/a.dwg")); }), eQeCantOpenFile);
  EXPECT_EQ(g_seen.calls, 0);
}

namespace {
class BoundReader : public QeDbFilerController {
public:
  QeDbObjectPtr loadObject(std::int64_t) override { return QeDbObjectPtr(); }
};
}  // namespace

// A reader bound to a database is its current reader until it is unbound or
// the database goes: no entry outlives either, so that a later database at
// the same address never finds (and releases) a reader that may be gone.
TEST_F(GlueLoadFromStream, UnboundReadersAndEndedDatabasesLeaveNoCurrentReader) {
  QeSmartPtr<BoundReader> reader(new QeRxObjectImpl<BoundReader>(), kQeAdoptRef);
  QeDbDatabasePtr first = newDatabase();
  QeDbDatabasePtr second = newDatabase();

  reader->setDatabase(first.get());
  EXPECT_EQ(qedbCurrentController(first.get()), reader.get());
  EXPECT_EQ(reader->referenceCount(), 2);
  reader->setDatabase(nullptr);
  EXPECT_EQ(qedbCurrentController(first.get()), nullptr);
  EXPECT_EQ(reader->referenceCount(), 1);

  // Bound to another database: the first no longer names it.
  reader->setDatabase(first.get());
  reader->setDatabase(second.get());
  EXPECT_EQ(qedbCurrentController(first.get()), nullptr);
  EXPECT_EQ(qedbCurrentController(second.get()), reader.get());
  EXPECT_EQ(reader->referenceCount(), 2);

  // The database ends while the reader is still bound to it.
  const QeDbDatabase* gone = second.get();
  second = QeDbDatabasePtr();
  EXPECT_EQ(qedbCurrentController(gone), nullptr);
  EXPECT_EQ(reader->referenceCount(), 1);
}

// Before any file is read a reader names the current release; holding the
// stream it already holds takes no second reference.
TEST_F(GlueLoadFromStream, ANewReaderNamesTheCurrentReleaseAndHoldsItsStreamOnce) {
  QeSmartPtr<BoundReader> reader(new QeRxObjectImpl<BoundReader>(), kQeAdoptRef);
  int maintenance = -1;
  EXPECT_EQ(reader->dwgVersion(&maintenance), 31);
  EXPECT_EQ(maintenance, 8);
  EXPECT_EQ(reader->dwgVersion(), 31);
  EXPECT_EQ(reader->stream(), nullptr);

  QeStreamBufPtr stream(QeMemoryStream::createNew().get());
  const long alone = stream->referenceCount();
  reader->setStreamAndMode(stream.get(), 2);
  EXPECT_EQ(stream->referenceCount(), alone + 1);
  reader->setStream(stream.get());
  EXPECT_EQ(stream->referenceCount(), alone + 1);
  reader->setStream(nullptr);
  EXPECT_EQ(stream->referenceCount(), alone);

  EXPECT_EQ(reader->loadObjectMT(0, 0, nullptr), eQeUnsupportedMethod);
}

namespace {
class CountingReader : public BoundReader {
public:
  void loadAllObjects() override { ++loads; }
  int loads = 0;
};
}  // namespace

// Without the file readers' own finish, the database's reads the objects
// still on file and lets the reader go, once; a reader with nothing left to
// read is not run again.
TEST_F(GlueLoadFromStream, FinishingALoadReadsTheRestOnceAndLetsTheReaderGo) {
  qedbSetLoadCompleter(nullptr);
  QeSmartPtr<CountingReader> reader(new QeRxObjectImpl<CountingReader>(), kQeAdoptRef);
  QeDbDatabasePtr db = newDatabase();
  db->completeLoading();
  reader->setDatabase(db.get());
  db->completeLoading();
  EXPECT_EQ(reader->loads, 0);
  EXPECT_EQ(qedbCurrentController(db.get()), reader.get());

  // What a load that leaves objects on file leaves.
  db->dbImpl()->m_objectsOnFile = true;
  db->completeLoading();
  EXPECT_EQ(reader->loads, 1);
  EXPECT_EQ(qedbCurrentController(db.get()), nullptr);
  EXPECT_EQ(reader->referenceCount(), 1);
  reader->setDatabase(db.get());
  db->completeLoading();
  EXPECT_EQ(reader->loads, 1);
}

namespace {
// An object on file whose read asks for the rest of the file.
class AskingReader : public CountingReader {
public:
  QeDbObjectPtr loadObject(std::int64_t) override {
    database()->completeLoading();
    return QeDbObjectPtr();
  }
};
}  // namespace

// Finishing a load from inside the read of one of its objects would read the
// file again over that read: the load stays pending for a later call.
TEST_F(GlueLoadFromStream, ALoadIsNotFinishedFromInsideAnObjectBeingRead) {
  qedbSetLoadCompleter(nullptr);
  QeDbDatabasePtr db = newDatabase();
  QeSmartPtr<AskingReader> reader(new QeRxObjectImpl<AskingReader>(), kQeAdoptRef);
  const QeDbObjectId onFile = db->addObject(QeDbObjectPtr(new CoreTestObject(), kQeAdoptRef).get());
  onFile.stub()->setFileOffset(16);
  reader->setDatabase(db.get());
  db->dbImpl()->m_objectsOnFile = true;
  EXPECT_FALSE(reader->readObjectOfStub(onFile.stub()));
  EXPECT_FALSE(reader->isReadingObject());
  EXPECT_EQ(reader->loads, 0);
  EXPECT_EQ(qedbCurrentController(db.get()), reader.get());
  db->completeLoading();
  EXPECT_EQ(reader->loads, 1);
  EXPECT_EQ(qedbCurrentController(db.get()), nullptr);
}

