// What the started engine gives: every class of the class table registered
// under its parent, and drawings read through the database's load hook.

#include "host_test_support.h"

#include <set>
#include <string>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbUnitsFormatter.h"
#include "fileio/QeFileIoModule.h"
#include "host/ExHostAppServices.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxOverrule.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeUnitsFormatter.h"

namespace
{

// Classes whose code registers them under a parent of its own hierarchy.
// Their code has no class of the table's parent to derive from.
const std::set<std::string> kOwnParents = {
  "AcDbObject",               // no drawable class
  "QeDbDictionaryIterator",   // not a run-time iterator
};

} // namespace

TEST(HostEngine, EveryClassOfTheTableIsRegisteredUnderItsParent)
{
  testServices();
  std::size_t count = 0;
  const QeDbClassInfo* table = qedbClassTable(&count);
  ASSERT_GT(count, 0u);
  std::string failures;
  for (std::size_t i = 0; i < count; ++i)
  {
    const QeDbClassInfo& info = table[i];
    const std::string name = QeString(info.name).toUtf8();
    QeRxClass* cls = qedbClassByName(QeString(info.name));
    if (!cls)
    {
      failures += "missing " + name + "\n";
      continue;
    }
    QeRxClass* parent = cls->parentClass();
    const std::string parentName = parent ? parent->className().toUtf8() : std::string("(none)");
    if (parentName != QeString(info.parent).toUtf8() && !kOwnParents.count(name))
      failures += "parent of " + name + " is " + parentName + "\n";
    // The parent is the registered class of that name, not a stale one.
    else if (parent && parent != qedbClassByName(QeString(info.parent)) && !kOwnParents.count(name))
      failures += "parent of " + name + " is not the registered " + parentName + "\n";
  }
  EXPECT_EQ(failures, "");
}

TEST(HostEngine, KernelBasesAreTheRegisteredDescriptors)
{
  testServices();
  ASSERT_NE(QeUnitsFormatter::desc(), nullptr);
  EXPECT_EQ(qedbClassByName(QeString(u"QeUnitsFormatter")), QeUnitsFormatter::desc());
  ASSERT_NE(QeDbUnitsFormatter::desc(), nullptr);
  EXPECT_EQ(QeDbUnitsFormatter::desc()->parentClass(), QeUnitsFormatter::desc());
  ASSERT_NE(QeRxOverrule::desc(), nullptr);
  EXPECT_EQ(qedbClassByName(QeString(u"QeRxOverrule")), QeRxOverrule::desc());
  EXPECT_EQ(qedbClassByName(QeString(u"QeDbGripOverrule"))->parentClass(), QeRxOverrule::desc());
}

TEST(HostEngine, ReadersWithoutCodeAnswerAsNotInitialized)
{
  testServices();
  // Abstract rows make nothing; the readers not built yet say so.
  for (const char16_t* name : {u"QeDwgR12FileLoader", u"QeDbDxfWriter", u"QeDbAsciiDxfFilerImpl"})
  {
    QeRxClass* cls = qedbClassByName(QeString(name));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->constructorFunction(), nullptr) << QeString(name).toUtf8();
  }
  // The release 12 reader and its recover mode are built.
  for (const char16_t* name : {u"QeDwgR12Loader", u"QeDwgR12Recover"})
  {
    QeRxClass* cls = qedbClassByName(QeString(name));
    ASSERT_NE(cls, nullptr);
    EXPECT_FALSE(cls->newInstance().isNull()) << QeString(name).toUtf8();
  }
  // The recover reader of R13-R2000 drawings is built.
  QeRxClass* recover = qedbClassByName(QeString(u"QeDwgRecover"));
  ASSERT_NE(recover, nullptr);
  EXPECT_FALSE(recover->newInstance().isNull());
}

TEST(HostEngine, FileReadersModuleRemovesWhatItRegistered)
{
  testServices();
  const char16_t* const names[] = {u"QeDwgR12FileLoader", u"QeDwgR12Loader", u"QeDwgRecover", u"QeDbDxfWriter",
                                   u"QeDbCommonDxfFilerImpl", u"QeBagFiler"};
  // The engine holds the module once; a stop of that hold takes the classes
  // and the load hook away, a new start brings them back.
  qeFileIoUninitModule();
  for (const char16_t* name : names)
    EXPECT_EQ(qedbClassByName(QeString(name)), nullptr) << QeString(name).toUtf8();
  EXPECT_EQ(qedbFileLoader(), nullptr);
  qeFileIoInitModule();
  for (const char16_t* name : names)
    EXPECT_NE(qedbClassByName(QeString(name)), nullptr) << QeString(name).toUtf8();
  EXPECT_NE(qedbFileLoader(), nullptr);
  EXPECT_EQ(qedbClassByName(QeString(u"QeBagFiler"))->parentClass(),
            qedbClassByName(QeString(u"QeDbCommonDxfFilerImpl")));
}

namespace
{

struct SeenLoad
{
  int calls = 0;
  QeDbDatabase* database = nullptr;
  std::string streamName;
  bool partial = false;
  std::string password;
};
SeenLoad g_seen;

void recordingLoader(QeDbDatabase* database, QeStreamBuf* stream, bool partial, QeAuditInfo*,
                     const QeString& password)
{
  ++g_seen.calls;
  g_seen.database = database;
  g_seen.streamName = stream->streamName().toUtf8();
  g_seen.partial = partial;
  g_seen.password = password.toUtf8();
}

class LoaderScope
{
public:
  explicit LoaderScope(QeDbFileLoaderFn loader) : m_previous(qedbFileLoader()) { qedbSetFileLoader(loader); }
  ~LoaderScope() { qedbSetFileLoader(m_previous); }

private:
  QeDbFileLoaderFn m_previous;
};

} // namespace

TEST(HostEngine, DrawingsAreReadThroughTheDatabase)
{
  ExHostAppServices& host = testServices();
  TempFolder folder;
  const std::string path = folder.write("a.dwg", "AC1015 and more");
  {
    LoaderScope scope(&recordingLoader);
    g_seen = SeenLoad();
    QeDbDatabasePtr database(
      host.openDrawingFile(QeString::fromUtf8(path), false, true, 64, QeString(u"pw")), kQeAdoptRef);
    ASSERT_TRUE(database);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.database, database.get());
    EXPECT_EQ(database->appServices(), &host);
    EXPECT_EQ(g_seen.streamName, path);
    EXPECT_TRUE(g_seen.partial);
    EXPECT_EQ(g_seen.password, "pw");

    // A database reads a named file through the program's services.
    g_seen = SeenLoad();
    QeDbDatabasePtr other(host.newDrawingDatabase(false), kQeAdoptRef);
    other->readFile(QeString::fromUtf8(path));
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.database, other.get());
    EXPECT_EQ(g_seen.streamName, path);
    EXPECT_EQ(raisedCode([&] { other->readFile(QeString::fromUtf8(folder.file("none.dwg"))); }), eQeCantOpenFile);
  }
  // The file readers' own driver: a release newer than it knows.
  const std::string newer = folder.write("b.dwg", std::string("AC1032") + std::string(40, '\0'));
  EXPECT_EQ(raisedCode([&] { host.openDrawingFile(QeString::fromUtf8(newer)); }), 42);
}
