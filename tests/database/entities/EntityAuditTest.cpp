// Audit of the common entity data and the round trip of properties older
// file versions cannot hold.

#include "EntityTestSupport.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/entities/objects/QeDbAcadItems.h"

namespace {

// Gives the first report whose value text matches. With no match it gives a default-constructed
// report, so a missing report shows up in the caller as a text mismatch instead of ending the
// test.
RecordingAudit::Report reportWithValue(const RecordingAudit& audit, const QeString& value) {
  for (const RecordingAudit::Report& r : audit.reports)
    if (r.value == value) return r;
  return {};
}

}  // namespace

// Plants three bad values straight in the impl's fields and audits twice, first without fixing and
// then with it. Both passes must find the same three errors; the entity may change only in the
// second.
TEST_F(EntityTest, AuditFindsAndFixesBadReferences) {
  const QeDbObjectId walls = layerId(u"WALLS");
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    // Each pass gets its own entity, so the second does not start from what the first left behind.
    EntTestEntityPtr e = addEntity();
    QeDbEntityImpl* impl = e->entityImpl();
    impl->layerIdField = continuous;  // a linetype where the layer belongs
    impl->linetypeIdField = walls;    // and a layer for the linetype
    impl->linetypeScale = 0.0;
    RecordingAudit audit;
    audit.setFixing(fixing);
    e->audit(&audit);
    EXPECT_TRUE(audit.hasValue(QeString(u"LinetypeScale - 0")));
    EXPECT_EQ(reportWithValue(audit, QeString(u"LinetypeScale - 0")).validation, QeString(u"Not >0"));
    // The report names the handle of the id that was rejected, here the linetype's, and not that
    // of layer "0", which replaces it.
    const QeString layerText = QeString(u"Layer Id (") + continuous.handle().toString() + QeString(u")");
    EXPECT_TRUE(audit.hasValue(layerText));
    EXPECT_EQ(reportWithValue(audit, layerText).defaultValue, QeString(u"Set to default Layer \"0\""));
    // Scale, layer and linetype count as one error each.
    EXPECT_EQ(audit.errorsFound(), 3);
    EXPECT_EQ(audit.errorsFixed(), fixing ? 3 : 0);
    // Without fixing the planted values have to survive the audit untouched: 0.0, the linetype as
    // layer and the layer as linetype.
    EXPECT_EQ(e->linetypeScale(), fixing ? 1.0 : 0.0);
    EXPECT_EQ(e->layerId(), fixing ? layerZero : continuous);
    EXPECT_EQ(e->linetypeId(), fixing ? byLayer : walls);
  }
}

TEST_F(EntityTest, AuditOfColourAndPlotStyle) {
  EntTestEntityPtr e = addEntity();
  // Palette method with index 300: reported twice, counted once.
  e->entityImpl()->color = QeEntityColor(0xC300012Cu);
  RecordingAudit audit;
  audit.setFixing(true);
  e->audit(&audit);
  // This has to stop the test on a mismatch, because the next lines index both reports.
  ASSERT_EQ(audit.reports.size(), 2u);
  EXPECT_EQ(audit.reports[0].value, QeString(u"Color index 300"));
  EXPECT_EQ(audit.reports[1].value, QeString(u"Color value"));
  EXPECT_EQ(audit.errorsFound(), 1);
  EXPECT_TRUE(e->color().isByLayer());
  // RGB colours and plot styles by block are not checked; by id they are.
  EntTestEntityPtr f = addEntity();
  // The top byte C2 marks an RGB colour and the low three bytes hold it, so the palette's index
  // range does not apply.
  f->entityImpl()->color = QeEntityColor(0xC2FFFFFFu);
  f->entityImpl()->plotStyleType = QeDbPlotStyleType::kByBlock;
  RecordingAudit clean;
  f->audit(&clean);
  EXPECT_EQ(clean.errorsFound(), 0);
  f->entityImpl()->plotStyleType = QeDbPlotStyleType::kById;
  // The id of a layer is stored where a plot style belongs. It matters only now that the type is
  // by id, and the repair falls back to ByLayer instead of looking for another style.
  f->entityImpl()->setPlotStyleIdField(layerZero);
  RecordingAudit plot;
  plot.setFixing(true);
  f->audit(&plot);
  EXPECT_EQ(plot.errorsFound(), 1);
  EXPECT_EQ(f->plotStyleNameType(), QeDbPlotStyleType::kByLayer);
}

// Goes through the setters with valid references. The empty report list is checked besides the
// error count, because the two can differ: the bad colour index above gave two reports for one
// error.
TEST_F(EntityTest, CleanEntityAuditsClean) {
  EntTestEntityPtr e = addEntity();
  e->setLayer(layerId(u"WALLS"));
  e->setLinetype(continuous);
  RecordingAudit audit;
  audit.setFixing(true);
  e->audit(&audit);
  EXPECT_EQ(audit.errorsFound(), 0);
  EXPECT_TRUE(audit.reports.empty());
}

// ---------------------------------------------------------------------------
// Round trip

class EntityRoundTripTest : public EntityTest {
protected:
  // Lists the strings of group 1000 that begin with "RT" in the ACAD extended data, in chain
  // order. The walk starts at the second item because the first one is the application name;
  // without any ACAD data the list is empty. Only the prefix is compared, so a string such as
  // "RTLwPsX" would be listed too.
  std::vector<QeString> markers(const QeDbObject* e) {
    std::vector<QeString> out;
    QeResBufPtr chain = e->xdataFor(QeString(u"ACAD"));
    for (QeResBufPtr rb = chain ? chain->next() : QeResBufPtr(); rb; rb = rb->next())
      if (rb->restype() == 1000 && rb->getString().find(u"RT") == 0) out.push_back(rb->getString());
    return out;
  }
};

// Saves a lineweight the target version cannot hold as a marker and a number in the extended data,
// loses the field, and restores it. The chain reads application name, "RTLwPs", then 139, which
// comes back as 50.
TEST_F(EntityRoundTripTest, LineweightForRelease14) {
  EntTestEntityPtr e = addEntity();
  e->setLineWeight(50);
  e->impl()->saveRoundTripData(e.get(), 0, 21);
  QeResBufPtr chain = e->xdataFor(QeString(u"ACAD"));
  ASSERT_TRUE(chain);
  ASSERT_TRUE(chain->next());
  EXPECT_EQ(chain->next()->getString(), QeString(u"RTLwPs"));
  EXPECT_EQ(chain->next()->next()->getInt16(), 139);
  // The flag must be clear even though both the lineweight setter and the save have run by now.
  EXPECT_FALSE(e->isGraphicsModified());
  // An older program read it back with no lineweight.
  e->entityImpl()->lineWeight = -1;
  // Restoring also uses the run up, so no marker may be left to be applied a second time.
  e->impl()->restoreRoundTripData(e.get(), 0, 21);
  EXPECT_EQ(e->lineWeight(), 50);
  EXPECT_TRUE(markers(e.get()).empty());
}

TEST_F(EntityRoundTripTest, RunsByTargetVersion) {
  EntTestEntityPtr e = addEntity();
  // Slots 0 and 2 are filled and slot 1 stays unset, so two runs are expected. The shadow setting
  // adds none for this target, though it does for target 25 below.
  e->entityImpl()->setEntityVisualStyle(0, byLayer);
  e->entityImpl()->setEntityVisualStyle(2, byBlock);
  e->setCastShadows(false);
  e->impl()->saveRoundTripData(e.get(), 0, 27);
  // Visual styles only, the later run first.
  EXPECT_EQ(markers(e.get()), (std::vector<QeString>{QeString(u"RTEdgeStyle"), QeString(u"RTVisualStyle")}));
  EntTestEntityPtr old = addEntity();
  old->entityImpl()->setEntityVisualStyle(0, byLayer);
  old->setLineWeight(50);
  // For target 16 even the lineweight leaves no run, while target 21 in the test above gets one.
  old->impl()->saveRoundTripData(old.get(), 0, 16);
  EXPECT_TRUE(markers(old.get()).empty());
  // Shadows for R2004, and back.
  EntTestEntityPtr s = addEntity();
  s->setCastShadows(false);
  s->impl()->saveRoundTripData(s.get(), 0, 25);
  EXPECT_EQ(markers(s.get()), (std::vector<QeString>{QeString(u"RTShadowFlags")}));
  // Wiping the flags drops the shadow setting from the entity, so the last check can succeed only
  // through the run.
  s->entityImpl()->entityFlags = 0;
  s->impl()->restoreRoundTripData(s.get(), 0, 25);
  EXPECT_FALSE(s->castShadows());
}

// The saved colour returns only if the index now in the entity is still the one it would have been
// reduced to. Red gives index 1, so finding 1 restores the RGB value; finding 3 means that someone
// recoloured the entity, and 3 wins.
TEST_F(EntityRoundTripTest, TrueColourComesBackUnlessTheIndexChanged) {
  EntTestEntityPtr e = addEntity();
  e->entityImpl()->color = QeEntityColor(0xC2FF0000u);
  e->impl()->saveRoundTripData(e.get(), 0, 23);
  EXPECT_EQ(markers(e.get()), (std::vector<QeString>{QeString(u"RTTcAl")}));
  // Loaded back by an older program: the palette colour nearest to red.
  e->entityImpl()->color = QeEntityColor(0xC3000001u);
  e->impl()->restoreRoundTripData(e.get(), 0, 23);
  EXPECT_EQ(e->entityImpl()->color.rawColor(), 0xC2FF0000u);
  EXPECT_TRUE(markers(e.get()).empty());
  // Changed in between: the new index stays, the run goes.
  EntTestEntityPtr f = addEntity();
  f->entityImpl()->color = QeEntityColor(0xC2FF0000u);
  f->impl()->saveRoundTripData(f.get(), 0, 23);
  f->entityImpl()->color = QeEntityColor(0xC3000003u);
  f->impl()->restoreRoundTripData(f.get(), 0, 23);
  EXPECT_EQ(f->colorIndex(), 3);
  EXPECT_TRUE(markers(f.get()).empty());
}

// The two runs fail differently. A lineweight marker followed by a string gives one warning with
// code 68 and stays in the data; a true-colour marker followed by a string throws.
TEST_F(EntityRoundTripTest, BadValuesAreReported) {
  EntTestEntityPtr e = addEntity();
  db->addRegAppName(QeString(u"ACAD"));
  QeResBufPtr chain = QeResBuf::newString(1001, QeString(u"ACAD"));
  QeResBufPtr a = QeResBuf::newString(1000, QeString(u"RTLwPs"));
  QeResBufPtr b = QeResBuf::newString(1000, QeString(u"oops"));
  chain->setNext(a.get());
  a->setNext(b.get());
  e->setExtendedData(chain.get());
  e->impl()->restoreRoundTripData(e.get(), 0, 21);
  ASSERT_EQ(entWarnings().objects.size(), 1u);
  EXPECT_EQ(entWarnings().objects[0].first, 68);
  EXPECT_EQ(markers(e.get()).size(), 1u);
  // A broken true-colour run raises.
  EntTestEntityPtr f = addEntity();
  QeResBufPtr chain2 = QeResBuf::newString(1001, QeString(u"ACAD"));
  QeResBufPtr c = QeResBuf::newString(1000, QeString(u"RTTcAl"));
  chain2->setNext(c.get());
  c->setNext(QeResBuf::newString(1000, QeString(u"x")).get());
  f->setExtendedData(chain2.get());
  EXPECT_THROW(f->impl()->restoreRoundTripData(f.get(), 0, 23), QeError);
}

// A run's marker is found in any case and behind other items; a list with
// none (a dimension's overrides, a text's blocks) is left as it was and
// handed on whole to the restore after it.
TEST_F(EntityRoundTripTest, MarkersAreFoundWhereverTheyStand) {
  db->addRegAppName(QeString(u"ACAD"));
  struct Case {
    const char* name;
    std::vector<const char16_t*> texts;  // 1000 items; "#" a 1070 of 139 (lineweight 0.50 mm)
    int lineWeight;
  };
  // The expected lineweight also tells whether a run was used: 50 if it was, -1 if not. The
  // look-alikes include one string shorter than the marker and one longer, so a prefix match in
  // either direction would fail.
  const Case cases[] = {
      {"first", {u"RTLwPs", u"#"}, 50},
      {"in lower case behind others", {u"DSTYLE", u"#", u"rtlwps", u"#"}, 50},
      {"a marker's look-alikes", {u"RT", u"RTLwPsX", u"ASC", u"Rabbit", u"#"}, -1},
      {"none", {u"DSTYLE", u"#", u"{", u"}"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntTestEntityPtr e = addEntity();
    e->entityImpl()->lineWeight = -1;
    QeResBufPtr chain = QeResBuf::newString(1001, QeString(u"ACAD"));
    QeResBufPtr tail = chain;
    for (const char16_t* text : c.texts) {
      // The view makes this a comparison of characters; comparing the two pointers would compare
      // addresses.
      QeResBufPtr rb = text == std::u16string_view(u"#") ? QeResBuf::newInt16(1070, 139)
                                                         : QeResBuf::newString(1000, QeString(text));
      tail->setNext(rb.get());
      tail = rb;
    }
    e->setExtendedData(chain.get());
    e->impl()->restoreRoundTripData(e.get(), 0, 21);
    EXPECT_EQ(e->lineWeight(), c.lineWeight);
    QeResBufPtr after = e->xdataFor(QeString(u"ACAD"));
    // A used run takes away two items, the marker and its value. The second case has four items
    // and keeps two; the first has two and keeps none.
    const std::size_t kept = c.texts.size() - (c.lineWeight == -1 ? 0 : 2);
    std::size_t count = 0;
    for (const QeResBuf* rb = after ? after->nextPtr() : nullptr; rb; rb = rb->nextPtr()) ++count;
    EXPECT_EQ(count, kept);
    QeResBufPtr handed;
    // The call has to answer true in all four cases, also in the first, where no items are left to
    // hand on. The null checks around the counts allow for a chain that is gone altogether.
    ASSERT_TRUE(qedbTakeRestoredAcad(e.get(), handed));
    std::size_t handedCount = 0;
    for (const QeResBuf* rb = handed ? handed->nextPtr() : nullptr; rb; rb = rb->nextPtr()) ++handedCount;
    EXPECT_EQ(handedCount, kept);
  }
}

// An entity on a layer made for one annotation scale moves back to the layer named in that layer's
// record, unless the entity's block is anonymous.
TEST_F(EntityRoundTripTest, ScaleLayerGoesBackToItsOrigin) {
  qedbServicesInitClasses();
  const QeDbObjectId walls = layerId(u"WALLS");
  QeSmartPtr<QeDbLayerTableRecord> scaleLayer = addLayer(u"WALLS @ 50");
  db->addRegAppName(QeString(u"AcadAnnotativeDecomposition"));
  QeResBufPtr marker = QeResBuf::newString(1001, QeString(u"AcadAnnotativeDecomposition"));
  marker->setNext(QeResBuf::newString(1000, QeString(u"AnnotativeData")).get());
  scaleLayer->setExtendedData(marker.get());
  QeDbXrecordPtr record = openXrecordAtKey(scaleLayer.get(), QeString(u"ASDK_XREC_ANNO_SCALE_INFO"), true, 1);
  ASSERT_TRUE(record);
  // The record holds 1, the scale's id, the origin layer's id and -1. Both ids have group 340, so
  // the origin is known by its place as the second; taking the first would put the entity on layer
  // "0".
  QeResBufPtr data = QeResBuf::newInt16(70, 1);
  QeResBufPtr scale = QeResBuf::newWithRestype(340);
  scale->setObjectId(layerZero);  // stands in for the scale object
  QeResBufPtr origin = QeResBuf::newWithRestype(340);
  origin->setObjectId(walls);
  data->setNext(scale.get());
  scale->setNext(origin.get());
  origin->setNext(QeResBuf::newInt16(70, -1).get());
  record->setFromRbChain(data.get());
  record->closeObject();
  // The id is taken while the layer is still open, since the layer is reached only through it from
  // here on.
  const QeDbObjectId scaleLayerId = scaleLayer->objectId();
  scaleLayer->closeObject();

  {
    // Checks that the marker, the dictionary and an ordinary model space are really in place, so
    // that a failure further down points to the restore. The braces drop both opened objects
    // before it runs.
    QeDbObjectPtr l = scaleLayerId.openObjectOrThrow();
    ASSERT_TRUE(l->xdataFor(QeString(u"AcadAnnotativeDecomposition")));
    ASSERT_FALSE(l->extensionDictionaryId().isNull());
    QeDbObjectPtr m = modelSpace.openObjectOrThrow();
    ASSERT_FALSE(qedbBlockImpl(m.get())->hasFlag(QeDbBlockFlags::kAnonymous));
  }
  EntTestEntityPtr e = addEntity();
  e->setLayer(scaleLayerId);
  e->impl()->restoreRoundTripData(e.get(), 0, 23);
  EXPECT_EQ(e->layerId(), walls);
  // Copies inside an anonymous (decomposition) block stay where they are.
  QeSmartPtr<QeDbBlockTableRecord> anonymous = QeDbBlockTableRecord::createObject();
  anonymous->setName(QeString(u"*U"));
  blockTable->add(anonymous.get());
  EntTestEntityPtr copy = addEntity(anonymous->objectId());
  copy->setLayer(scaleLayerId);
  copy->impl()->restoreRoundTripData(copy.get(), 0, 23);
  EXPECT_EQ(copy->layerId(), scaleLayerId);
}
