#include "DwgLoadSupport.h"

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"

namespace
{
class DwgDriverLoad : public DwgLoadTest
{
};

TEST_F(DwgDriverLoad, UnknownVersionsAndEmptyStreams)
{
  const char kNewer[] = "AC1032\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(std::vector<uint8_t>(kNewer, kNewer + sizeof(kNewer)));
  EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 42);
  EXPECT_FALSE(db->isBeingLoaded());
  // A DWG that ends after its version text.
  const char kShort[] = "AC1015\0\0\0\0";
  db = dwgNewDatabase();
  stream = dwgMemoryStream(std::vector<uint8_t>(kShort, kShort + sizeof(kShort)));
  EXPECT_NE(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
  EXPECT_EQ(qedbCurrentController(db.get()), nullptr);
}
} // namespace
