// A viewport-entity record turns the viewport it names on or off once
// loaded.

#include <gtest/gtest.h>

#include "tests/database/tables/RecordsTestSupport.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbUcsRecords.h"

// Runs one viewport-entity record repeatedly against one viewport and reads the viewport's off
// flag after each restoreRoundTripData call. Every row first forces the flag to a known state, so
// no row depends on the one before. A last call points the record at a layer and expects an error
// code.
TEST_F(RecordsTest, VxRecordSwitchesItsViewportAfterALoad) {
  qedbUcsRecordsInitClasses();
  qedbEntityInitClasses();
  qedbViewportInitClasses();
  QeDbViewportPtr viewport = QeDbViewport::createObject();
  const QeDbObjectId target = db->addObject(viewport.get());
  QeDbVXTableRecordPtr record = QeDbVXTableRecord::createObject();
  db->addObject(record.get(), layers->objectId());
  QeDbVXTableRecordImpl* impl = record->vxImpl();
  auto isOff = [&] { return (viewport->viewportImpl()->statusFlags & QeVpStatus::kOff) != 0; };

  // The first two rows start from the opposite of the expected flag, so a restore that did nothing
  // fails them. The last two start from the expected flag and prove that it was left alone.
  struct Case {
    const char* what;
    QeDbObjectId viewport;
    bool active;
    int loadArg;
    bool offBefore;
    bool offAfter;
  } cases[] = {
      {"active", target, true, 0, true, false},
      {"inactive", target, false, 0, false, true},
      {"not after a load", target, true, 1, true, true},
      {"no viewport", QeDbObjectId(), false, 0, false, false},
  };
  for (const Case& c : cases) {
    viewport->viewportImpl()->statusFlags =
        c.offBefore ? (viewport->viewportImpl()->statusFlags | QeVpStatus::kOff)
                    : (viewport->viewportImpl()->statusFlags & ~QeVpStatus::kOff);
    record->setViewportId(c.viewport);
    record->setActive(c.active);
    impl->restoreRoundTripData(record.get(), c.loadArg, 23);
    EXPECT_EQ(isOff(), c.offAfter) << c.what;
  }

  // A record naming an object of another class refuses it.
  record->setViewportId(layerId(u"Stand-in"));
  EXPECT_EQ(tablesErrorCode([&] { impl->restoreRoundTripData(record.get(), 0, 23); }), eQeNotThatKindOfClass);
}
