// Services around the common properties: material mappers in extended data,
// the annotative marker, the owning block, plot style names and the DWG
// read problems reported while recovering or partially loading.

#include "EntityTestSupport.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbEntityHelpers.h"

// One entity goes through three states here: different tilings, equal tilings, and no mapper. The
// order matters, since each later step checks that the extended data of the step before it is
// taken away again, and not only that new data is written.
TEST_F(EntityTest, MaterialMapperLivesInExtendedData) {
  EntTestEntityPtr e = addEntity();
  QeGiMapper mapper;
  mapper.projection = 2;
  mapper.uTiling = 1;
  // Tilings of 1 and 2 differ, and this difference is what makes the second application appear.
  // With both at 1, as further down, the first application is enough.
  mapper.vTiling = 2;
  mapper.transform = QeGeMatrix3d::translation(QeGeVector3d(1, 2, 3));
  e->setMaterialMapper(&mapper);
  EXPECT_TRUE(e->xdataFor(QeString(u"ACAD_MATERIAL_MAPPER")));
  EXPECT_TRUE(e->xdataFor(QeString(u"ACAD_MATERIAL_MAPPER_2")));
  // Parsed again from the data once the cache is stale.
  e->entityImpl()->entityFlags &= static_cast<std::uint8_t>(~QeDbEntityFlags::kMapperCacheValid);
  // With the cache flag cleared, this call has to rebuild the mapper from the stored applications,
  // so the values compared below show what was filed and not the object that was handed in.
  const QeGiMapper* read = e->materialMapper();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->projection, 2);
  EXPECT_EQ(read->vTiling, 2);
  EXPECT_TRUE(read->transform == mapper.transform);
  // Equal tilings drop the second application.
  mapper.vTiling = 1;
  e->setMaterialMapper(&mapper);
  EXPECT_FALSE(e->xdataFor(QeString(u"ACAD_MATERIAL_MAPPER_2")));
  // Null removes the mapper altogether: the extended data goes, and the getter then answers null
  // instead of a default mapper.
  e->setMaterialMapper(nullptr);
  EXPECT_FALSE(e->xdataFor(QeString(u"ACAD_MATERIAL_MAPPER")));
  EXPECT_EQ(e->materialMapper(), nullptr);
}

TEST_F(EntityTest, AnnotativeMarkerAndOwningBlock) {
  // The owner is the DOOR block and not the default model space, so that the owner check below
  // cannot pass by accident.
  EntTestEntityPtr e = addEntity(blockDef);
  qedbMarkAnnotative(e.get(), QeString(u"AcadAnnotative"));
  QeResBufPtr chain = e->xdataFor(QeString(u"AcadAnnotative"));
  // The marker text is the second item of the chain, so the test stops here if there is none, as
  // the next line goes through that item.
  ASSERT_TRUE(chain && chain->next());
  EXPECT_EQ(chain->next()->getString(), QeString(u"AnnotativeData"));
  EXPECT_EQ(qedbOwnerBlockRecordId(e.get()), blockDef);
  // This entity is in no database and has no owner. The answer is then a null id and not an error.
  EntTestEntityPtr loose = EntTestEntity::createObject();
  EXPECT_TRUE(qedbOwnerBlockRecordId(loose.get()).isNull());
}

// No drawing is needed, as the name depends on the index alone. 0 and 256 are the two special
// ends, 7 gives Color_7, and an index outside that range, such as -1 or 300, is named like 256.
TEST(EntityPlotStyles, ColourDependentNames) {
  EXPECT_EQ(qedbColorPlotStyleName(0), QeString(u"ByBlock"));
  EXPECT_EQ(qedbColorPlotStyleName(256), QeString(u"ByLayer"));
  EXPECT_EQ(qedbColorPlotStyleName(-1), QeString(u"ByLayer"));
  EXPECT_EQ(qedbColorPlotStyleName(300), QeString(u"ByLayer"));
  EXPECT_EQ(qedbColorPlotStyleName(7), QeString(u"Color_7"));
}

namespace {

// A controller that loads no objects and counts no references. The tests keep it on the stack, so
// release() must not delete it.
class EntController : public QeDbFilerController {
public:
  QeDbObjectPtr loadObject(std::int64_t) override { return QeDbObjectPtr(); }
  void addRef() override {}
  void release() override {}
};

// A memory filer that says it is a file filer and hands out a controller, through which a reading
// entity finds the audit or the partial load setting. The controller is borrowed and has to
// outlive the filer.
class ControlledFiler : public QeDbCopyFiler {
public:
  ControlledFiler(QeDbDatabase* db, QeDbFilerController* controller)
      : QeDbCopyFiler(db, QeDbFilerType::kFile), m_controller(controller) {}
  QeDbFilerController* controller() const override { return m_controller; }

private:
  QeDbFilerController* m_controller;
};

}  // namespace

// A reader keeps records found by name for the spelling and table asked
// only, and never answers an erased record or one it was told to forget.
TEST_F(EntityTest, ReaderKeepsRecordsFoundByNamePerSpellingAndTable) {
  EntController reader;
  QeSmartPtr<QeDbLayerTableRecord> wallsRecord = addLayer(u"WALLS");
  const QeDbObjectId walls = wallsRecord->objectId();
  const QeDbObjectId doors = layerId(u"DOORS");
  const QeDbObjectId layerTable = layers->objectId();
  const QeDbObjectId blockTableId = blockTable->objectId();
  reader.rememberRecord(layerTable, QeString(u"WALLS"), walls);
  EXPECT_EQ(reader.knownRecord(layerTable, QeString(u"WALLS")), walls);
  // Each row departs from the remembered key in one respect: letter case, a trailing blank, the
  // table, the name, or a null table. A lookup that folds case or ignores the table would answer
  // one of them.
  const struct {
    QeDbObjectId table;
    const char16_t* name;
  } misses[] = {{layerTable, u"walls"}, {layerTable, u"WALLS "}, {blockTableId, u"WALLS"}, {layerTable, u"NONE"},
                {QeDbObjectId(), u"WALLS"}};
  // A null id given for a name must not count as a record found: NONE still answers null in the
  // loop below.
  reader.rememberRecord(layerTable, QeString(u"NONE"), QeDbObjectId());
  for (const auto& miss : misses)
    EXPECT_TRUE(reader.knownRecord(miss.table, QeString(miss.name)).isNull()) << QeString(miss.name).toUtf8();

  // Remembered once more right before the record is erased, so that the null answer that follows
  // comes from the erasing and not from an entry lost during the calls above.
  reader.rememberRecord(layerTable, QeString(u"WALLS"), walls);
  ASSERT_EQ(wallsRecord->erase(), 0);
  EXPECT_TRUE(reader.knownRecord(layerTable, QeString(u"WALLS")).isNull());
  reader.rememberRecord(layerTable, QeString(u"DOORS"), doors);
  EXPECT_EQ(reader.knownRecord(layerTable, QeString(u"DOORS")), doors);
  // DOORS is a live record that was found a line earlier, so the null answer after this call can
  // only come from the forgetting.
  reader.forgetRecords();
  EXPECT_TRUE(reader.knownRecord(layerTable, QeString(u"DOORS")).isNull());
}

// Two names are both kept whatever slot each falls in: a drawing's blocks
// meeting in one slot took it from each other at every reference.
TEST_F(EntityTest, ReaderKeepsTwoNamesThatMeetInASlot) {
  EntController reader;
  const QeDbObjectId walls = layerId(u"WALLS");
  const QeDbObjectId doors = layerId(u"DOORS");
  const QeDbObjectId layerTable = layers->objectId();
  int lost = 0;
  for (int i = 0; i < 2000; ++i) {
    // Each round starts with an empty reader, so only WALLS and one other name compete for a
    // place. Trying 2000 names makes it likely that some pair shares a slot.
    reader.forgetRecords();
    const QeString other = QeString::fromUtf8("L" + std::to_string(i));
    reader.rememberRecord(layerTable, QeString(u"WALLS"), walls);
    reader.rememberRecord(layerTable, other, doors);
    if (reader.knownRecord(layerTable, QeString(u"WALLS")) != walls || reader.knownRecord(layerTable, other) != doors)
      ++lost;
  }
  EXPECT_EQ(lost, 0);
}

// Every name a drawing's tables hold stays known, in either table, however
// their spellings and the tables' places in memory meet.
TEST_F(EntityTest, ReaderKeepsEveryNameOfALargeDrawing) {
  EntController reader;
  const QeDbObjectId walls = layerId(u"WALLS");
  const QeDbObjectId doors = layerId(u"DOORS");
  // The same 1500 names are remembered in both tables, 3000 entries in all, with WALLS as the
  // answer in one table and DOORS in the other. An entry answered for the wrong table therefore
  // counts as lost too.
  const QeDbObjectId tables[] = {layers->objectId(), blockTable->objectId()};
  const int names = 1500;
  for (int i = 0; i < names; ++i)
    for (const QeDbObjectId& table : tables)
      reader.rememberRecord(table, QeString::fromUtf8("N" + std::to_string(i)), table == tables[0] ? walls : doors);
  int lost = 0;
  for (int i = 0; i < names; ++i)
    for (const QeDbObjectId& table : tables)
      if (reader.knownRecord(table, QeString::fromUtf8("N" + std::to_string(i))) != (table == tables[0] ? walls : doors))
        ++lost;
  EXPECT_EQ(lost, 0);
  reader.forgetRecords();
  EXPECT_TRUE(reader.knownRecord(tables[0], QeString(u"N7")).isNull());
}

TEST_F(EntityTest, ReadProblemsWhileRecoveringOrPartiallyLoading) {
  const QeDbObjectId walls = layerId(u"WALLS");
  EntTestEntityPtr source = addEntity();
  // The two ids are swapped in kind: the layer field gets a linetype and the linetype field a
  // layer. That is the damage both readers below have to report.
  source->entityImpl()->layerIdField = continuous;
  source->entityImpl()->linetypeIdField = walls;
  QeDbCopyFiler written(db.get(), QeDbFilerType::kFile);
  // Both readers below are set to this same version, so that they take the bytes in the layout
  // they were written in.
  written.setVersion(25, 0);
  source->dwgOut(&written);

  EntController controller;
  RecordingAudit audit;
  audit.setFixing(true);
  controller.setAuditInfo(&audit);
  ControlledFiler recover(db.get(), &controller);
  recover.setVersion(25, 0);
  recover.wrBytes(written.bytes().data(), static_cast<std::uint32_t>(written.bytes().size()));
  // Filling the filer leaves its position at the end, so it has to go back before the entity
  // reads.
  recover.rewind();
  EntTestEntityPtr target = addEntity();
  target->dwgIn(&recover);
  ASSERT_EQ(audit.reports.size(), 2u);
  EXPECT_EQ(audit.reports[0].defaultValue, QeString(u"Set to default Layer \"0\""));
  EXPECT_EQ(audit.reports[1].defaultValue, QeString(u"Set to default LineType \"ByLayer\""));
  EXPECT_EQ(audit.errorsFixed(), 2);
  EXPECT_TRUE(entWarnings().objects.empty());

  // The audit is taken away before partial loading is turned on. The same two problems then reach
  // the host as warnings and no longer the audit as reports.
  controller.setAuditInfo(nullptr);
  controller.setPartialLoad(true);
  ControlledFiler partial(db.get(), &controller);
  partial.setVersion(25, 0);
  partial.wrBytes(written.bytes().data(), static_cast<std::uint32_t>(written.bytes().size()));
  partial.rewind();
  EntTestEntityPtr other = addEntity();
  other->dwgIn(&partial);
  ASSERT_EQ(entWarnings().texts.size(), 2u);
  // The handle in the text is that of the entity being read into, not of the source that was
  // written.
  EXPECT_EQ(entWarnings().texts[0], QeString(u"Invalid Layer\n") + other->handle().toString());
  EXPECT_EQ(entWarnings().texts[1], QeString(u"Undefined LineType\n") + other->handle().toString());
}

namespace {

// Explodes into two new plain entities that belong to no database yet. Adding them to the block
// and giving them the extended data is left to the base method under test.
class EntExploding : public EntTestEntity {
public:
  static QeSmartPtr<EntExploding> make() { return QeObjectWithImpl<EntExploding, QeDbEntityImpl>::createInstance(); }
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override {
    for (int i = 0; i < 2; ++i) entities.push_back(QeDbEntityPtr(EntTestEntity::createObject()));
    return 0;
  }

protected:
  explicit EntExploding(QeDbObjectImpl* impl) : EntTestEntity(impl) {}
};

}  // namespace

TEST_F(EntityTest, ExplodeIntoABlockCarriesTheExtendedData) {
  QeSmartPtr<EntExploding> e = EntExploding::make();
  // The entity itself sits in model space while the block passed below is DOOR, so the owner check
  // shows that the pieces go to the block given and not to the owner of the source.
  db->addObject(e.get(), modelSpace);
  qedbMarkAnnotative(e.get(), QeString(u"KEEPME"));
  QeDbObjectPtr block = blockDef.openObjectOrThrow(QeDb::kForWrite);
  std::vector<QeDbObjectId> ids;
  ASSERT_EQ(e->explodeIntoOwnerBlock(block.get(), &ids), 0);
  ASSERT_EQ(ids.size(), 2u);
  for (const QeDbObjectId& id : ids) {
    QeDbObjectPtr piece = id.openObjectOrThrow();
    EXPECT_EQ(piece->ownerId(), blockDef);
    EXPECT_TRUE(piece->xdataFor(QeString(u"KEEPME")));
  }
  // The geometry explode draws the entity: this one draws nothing.
  std::vector<QeDbObjectId> drawn;
  EXPECT_EQ(e->explodeGeometryToBlock(block.get(), &drawn), 0);
  EXPECT_TRUE(drawn.empty());
  // Anything but a block record is refused.
  EXPECT_THROW(e->explodeIntoOwnerBlock(e.get()), QeError);
}

TEST_F(EntityTest, Release12LosesTheAnnotativeMarker) {
  EntTestEntityPtr e = addEntity();
  qedbMarkAnnotative(e.get(), QeString(u"AcadAnnotative"));
  // The marker is gone from the entity itself after this call, not merely from what is written.
  e->impl()->saveRoundTripData(e.get(), 0, 16);
  EXPECT_FALSE(e->xdataFor(QeString(u"AcadAnnotative")));
}

TEST_F(EntityTest, BlockBeginWithoutDxfGroupsIsNamedByItsRecord) {
  const auto name = &qedbblockentity::blockBeginName;
  // The entity is a plain one with no name of its own, so DOOR can only come from the block record
  // that owns it.
  EXPECT_EQ(name(addEntity(blockDef).get()), QeString(u"DOOR"));
  // Owned by no block record: no name, no error.
  EntTestEntityPtr loose = EntTestEntity::createObject();
  EXPECT_TRUE(name(loose.get()).isEmpty());
  EXPECT_TRUE(name(nullptr).isEmpty());
}
