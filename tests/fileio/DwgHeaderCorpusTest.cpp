// The header variables of R14 and R2000 drawings of the corpus, read by the
// R13-R15 loader through this reader, against the DXF twin's values.

#include "DwgR18TestSupport.h"
#include "dwg_test_util.h"

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "fileio/dwg/QeDwgFileLoader.h"

#include <gtest/gtest.h>

using namespace dwg18test;

namespace
{
class DwgHeaderCorpus : public PagedTest
{
};
} // namespace

TEST_F(DwgHeaderCorpus, R14AndR2000HeadersReadToTheDxfValues)
{
  const struct
  {
    const char* file;
    int version;
  } kFiles[] = {{"sample_AC1014.dwg", 21}, {"sample_AC1015.dwg", 23}};
  for (const auto& file : kFiles)
  {
    SCOPED_TRACE(file.file);
    std::vector<uint8_t> bytes;
    // GTEST_SKIP leaves the whole test, not just this pass: with the first drawing missing, the
    // second is not tried either.
    if (!dwgReadFile(dwgCorpusPath(file.file), bytes))
      GTEST_SKIP() << "corpus drawing missing";
    QeStreamBufPtr stream(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
    // Declared before the database, which is handed a bare pointer to it, so that the host is
    // destroyed after it.
    QeStaticRxObject<TestHost> host;
    QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
    QeDwgFileLoaderPtr loader = QeRxObjectImpl<QeDwgFileLoader, QeDwgFileLoader>::createObject();
    loader->setDwgVersion(file.version, 0);
    loader->setStream(stream.get());
    const int code = dwgErrorCode([&] { loader->setDatabase(db.get()); });
    // An ASSERT, so that no header value is compared after a load that ended with another code.
    ASSERT_EQ(code, -1);
    const QeDbHeaderVariables& h = db->dbImpl()->m_header;
    EXPECT_EQ(h.m_TEXTSIZE, 0.5);
    EXPECT_EQ(h.m_LTSCALE, 1.0);
    EXPECT_EQ(h.m_PDMODE, 34);
    EXPECT_EQ(h.m_LUNITS, 2);
    EXPECT_EQ(h.m_MENUNAME, QeString(u"."));
    EXPECT_NEAR(h.m_EXTMIN.y, -566.1685822008871, 1e-9);
    EXPECT_EQ(h.m_TDUCREATE.julianDay(), 2459632u);
    // Version 21 is left out: its header record carries no INSUNITS or FINGERPRINTGUID.
    if (file.version >= 22)
    {
      EXPECT_EQ(h.m_INSUNITS, 1);
      EXPECT_EQ(h.m_CELWEIGHT, -1);
      EXPECT_EQ(h.m_FINGERPRINTGUID, QeString(u"{A0188082-9603-0640-B77D-EBCA0988F498}"));
    }
    EXPECT_FALSE(db->fixedId(QeDbDatabase::kBlockTable).isNull());
    EXPECT_FALSE(db->fixedId(QeDbDatabase::kNamedObjectsDictionary).isNull());
    // Leaves the database without a current controller before the pass ends, since the loader,
    // declared after the database, is released first.
    qedbSetCurrentController(db.get(), nullptr);
  }
}
