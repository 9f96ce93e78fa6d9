// Common properties of entities: defaults, setters and their checks,
// property sets, lineweight indexes.

#include "EntityTestSupport.h"
#include <cmath>

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/curves/QeDbLine.h"

namespace {

// Turns a thrown QeError into its code and a normal return into 0. What the call itself returns is
// dropped, so setters that report by return value, such as setLayer with 447, have to be compared
// directly. Other exceptions pass through.
int errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace

// Compares the getters of an entity on which nothing was set. The linetype answers the ByLayer
// record, and the ByLayer colour answers index 256.
TEST_F(EntityTest, NewEntityAnswersTheDatabaseDefaults) {
  EntTestEntityPtr e = addEntity();
  EXPECT_EQ(e->layer(), QeString(u"0"));
  EXPECT_EQ(e->layerId(), layerZero);
  EXPECT_EQ(e->linetypeId(), byLayer);
  EXPECT_EQ(e->linetype(), QeString(u"ByLayer"));
  EXPECT_TRUE(e->color().isByLayer());
  EXPECT_EQ(e->colorIndex(), 256);
  EXPECT_EQ(e->linetypeScale(), 1.0);
  EXPECT_EQ(e->lineWeight(), -1);
  EXPECT_EQ(e->visibility(), QeDb::kVisible);
  EXPECT_TRUE(e->castShadows());
  EXPECT_TRUE(e->receiveShadows());
  EXPECT_EQ(e->blockId(), modelSpace);
  // Without a database nothing can be looked up.
  EntTestEntityPtr loose = EntTestEntity::createObject();
  // Getting the layer of an entity outside a database gives a null id and does not throw, unlike
  // the setters by name, which raise 122.
  EXPECT_TRUE(loose->layerId().isNull());
}

// The refusal comes back as the return value 447 and is not thrown. It applies in both directions,
// to moving onto a hidden layer and to moving off one.
TEST_F(EntityTest, HiddenLayersNeedPermission) {
  EntTestEntityPtr e = addEntity();
  const QeDbObjectId hidden = layerId(u"*HIDDEN");
  const QeDbObjectId plain = layerId(u"WALLS");
  EXPECT_EQ(e->setLayer(hidden), 447);
  // A refused call must leave the old layer in place.
  EXPECT_EQ(e->layerId(), layerZero);
  EXPECT_EQ(e->setLayer(hidden, true, true), 0);
  EXPECT_EQ(e->layerId(), hidden);
  // Leaving a hidden layer is refused as well.
  EXPECT_EQ(e->setLayer(plain), 447);
  EXPECT_EQ(e->setLayer(plain, true, true), 0);
  EXPECT_EQ(e->layer(), QeString(u"WALLS"));
}

TEST_F(EntityTest, NameSettersLookUpTheTables) {
  EntTestEntityPtr e = addEntity();
  // Called for its effect, as the result is unused: the layer has to be in the table before the
  // name is looked up.
  layerId(u"DOORS");
  EXPECT_EQ(e->setLayerByName(QeString(u"DOORS")), 0);
  EXPECT_EQ(e->layer(), QeString(u"DOORS"));
  // An unknown layer raises 26 and an unknown linetype 37, so a caller can tell the two lookups
  // apart.
  EXPECT_EQ(errorOf([&] { e->setLayerByName(QeString(u"NOPE")); }), 26);
  EXPECT_EQ(e->setLinetypeByName(QeString(u"Continuous")), 0);
  EXPECT_EQ(e->linetypeId(), continuous);
  EXPECT_EQ(errorOf([&] { e->setLinetypeByName(QeString(u"NOPE")); }), 37);
  EntTestEntityPtr loose = EntTestEntity::createObject();
  // Even the name "0", which every entity above finds, raises 122 here, because there is no table
  // to search.
  EXPECT_EQ(errorOf([&] { loose->setLayerByName(QeString(u"0")); }), 122);
}

// The setters refuse in two ways: a colour index of 300 throws, while a visual style slot of 3 and
// a plot style come back as a return code. Each check therefore uses the form that its setter has.
TEST_F(EntityTest, SetterChecks) {
  EntTestEntityPtr e = addEntity();
  EXPECT_EQ(errorOf([&] { e->setColorIndex(300); }), 5);
  EXPECT_EQ(e->setColorIndex(5), 0);
  EXPECT_EQ(e->colorIndex(), 5);
  // Setting index 5 also writes the method into the top byte: C3 for a palette colour, with the 5
  // in the low bits.
  EXPECT_EQ(e->entityColor().rawColor(), 0xC3000005u);
  // Slots 0 to 2 are used by the other tests; 3 is refused, and slot 0 must not have been filled
  // in its place.
  EXPECT_EQ(e->setVisualStyle(layerZero, 3), 28);
  EXPECT_TRUE(e->visualStyleId(0).isNull());
  EXPECT_EQ(e->setVisibility(QeDb::kInvisible), 0);
  EXPECT_EQ(e->visibility(), QeDb::kInvisible);
  EXPECT_EQ(e->setVisibility(7), 0);  // anything but 1 is visible
  EXPECT_EQ(e->visibility(), QeDb::kVisible);
  // The new database uses colour-dependent plot styles.
  EXPECT_EQ(e->setPlotStyleName(QeDbPlotStyleType::kByBlock), 286);
  EXPECT_EQ(e->plotStyleNameType(), QeDbPlotStyleType::kByLayer);
  // Materials keep the mode bits in step with the id.
  e->setMaterial(layerZero);
  EXPECT_EQ(e->entityImpl()->materialMode(), QeDbMaterialMode::kExplicit);
  e->setMaterial(QeDbObjectId());
  EXPECT_EQ(e->entityImpl()->materialMode(), QeDbMaterialMode::kByLayer);
  // Reading or writing without the open state.
  e->closeObject();
  // Once the entity is closed even a getter raises, here with 61.
  EXPECT_EQ(errorOf([&] { e->layerId(); }), 61);
}

// With named plot styles a name of the dictionary is taken by its id; otherwise
// ByLayer and ByBlock, in any case, are kinds of their own, and any other name
// becomes a new entry. In colour-dependent mode nothing is taken
// (eQePlotStyleInColorDependentMode); without a database nothing can be
// (eQeNoDatabase).
TEST_F(EntityTest, PlotStyleNamesByName) {
  auto& h = QeDbDatabaseImpl::getImpl(db.get())->m_header;
  // Switches the drawing to named plot styles; a new database starts in the colour-dependent mode,
  // which refuses them all.
  h.m_PSTYLEMODE = false;
  EntTestEntityPtr e = addEntity();
  const struct {
    const char16_t* name;
    std::uint8_t type;
  } cases[] = {{u"Normal", QeDbPlotStyleType::kById},
               {u"BYLAYER", QeDbPlotStyleType::kByLayer},
               {u"byBlock", QeDbPlotStyleType::kByBlock},
               {u"Pens", QeDbPlotStyleType::kById}};
  // One entity runs through all four names, so the type has to change at each step: by id,
  // ByLayer, ByBlock and by id again.
  for (const auto& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8());
    EXPECT_EQ(e->setPlotStyleNameByName(QeString(c.name)), 0);
    EXPECT_EQ(e->plotStyleNameType(), c.type);
    // Looked up after the setter has run. "Pens" must have an entry by now, and "BYLAYER" and
    // "byBlock" must have none, which shows that they were not added to the dictionary as ordinary
    // names.
    const QeDbObjectId entry = qedbPlotStyleNameEntry(db.get(), QeString(c.name), false);
    EXPECT_EQ(entry.isNull(), c.type != QeDbPlotStyleType::kById);
    if (c.type == QeDbPlotStyleType::kById) {
      EXPECT_EQ(e->entityImpl()->plotStyleId(), entry);
    }
  }
  h.m_PSTYLEMODE = true;
  EXPECT_EQ(e->setPlotStyleNameByName(QeString(u"ByBlock")), 286);
  // The refused call leaves the type from the last case, "Pens", in place.
  EXPECT_EQ(e->plotStyleNameType(), QeDbPlotStyleType::kById);
  EntTestEntityPtr loose = EntTestEntity::createObject();
  EXPECT_EQ(errorOf([&] { loose->setPlotStyleNameByName(QeString(u"Normal")); }), 122);
}

// The ids most entities leave null live in the side block: each outlasts
// another rare field set and cleared, and clearing it leaves no block.
TEST_F(EntityTest, RareIdsKeepTheirValuesInTheSideBlock) {
  // The pairs of member pointers let one loop put three fields through the same steps.
  struct Case {
    const char* name;
    void (QeDbEntityImpl::*set)(const QeDbObjectId&);
    QeDbObjectId (QeDbEntityImpl::*get)() const;
  };
  const Case cases[] = {
      {"colour object", &QeDbEntityImpl::setColorIdField, &QeDbEntityImpl::colorId},
      {"plot style", &QeDbEntityImpl::setPlotStyleIdField, &QeDbEntityImpl::plotStyleId},
      {"material", &QeDbEntityImpl::setMaterialIdField, &QeDbEntityImpl::materialIdField},
  };
  for (const Case& c : cases) {
    EntTestEntityPtr e = addEntity();
    QeDbEntityImpl* impl = e->entityImpl();
    EXPECT_EQ(impl->sideData(), nullptr) << c.name;
    (impl->*c.set)(layerZero);
    // Clearing the size is the moment at which an empty side block would be freed. The id is still
    // set, so the block has to stay, and the id must read back unchanged.
    impl->setAnnouncedGraphicsSize(5);
    impl->setAnnouncedGraphicsSize(0);
    EXPECT_EQ((impl->*c.get)(), layerZero) << c.name;
    (impl->*c.set)(QeDbObjectId());
    EXPECT_TRUE((impl->*c.get)().isNull()) << c.name;
    EXPECT_EQ(impl->sideData(), nullptr) << c.name;
  }
}

// A material is found by its name in the material dictionary; a name that
// is not there raises eQeInvalidSymbolTableName and changes nothing.
TEST_F(EntityTest, MaterialsByName) {
  QeDbObjectPtr dictObject = db->materialDictionaryId(true).openObjectOrThrow(QeDb::kForWrite);
  QeDbDictionaryPtr dict = QeDbDictionaryPtr::cast(dictObject.get());
  ASSERT_TRUE(dict);
  // A plain dictionary object serves as the material, since the test needs only an entry with a
  // name and an id.
  QeSmartPtr<QeDbDictionary> brass = QeDbDictionary::createObject();
  const QeDbObjectId brassId = dict->putByName(QeString(u"Brass"), brass.get());
  dictObject = QeDbObjectPtr();
  EntTestEntityPtr e = addEntity();
  // The inner check is for the return value and the outer one for the absence of an exception;
  // either alone would miss the other kind of failure.
  EXPECT_EQ(errorOf([&] { EXPECT_EQ(e->setMaterialByName(QeString(u"Brass")), 0); }), 0);
  EXPECT_EQ(e->entityImpl()->materialMode(), QeDbMaterialMode::kExplicit);
  EXPECT_EQ(e->entityImpl()->materialIdField(), brassId);
  EXPECT_EQ(errorOf([&] { e->setMaterialByName(QeString(u"Steel")); }), 37);
  // The failed lookup of "Steel" must leave the id of "Brass" in the entity.
  EXPECT_EQ(e->entityImpl()->materialIdField(), brassId);
  EntTestEntityPtr loose = EntTestEntity::createObject();
  EXPECT_EQ(errorOf([&] { loose->setMaterialByName(QeString(u"Brass")); }), 122);
}

// Without an explicit material the mode bits choose the database's material,
// which is kept once found; the explicit mode without an id has none.
TEST_F(EntityTest, MaterialFollowsTheModeBits) {
  {
    // The braces drop both pointers to the dictionary, which is open for write, before the
    // database looks up its entries.
    QeDbObjectPtr dictObject = db->materialDictionaryId(true).openObjectOrThrow(QeDb::kForWrite);
    QeDbDictionaryPtr dict = QeDbDictionaryPtr::cast(dictObject.get());
    ASSERT_TRUE(dict);
    for (const char16_t* name : {u"ByLayer", u"ByBlock", u"Global"}) {
      QeSmartPtr<QeDbDictionary> material = QeDbDictionary::createObject();
      dict->putByName(QeString(name), material.get());
    }
  }
  const QeDbObjectId byLayerMaterial = db->byLayerMaterialId();
  const QeDbObjectId byBlockMaterial = db->byBlockMaterialId();
  const QeDbObjectId globalMaterial = db->globalMaterialId();
  // The three ids must exist and differ, or a mode that picked the wrong material could still
  // pass.
  ASSERT_FALSE(byLayerMaterial.isNull() || byBlockMaterial.isNull() || globalMaterial.isNull());
  ASSERT_NE(byLayerMaterial, byBlockMaterial);
  ASSERT_NE(byBlockMaterial, globalMaterial);
  const struct {
    int mode;
    QeDbObjectId expected;
  } cases[] = {{QeDbMaterialMode::kByLayer, byLayerMaterial},
               {QeDbMaterialMode::kByBlock, byBlockMaterial},
               {QeDbMaterialMode::kGlobal, globalMaterial},
               {QeDbMaterialMode::kExplicit, QeDbObjectId()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // A new entity for each mode, because the id that is found is kept in the entity and would
    // otherwise be met by the next mode.
    EntTestEntityPtr e = addEntity();
    e->entityImpl()->setMaterialMode(c.mode);
    EXPECT_EQ(e->materialId(), c.expected);
    // Reading the material has filled the field, but the mode must stay as it was. Through
    // setMaterial the same id would have turned it explicit, and the entity would no longer follow
    // its layer or block.
    EXPECT_EQ(e->entityImpl()->materialIdField(), c.expected);
    EXPECT_EQ(e->entityImpl()->materialMode(), c.mode);
  }
}

// The graphics-modified flag follows the setter only while the entity is
// open for write.
TEST_F(EntityTest, GraphicsModifiedOnlyWhileOpenForWrite) {
  EntTestEntityPtr e = addEntity();
  e->setGraphicsModified(false);
  EXPECT_FALSE(e->isGraphicsModified());
  e->setGraphicsModified(true);
  EXPECT_TRUE(e->isGraphicsModified());
  const QeDbObjectId id = e->objectId();
  e->closeObject();
  // Lets go of the pointer opened for write, so that the entity is reached again only through its
  // id, this time for read.
  e = EntTestEntityPtr();
  QeDbObjectPtr reader;
  ASSERT_EQ(id.openObject(reader, QeDb::kForRead), 0);
  // The cast is unchecked; it holds because the id is that of the EntTestEntity added above.
  auto* entity = static_cast<QeDbEntity*>(reader.get());
  // The test does not assume what the flag is after closing. It asks for the opposite value and
  // expects no change, which works from either state.
  const bool before = entity->isGraphicsModified();
  entity->setGraphicsModified(!before);
  EXPECT_EQ(entity->isGraphicsModified(), before);
}

// A clone takes the source's graphics-modified flag, set or clear, whether
// deep-cloned in the drawing or wblock-cloned into another.
TEST_F(EntityTest, ClonesCarryTheGraphicsModifiedFlagOfTheSource) {
  // Registers the curve classes before a line is created and cloned.
  qedbCurvesInitClasses();
  QeDbDatabasePtr other(new QeDbDatabase(), kQeAdoptRef);
  // Two ways of cloning times two flag values give four runs, each with a new source line.
  for (const bool wblock : {false, true}) {
    for (const bool modified : {false, true}) {
      SCOPED_TRACE(std::string(wblock ? "wblock" : "deep") + (modified ? ", modified" : ", unmodified"));
      QeDbLinePtr source = QeDbLine::createObject();
      db->addObject(source.get(), modelSpace);
      source->setGraphicsModified(modified);
      // The map's destination and context have to agree with the clone call that follows: the
      // other database for a wblock clone, the same one for a deep clone.
      QeDbIdMapping map(db.get(), wblock ? other.get() : db.get(),
                        wblock ? QeDbCloneContext::kWblock : QeDbCloneContext::kDeepClone);
      QeDbObjectPtr clone = wblock ? source->wblockClone(map) : source->deepClone(map);
      ASSERT_TRUE(clone);
      EXPECT_EQ(clone->impl()->database(), wblock ? other.get() : db.get());
      EXPECT_TRUE(clone->isWriteEnabled());
      EXPECT_EQ(clone->isGraphicsModified(), modified);
      // Cloning must not alter the flag on the source either.
      EXPECT_EQ(source->isGraphicsModified(), modified);
      clone.release();
    }
  }
}

// First shows that casting and receiving are switched separately, then fills the database header
// with values unlike the defaults and has the entity take them over.
TEST_F(EntityTest, ShadowsAndDatabaseDefaults) {
  EntTestEntityPtr e = addEntity();
  e->setCastShadows(false);
  EXPECT_FALSE(e->castShadows());
  EXPECT_TRUE(e->receiveShadows());
  const QeDbObjectId walls = layerId(u"WALLS");
  auto& h = QeDbDatabaseImpl::getImpl(db.get())->m_header;
  h.m_CLAYER = walls;
  h.m_CELTYPE = continuous;
  h.m_CECOLOR.setColorIndex(3);
  h.m_CELTSCALE = 2.5;
  h.m_CELWEIGHT = 35;
  h.m_CSHADOW = 2;
  // Hidden beforehand, so that the visible state afterwards must come from setDatabaseDefaults.
  e->setVisibility(QeDb::kInvisible);
  e->setDatabaseDefaults();
  EXPECT_EQ(e->layerId(), walls);
  EXPECT_EQ(e->linetypeId(), continuous);
  EXPECT_EQ(e->colorIndex(), 3);
  EXPECT_EQ(e->linetypeScale(), 2.5);
  EXPECT_EQ(e->lineWeight(), 35);
  EXPECT_EQ(e->visibility(), QeDb::kVisible);
  // CSHADOW 2: receives, does not cast.
  EXPECT_FALSE(e->castShadows());
  EXPECT_TRUE(e->receiveShadows());
  EntTestEntityPtr loose = EntTestEntity::createObject();
  EXPECT_EQ(errorOf([&] { loose->setDatabaseDefaults(); }), 122);
  // Naming the database makes the call work for a loose entity, which belongs to that database
  // from then on although it was not added to a block.
  loose->setDatabaseDefaults(db.get());
  EXPECT_EQ(loose->database(), db.get());
  QeDbDatabasePtr other(new QeDbDatabase(), kQeAdoptRef);
  // An entity that already has a database cannot take the defaults of another one; this raises 40.
  EXPECT_EQ(errorOf([&] { e->setDatabaseDefaults(other.get()); }), 40);
}

// The source's values all differ from those of a new entity: layer "0", index 256, lineweight -1
// and scale 1.0. A property that was not copied would therefore show.
TEST_F(EntityTest, PropertiesFromAnotherEntity) {
  EntTestEntityPtr source = addEntity();
  source->setLayer(layerId(u"WALLS"));
  source->setColorIndex(1);
  source->setLineWeight(50);
  source->setLinetypeScale(3.0);
  source->setTransparency(0x020000FFu);
  EntTestEntityPtr target = addEntity();
  target->setPropertiesFrom(source.get());
  EXPECT_EQ(target->layer(), QeString(u"WALLS"));
  EXPECT_EQ(target->colorIndex(), 1);
  EXPECT_EQ(target->lineWeight(), 50);
  EXPECT_EQ(target->linetypeScale(), 3.0);
  EXPECT_EQ(target->transparency(), 0x020000FFu);
  // An unset linetype arrives as the explicit ByLayer record.
  EXPECT_EQ(target->entityImpl()->linetypeIdField, byLayer);
}

TEST(EntityLineWeights, IndexTable) {
  struct Case {
    int index;
    std::int16_t weight;
  };
  // Indexes 28 and 29 both mean -1, and indexes without a weight, such as 24, 32 and 0xFF, give 0
  // instead of failing.
  for (const Case& c : {Case{0, 0}, Case{1, 5}, Case{7, 25}, Case{23, 211}, Case{24, 0}, Case{28, -1}, Case{29, -1},
                        Case{30, -2}, Case{31, -3}, Case{32, 0}, Case{0xFF, 0}})
    EXPECT_EQ(qedbLineWeightFromIndex(c.index), c.weight) << c.index;
  EXPECT_EQ(qedbLineWeightIndex(0), 0);
  // The way back is not a full inverse: -1 gives 29, so index 28 does not survive a round trip.
  EXPECT_EQ(qedbLineWeightIndex(-1), 29);
  EXPECT_EQ(qedbLineWeightIndex(-2), 30);
  EXPECT_EQ(qedbLineWeightIndex(-3), 31);
  EXPECT_EQ(qedbLineWeightIndex(211), 23);
  // A weight outside the table gives 0xFF. Sent back through the first function, 7 would become
  // 0xFF and then 0.
  EXPECT_EQ(qedbLineWeightIndex(7), 0xFF);
}

TEST(EntityNormals, NormalizeSafe) {
  // A vector that is already of unit length has to come back with the very same numbers, hence the
  // exact comparison. Dividing by a length slightly off 1 could change the last digits.
  const QeGeVector3d unit(0.6, 0.8, 0.0);
  const QeGeVector3d same = qedbNormalizeSafe(unit);
  EXPECT_EQ(same.x, 0.6);
  EXPECT_EQ(same.y, 0.8);
  const QeGeVector3d scaled = qedbNormalizeSafe(QeGeVector3d(0, 0, 2));
  EXPECT_DOUBLE_EQ(scaled.z, 1.0);
  // A zero vector has no direction, so the z axis takes its place.
  const QeGeVector3d zero = qedbNormalizeSafe(QeGeVector3d(0, 0, 0));
  EXPECT_EQ(zero.z, 1.0);
  // Squaring 1e300 overflows a double, so a length taken straight from the squares would be
  // infinite and the result zero. The right answer has x = z = 1/√2, about 0.7071.
  const QeGeVector3d huge = qedbNormalizeSafe(QeGeVector3d(1e300, 0, 1e300));
  EXPECT_NEAR(huge.x, std::sqrt(0.5), 1e-12);
}

// Of the three vectors, the zero one is reported as replaced and the one of length 2 as
// normalized. The unit vector adds no report, so two remain, each counted as an error.
TEST_F(EntityTest, NormalizeSafeReportsForAnObject) {
  EntTestEntityPtr e = addEntity();
  RecordingAudit audit;
  (void)qedbNormalizeSafe(QeGeVector3d(0, 0, 0), &audit, e.get());
  (void)qedbNormalizeSafe(QeGeVector3d(0, 0, 2), &audit, e.get());
  (void)qedbNormalizeSafe(QeGeVector3d(0, 1, 0), &audit, e.get());
  ASSERT_EQ(audit.reports.size(), 2u);
  EXPECT_EQ(audit.reports[0].defaultValue, QeString(u"Set to (0 0 1)"));
  EXPECT_EQ(audit.reports[1].defaultValue, QeString(u"Normalized"));
  EXPECT_EQ(audit.errorsFound(), 2);
}

namespace {
// Overrides nothing; it only gives the test below a reactor to attach and remove.
class EntQuietReactor : public QeDbObjectReactor {};
}  // namespace

// Rare data lives in a side block: a plain entity has none, the getters
// answer their defaults without making one, each kind of rare data makes
// it, and taking that data back frees it again.
TEST_F(EntityTest, RareDataTakesASideBlockOnlyWhileSet) {
  EntTestEntityPtr e = addEntity();
  QeDbEntityImpl* impl = e->entityImpl();
  // From here to the check of sideData() come getters and setters given null or empty values. None
  // of them may make a block, and the single check at the end covers them all.
  EXPECT_EQ(e->visualStyleId(2), QeDbObjectId());
  EXPECT_EQ(e->gsNode(), nullptr);
  EXPECT_EQ(qedbEntityNextLink(e.get()), QeDbObjectId());
  EXPECT_EQ(impl->contextDataManager(), nullptr);
  EXPECT_EQ(impl->graphicsBytes(nullptr), nullptr);
  e->setGsNode(nullptr);
  // The qualified name calls the base class's version directly, past any override, so that way in
  // is covered too.
  e->QeDbObject::setGsNode(nullptr);
  qedbSetEntityLinks(e.get(), QeDbObjectId(), QeDbObjectId());
  e->setMaterialMapper(nullptr);
  e->setVisualStyle(QeDbObjectId(), 1);
  EXPECT_TRUE(e->getPersistentReactors().isEmpty());
  EXPECT_TRUE(e->extensionDictionaryId().isNull());
  impl->clearPersistentReactors();
  impl->setExtensionDictionary(QeDbObjectId());
  EXPECT_EQ(impl->sideData(), nullptr);

  // A made-up address that is only stored and compared. It must never be followed, and its case
  // takes it out of the entity again.
  auto* node = reinterpret_cast<QeGsCache*>(std::uintptr_t{0x40});
  QeSmartPtr<EntQuietReactor> reactor(new QeRxObjectImpl<EntQuietReactor>(), kQeAdoptRef);
  QeGiMapper mapper;
  // Each case sets one kind of data, reads it back and removes it. For the links the removal is a
  // check as well, since taking them hands back the previous link.
  const struct {
    const char* what;
    std::function<void()> set;
    std::function<void()> check;
    std::function<void()> unset;
  } cases[] = {
      {"links", [&] { qedbSetEntityLinks(e.get(), modelSpace, layerZero); },
       [&] { EXPECT_EQ(qedbEntityNextLink(e.get()), layerZero); },
       [&] { EXPECT_EQ(qedbTakeEntityLinks(e.get())->previous, modelSpace); }},
      {"drawing cache", [&] { e->setGsNode(node); }, [&] { EXPECT_EQ(e->gsNode(), node); },
       [&] { e->setGsNode(nullptr); }},
      {"reactor", [&] { e->addReactor(reactor.get()); }, [&] { EXPECT_EQ(e->getTransientReactors().length(), 1u); },
       [&] { e->removeReactor(reactor.get()); }},
      {"mapper", [&] { e->setMaterialMapper(&mapper); }, [&] { EXPECT_NE(e->materialMapper(), nullptr); },
       [&] { e->setMaterialMapper(nullptr); }},
      {"visual style", [&] { e->setVisualStyle(layerZero, 1); }, [&] { EXPECT_EQ(e->visualStyleId(1), layerZero); },
       [&] { e->setVisualStyle(QeDbObjectId(), 1); }},
      {"announced graphics size", [&] { impl->setAnnouncedGraphicsSize(96); },
       [&] { EXPECT_EQ(impl->announcedGraphicsSize(), 96); }, [&] { impl->setAnnouncedGraphicsSize(0); }},
      {"filed reactor", [&] { e->addPersistentReactor(layerZero); },
       [&] { EXPECT_TRUE(e->hasPersistentReactor(layerZero)); }, [&] { e->removePersistentReactor(layerZero); }},
      {"filed reactors read", [&] { impl->setPersistentReactors(QeDbObjectIdArray{modelSpace}); },
       [&] { EXPECT_EQ(e->getPersistentReactors().length(), 1u); }, [&] { impl->clearPersistentReactors(); }},
      {"extension dictionary", [&] { impl->setExtensionDictionary(layerZero); },
       [&] { EXPECT_EQ(e->extensionDictionaryId(), layerZero); }, [&] { impl->setExtensionDictionary(QeDbObjectId()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    // Checked before the getter runs, so the block must come from the setter. The check after
    // removal makes each case start without a block, and a leftover fails in the case that caused
    // it.
    EXPECT_NE(impl->sideData(), nullptr);
    c.check();
    c.unset();
    EXPECT_EQ(impl->sideData(), nullptr);
  }

  // A visual style stays until reset; reading it back answers the id.
  e->setVisualStyle(layerZero, 2);
  // The slots are separate: filling slot 2 leaves slot 0 null.
  EXPECT_EQ(e->visualStyleId(2), layerZero);
  EXPECT_EQ(e->visualStyleId(0), QeDbObjectId());
}
