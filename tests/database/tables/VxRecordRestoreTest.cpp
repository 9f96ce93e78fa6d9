// A viewport-entity record turns the viewport it names on or off once
// loaded.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "../records_support.h"
#include "database/layouts/QeDbVxViewportStep.h"
#include "database/tables/QeDbUcsRecords.h"

namespace {

std::vector<std::pair<QeDbObjectId, bool>> g_switched;

void recordSwitch(QeDbObject* viewport, bool on) { g_switched.emplace_back(viewport->objectId(), on); }

}  // namespace

TEST_F(RecordsTest, VxRecordSwitchesItsViewportAfterALoad) {
  qedbUcsRecordsInitClasses();
  const QeDbObjectId target = layerId(u"Stand-in");
  QeDbVXTableRecordPtr record = QeDbVXTableRecord::createObject();
  db->addObject(record.get(), layers->objectId());
  QeDbVXTableRecordImpl* impl = record->vxImpl();

  const QeDbVxViewportSwitch previous = qedbSetVxViewportSwitch(&recordSwitch);
  struct Case {
    const char* what;
    QeDbObjectId viewport;
    bool active;
    int loadArg;
    std::vector<std::pair<QeDbObjectId, bool>> switched;
  } cases[] = {
      {"active", target, true, 0, {{target, true}}},
      {"inactive", target, false, 0, {{target, false}}},
      {"not after a load", target, true, 1, {}},
      {"no viewport", QeDbObjectId(), true, 0, {}},
  };
  for (const Case& c : cases) {
    g_switched.clear();
    record->setViewportId(c.viewport);
    record->setActive(c.active);
    impl->restoreRoundTripData(record.get(), c.loadArg, 23);
    EXPECT_EQ(g_switched, c.switched) << c.what;
  }

  // The viewports' own step refuses an object of another class.
  qedbVxViewportStepInit();
  record->setViewportId(target);
  EXPECT_EQ(tablesErrorCode([&] { impl->restoreRoundTripData(record.get(), 0, 23); }), eQeNotThatKindOfClass);
  qedbVxViewportStepUninit();
  EXPECT_EQ(tablesErrorCode([&] { impl->restoreRoundTripData(record.get(), 0, 23); }), 0);
  qedbSetVxViewportSwitch(previous);
}
