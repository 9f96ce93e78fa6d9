// Objects that files older than 2007 cannot hold: saved into an older DXF
// they travel as proxies holding their data (and come back from them), or
// are dropped, as the target and the round-trip switch decide.

#include "DwgLoadSupport.h"

#include "database/core/QeDbObjectModel.h"
#include "database/dimensions/QeDbDimAssoc.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbViewStyles.h"

namespace {

using OlderFileProxy = DwgLoadTest;

// The ids of the objects of the class, in handle order.
template <class T>
std::vector<QeDbObjectId> objectsOf(QeDbDatabase* db) {
  // Handles are tried from 1 up to 0x1FFF, so an object with a higher handle is not found. The ids
  // are gathered in full before the caller saves anything, because a save can replace or erase the
  // objects behind them.
  std::vector<QeDbObjectId> ids;
  for (std::uint64_t handle = 1; handle < 0x2000; ++handle) {
    const QeDbObjectId id = db->objectIdOfHandle(QeDbHandle(handle));
    QeDbObjectPtr object;
    // A handle no object uses gives a null id, and an object that does not open is passed over.
    if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0) continue;
    // Objects of classes derived from T count too.
    if (dynamic_cast<T*>(object.get())) ids.push_back(id);
  }
  return ids;
}

// One save target and what saveRoundTripData must leave behind for it: the object itself, a proxy
// under the same id, or an erased id.
struct Case {
  int format;  // 0 DWG, 1 DXF
  int version;
  enum { kKept, kProxy, kErased } outcome;
};

template <class T>
void checkOutcomes(const char* file, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(file) + " format " + std::to_string(c.format) + " version " + std::to_string(c.version));
    // Loaded anew for each case, since the save before it has changed the drawing.
    QeDbDatabasePtr db = dwgLoadCorpusDrawing(file);
    // The skip leaves this function only; the calling test runs on and has to check for the
    // drawing itself.
    if (!db) GTEST_SKIP() << "no corpus";
    const std::vector<QeDbObjectId> ids = objectsOf<T>(db.get());
    ASSERT_FALSE(ids.empty());
    for (const QeDbObjectId& id : ids) {
      QeDbObjectId owner, layer;
      {
        QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
        // Owner and layer are read before the save, as afterwards the id may open a proxy instead.
        // The layer stays null for an object that is no entity.
        owner = object->ownerId();
        if (auto* entity = dynamic_cast<QeDbEntity*>(object.get())) layer = entity->layerId();
        object->impl()->saveRoundTripData(object.get(), c.format, c.version);
      }
      // Checked in both directions: an id erased in a kept or proxy case fails as well.
      EXPECT_EQ(id.isErased(), c.outcome == Case::kErased);
      if (c.outcome == Case::kErased) continue;
      QeDbObjectPtr now = id.openObjectOrThrow(QeDb::kForWrite);
      // Null means the object was kept, and such a case ends here.
      QeProxyStuff* stuff = qedbProxyStuff(now.get());
      ASSERT_EQ(stuff != nullptr, c.outcome == Case::kProxy);
      if (!stuff) continue;
      // Inheritance, not equality, because objectsOf also takes derived classes.
      EXPECT_TRUE(stuff->originalClass->inheritsFrom(T::desc()));
      // An entity's proxy is an entity of the same block, drawing what it drew.
      if constexpr (std::is_base_of_v<QeDbEntity, T>) {
        auto* proxyEntity = dynamic_cast<QeDbProxyEntity*>(now.get());
        ASSERT_NE(proxyEntity, nullptr);
        EXPECT_EQ(proxyEntity->ownerId(), owner);
        EXPECT_EQ(proxyEntity->layerId(), layer);
        std::size_t size = 0;
        EXPECT_NE(proxyEntity->entityImpl()->graphicsBytes(&size), nullptr);
        EXPECT_GT(size, 0u);
      }
      // The proxy turns back into the object it stood for.
      EXPECT_EQ(restoreProxyOriginal(now.get(), nullptr), 0);
      // Let go first, so that the id is opened afresh and gives the restored object.
      now = nullptr;
      QeDbObjectPtr back = id.openObjectOrThrow(QeDb::kForRead);
      EXPECT_NE(dynamic_cast<T*>(back.get()), nullptr);
    }
  }
}

}  // namespace

TEST_F(OlderFileProxy, DimensionAssociationsTravelToOlderDxfAsProxies) {
  // With format 1, version 23 keeps the object, 21 and 19 give a proxy and 16 erases it; with
  // format 0, version 21 keeps it.
  checkOutcomes<QeDbDimAssoc>("sample_AC1015.dwg", {{0, 21, Case::kKept},
                                                    {1, 23, Case::kKept},
                                                    {1, 21, Case::kProxy},
                                                    {1, 19, Case::kProxy},
                                                    {1, 16, Case::kErased}});
  QeDbDatabasePtr db = dwgLoadCorpusDrawing("sample_AC1015.dwg");
  // The helper has already marked the test as skipped.
  if (!db) return;
  for (const QeDbObjectId& id : objectsOf<QeDbDimAssoc>(db.get())) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    const QeDbObjectId dimension = static_cast<QeDbDimAssoc*>(object.get())->dimensionId();
    // Format 1 with version 21 is a proxy case above, so the dimension id has to survive the way
    // into the proxy and back.
    object->impl()->saveRoundTripData(object.get(), 1, 21);
    object = nullptr;
    QeDbObjectPtr proxy = id.openObjectOrThrow(QeDb::kForWrite);
    ASSERT_EQ(restoreProxyOriginal(proxy.get(), nullptr), 0);
    proxy = nullptr;
    QeDbObjectPtr back = id.openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(static_cast<QeDbDimAssoc*>(back.get())->dimensionId(), dimension);
  }
}

TEST_F(OlderFileProxy, ViewStylesTravelToOlderDxfAsProxiesOrGo) {
  // Version 16 erases these, where the scale data below still becomes a proxy.
  checkOutcomes<QeDbModelDocViewStyle>("sample_AC1027.dwg", {{0, 21, Case::kKept},
                                                             {1, 23, Case::kKept},
                                                             {1, 21, Case::kProxy},
                                                             {1, 16, Case::kErased}});
}

// The per-scale data of annotative objects: release 14 and older keep no
// scales, so it travels there as a proxy.
TEST_F(OlderFileProxy, ScaleDataTravelsToRelease14AsProxies) {
  checkOutcomes<QeDbObjectContextData>("sample_AC1027.dwg", {{0, 21, Case::kKept},
                                                              {1, 23, Case::kKept},
                                                              {1, 21, Case::kProxy},
                                                              {1, 16, Case::kProxy}});
}

TEST_F(OlderFileProxy, MultileadersTravelToRelease14DxfAsProxyEntities) {
  // Version 21 is used twice, so the format alone decides between kept and proxy.
  checkOutcomes<QeDbMLeader>("sample_AC1027.dwg", {{0, 21, Case::kKept}, {1, 21, Case::kProxy}});
}
