// The layer table's audit: layer "0" exists and is the first item.

#include <gtest/gtest.h>

#include "tests/database/tables/RecordsTestSupport.h"
#include "database/core/QeDbDictionary.h"
#include "database/tables/QeDbSymbolTableImpl.h"

// Each case rebuilds the layer table in a given order and audits it three times: without fixing,
// where the item count must stay the same; with fixing, where layer "0" must end up first; and
// with fixing again, where nothing may be left to report.
TEST_F(RecordsTest, LayerAuditCreatesLayerZeroAndPutsItFirst) {
  // The default plot style a created layer "0" takes.
  QeDbObjectPtr styles = db->plotStyleNameDictionaryId(true).openObjectOrThrow(QeDb::kForWrite);
  auto* withDefault = dynamic_cast<QeDbDictionaryWithDefault*>(styles.get());
  ASSERT_NE(withDefault, nullptr);
  const QeDbObjectId normal = withDefault->putByName(QeString(u"Normal"), newDictionary().get());
  // The plot style of a created layer "0" is compared with this id later, so the default has to be
  // set before the first audit.
  withDefault->setDefaultId(normal);
  styles.release();

  struct Case {
    const char* what;
    std::vector<const char16_t*> layers;
    int found;  // without fixing
    // Errors when fixing. With only A and B, the plain audit counts the missing layer once; the
    // fixing one creates "0" at index 2 and then finds that index wrong too, which makes two. In
    // an empty table "0" is created at index 0, so one error is all.
    int errors;
    std::vector<const char16_t*> reported;
    // The table after fixing: "0" moved to the front, the others in order.
    std::vector<const char16_t*> order;
  } cases[] = {
      {"first already", {u"0", u"A"}, 0, 0, {}, {u"0", u"A"}},
      {"third", {u"A", u"B", u"0"}, 1, 1, {u"Layer 0 has invalid index 2"}, {u"0", u"A", u"B"}},
      {"fourth", {u"A", u"B", u"C", u"0", u"D"}, 1, 1, {u"Layer 0 has invalid index 3"},
       {u"0", u"A", u"B", u"C", u"D"}},
      // Created at the end, then moved first.
      {"missing among others", {u"A", u"B"}, 1, 2, {u"Layer 0 missing", u"Layer 0 has invalid index 2"},
       {u"0", u"A", u"B"}},
      {"empty table", {}, 1, 1, {u"Layer 0 missing"}, {u"0"}},
  };
  for (const Case& c : cases) {
    QeDbSymbolTableImpl* impl = qedbTableImpl(layers.get());
    // The name index is emptied together with the items, so that no name left from the previous
    // case leads to a record outside the list.
    impl->items().clear();
    impl->sortedIndex().clear();
    for (const char16_t* name : c.layers) addLayer(name);
    const std::size_t count = impl->items().size();

    RecordingAudit report;
    layers->audit(&report);
    EXPECT_EQ(report.errorsFound(), c.found) << c.what;
    EXPECT_EQ(report.errorsFixed(), 0) << c.what;
    EXPECT_EQ(impl->items().size(), count) << c.what;

    RecordingAudit fix;
    fix.setFixing(true);
    layers->audit(&fix);
    EXPECT_EQ(fix.errorsFound(), c.errors) << c.what;
    EXPECT_EQ(fix.errorsFixed(), c.errors) << c.what;
    ASSERT_EQ(fix.reports.size(), c.reported.size()) << c.what;
    for (std::size_t i = 0; i < c.reported.size(); ++i)
      EXPECT_EQ(fix.reports[i].value, QeString(c.reported[i])) << c.what;
    // Two errors occur only where "0" was created behind other layers: report 0 is the creation,
    // report 1 the move.
    if (!c.reported.empty() && c.errors == 2) {
      EXPECT_EQ(fix.reports[0].validation, QeString(u"Invalid"));
      EXPECT_EQ(fix.reports[0].defaultValue, QeString(u"Created"));
      EXPECT_EQ(fix.reports[1].validation, QeString(u"Not 0"));
      EXPECT_EQ(fix.reports[1].defaultValue, QeString(u"Set to 0"));
    }
    ASSERT_EQ(impl->items().size(), c.order.size()) << c.what;
    for (std::size_t i = 0; i < c.order.size(); ++i)
      EXPECT_EQ(qedbSymbolTableRecordName(impl->items()[i]), QeString(c.order[i])) << c.what << " " << i;
    EXPECT_EQ(layers->getIdAt(QeString(u"0")), impl->items().front()) << c.what;
    for (const char16_t* name : c.layers) EXPECT_FALSE(layers->getIdAt(QeString(name)).isNull()) << c.what;
    // In these cases the audit made "0" itself, so the record must carry the dictionary's default
    // plot style.
    if (c.errors == 2 || c.layers.empty()) {
      QeDbObjectPtr zero = impl->items().front().openObjectOrThrow(QeDb::kForRead);
      EXPECT_EQ(dynamic_cast<QeDbLayerRecord*>(zero.get())->plotStyleNameId(), normal) << c.what;
    }

    RecordingAudit again;
    again.setFixing(true);
    layers->audit(&again);
    EXPECT_EQ(again.errorsFound(), 0) << c.what;
  }
}
