// The 2007 loader: UTF-16 texts of the file's records, the header-only load
// and the sections read on demand.

#include "DwgR18TestSupport.h"
#include "dwg_test_util.h"

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSummaryInfo.h"
#include "fileio/dwg/QeDwgR21FileLoader.h"
#include "kernel/QeAnsiString.h"

#include <gtest/gtest.h>

using namespace dwg18test;

namespace
{
// Members go in reverse order of declaration, so the loader's reference goes before the
// database's, and the database's before the host whose address it was given.
class DwgR21Loader : public PagedTest
{
protected:
  // Gives false when the corpus file cannot be read, with `db` and `loader` still null; the caller
  // must skip then.
  bool load(const char* file)
  {
    if (!dwgReadFile(dwgCorpusPath(file), bytes))
      return false;
    stream = QeStreamBufPtr(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    loader = QeRxObjectImpl<QeDwgR21FileLoader, QeDwgR21FileLoader>::createObject();
    loader->setStream(stream.get());
    // Setting the database is what reads the drawing, so the stream has to be set before it.
    loader->setDatabase(db.get());
    return true;
  }
  void TearDown() override
  {
    // `db` is still null after a skipped test and in the header-only test.
    if (db)
      qedbSetCurrentController(db.get(), nullptr);
  }

  std::vector<uint8_t> bytes;
  QeStreamBufPtr stream;
  QeStaticRxObject<TestHost> host;
  QeDbDatabasePtr db;
  QeDwgR21FileLoaderPtr loader;
};
} // namespace

TEST_F(DwgR21Loader, SummaryInformationIsUtf16)
{
  if (!load("sample_AC1021.dwg"))
    GTEST_SKIP() << "corpus drawing missing";
  EXPECT_TRUE(loader->skippedSections().empty());
  QeDbDatabaseSummaryInfoPtr info = storedSummaryInfo(db.get());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->getLastSavedBy(), QeString(u"alber"));
  EXPECT_TRUE(info->getTitle().isEmpty());
  EXPECT_EQ(info->customCount(), 0);
}

TEST_F(DwgR21Loader, SecurityFlagsWithoutASecuritySection)
{
  if (!dwgReadFile(dwgCorpusPath("sample_AC1021.dwg"), bytes))
    GTEST_SKIP() << "corpus drawing missing";
  // Flags set but no "AcDb:Security": nothing to check a password against,
  // the pages are read as they are.
  bytes[0x18] = 1;
  // load() is no use here: the flag byte has to change after the file is read into `bytes` and
  // before setDatabase parses it.
  stream = QeStreamBufPtr(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
  db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
  loader = QeRxObjectImpl<QeDwgR21FileLoader, QeDwgR21FileLoader>::createObject();
  loader->setStream(stream.get());
  // -1 stands for a call that raised no error; the flags are still kept, and the host is not asked
  // for a password.
  EXPECT_EQ(dwgErrorCode([&] { loader->setDatabase(db.get()); }), -1);
  EXPECT_EQ(loader->security().params().flags, 1u);
  EXPECT_EQ(host.prompts, 0);
}

TEST_F(DwgR21Loader, HeaderOnlyAndVbaProject)
{
  if (!dwgReadFile(dwgCorpusPath("sample_AC1021.dwg"), bytes))
    GTEST_SKIP() << "corpus drawing missing";
  stream = QeStreamBufPtr(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
  loader = QeRxObjectImpl<QeDwgR21FileLoader, QeDwgR21FileLoader>::createObject();
  loader->setStream(stream.get());
  // No setDatabase before this: the call makes its own database for the host. The raw pointer is
  // the test's to release, and the EXPECT checks between do not return early, so release() is
  // reached.
  QeDbDatabase* headerOnly = loader->loadHeaderOnly(&host);
  ASSERT_NE(headerOnly, nullptr);
  EXPECT_EQ(headerOnly->dbImpl()->m_header.m_LATITUDE, 37.795);
  EXPECT_EQ(headerOnly->dbImpl()->m_header.m_PDMODE, 34);
  headerOnly->release();

  // Size 0 reads nothing; a drawing without a VBA project fails with eQeDwgFileNeedsRecovery.
  std::vector<uint8_t> vba;
  loader->loadVbaProject(0, vba);
  EXPECT_TRUE(vba.empty());
  // The same loader serves after the header-only load, whose database is already released.
  EXPECT_EQ(dwgErrorCode([&] { loader->loadVbaProject(10, vba); }), 169);
}
