// Materials in running databases: the three default materials, the maps'
// current and filing copies, the DWG and DXF filing of every field, the
// round-trip records of older files, and the corpus drawings' materials
// against their newest saves.

#include "host_test_support.h"
#include "render_test_filers.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/render/QeDbMaterial.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "graphics/gi/QeGiMaterialTraits.h"
#include "tests/database/core/HostVariablesScope.h"

namespace
{

using M = QeDbMaterialImpl;

// kQeAdoptRef makes the smart pointer take over the reference that openDrawingFile hands back
// instead of adding one, as is done with newDrawingDatabase below. The corpus tests check the
// result with ASSERT_TRUE before they use it.
QeDbDatabasePtr load(const std::string& path)
{
  return QeDbDatabasePtr(testServices().openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
}

std::string corpusFile(const std::string& name)
{
  return std::string(LUMETRA_CORPUS_DIR) + "/drawings/" + name;
}

// GTEST_SKIP returns from the function it stands in, so the macro has to be used directly in a
// test body and ahead of the first load; inside a helper it would end just the helper. The
// semicolon comes from the place of use, which also makes the unbraced `if` a complete statement.
#define NEED_CORPUS()                                                          \
  if (!std::filesystem::exists(std::string(LUMETRA_CORPUS_DIR) + "/drawings")) \
  GTEST_SKIP() << "no corpus beside the checkout"

// openObjectOrThrow raises when the id cannot be opened, while an object of another class comes
// out of the dynamic_cast as null. Most callers dereference the result at once, so they must pass
// ids of materials. Callers that erase, rename or set fields pass kForWrite; the default is read.
QeSmartPtr<QeDbMaterial> openMaterial(const QeDbObjectId& id, int mode = QeDb::kForRead)
{
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  return QeSmartPtr<QeDbMaterial>(dynamic_cast<QeDbMaterial*>(object.get()));
}

// Gives a snapshot of name to id, so a test can take it before a change and compare ids
// afterwards. Callers index it with operator[], which adds a null id for a name that is not there;
// that is why the size or the name is asserted first where it matters.
std::map<std::string, QeDbObjectId> materialsByName(QeDbDatabase* db)
{
  std::map<std::string, QeDbObjectId> out;
  const QeDbObjectId dictionaryId = db->materialDictionaryId(false);
  if (dictionaryId.isNull())
    return out;
  // The dictionary is open just while this function runs. Callers can therefore open it for
  // writing afterwards, and the ids in the map do not depend on it staying open.
  QeDbObjectPtr opened = dictionaryId.openObjectOrThrow(QeDb::kForRead);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 0); it && !it->done(); it->next())
    out[it->name().toUtf8()] = it->objectId();
  return out;
}

// The keys of an object's extension dictionary.
std::vector<std::string> extensionKeys(const QeDbObject* object)
{
  std::vector<std::string> keys;
  // No dictionary, an erased one and one that fails to open give the same empty list. The restore
  // tests read an empty list as "no record is left", whether the dictionary itself is still there
  // or not.
  const QeDbObjectId id = object->extensionDictionaryId();
  QeDbObjectPtr opened;
  if (id.isErasedOrNull() || id.openObject(opened, QeDb::kForRead) != 0)
    return keys;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 0); it && !it->done(); it->next())
    keys.push_back(it->name().toUtf8());
  return keys;
}

// `raw` is the whole 32-bit value that rawColor() gives back, top byte included, so callers write
// all eight hex digits, as in 0xC2102030. The factor is kept beside the colour and is not
// multiplied into it here.
QeGiMaterialColor rgbColor(std::int32_t method, double factor, std::uint32_t raw)
{
  QeGiMaterialColor c;
  c.method = method;
  c.factor = factor;
  c.color = QeEntityColor(raw);
  return c;
}

// The two colours and three parameters all have different values, so a filer that swaps two of
// them fails the comparison. Each call builds a new object, so tests compare with isEqualTo and
// not by pointer.
QeGiMaterialTexturePtr woodTexture()
{
  QeSmartPtr<QeGiWoodTexture> wood = QeGiWoodTexture::createObject();
  wood->setColor1(rgbColor(1, 0.25, 0xC2102030));
  wood->setColor2(rgbColor(1, 0.75, 0xC2405060));
  wood->setParameter1(1.5);
  wood->setParameter2(2.5);
  wood->setParameter3(3.5);
  return QeGiMaterialTexturePtr(wood.get());
}

// Marble has two parameters where wood has three. Its values also differ from those of
// woodTexture(), so a marble texture read into the wrong channel shows up.
QeGiMaterialTexturePtr marbleTexture()
{
  QeSmartPtr<QeGiMarbleTexture> marble = QeGiMarbleTexture::createObject();
  marble->setColor1(rgbColor(1, 0.5, 0xC2AABBCC));
  marble->setColor2(rgbColor(1, 0.125, 0xC2010203));
  marble->setParameter1(4.0);
  marble->setParameter2(5.0);
  return QeGiMaterialTexturePtr(marble.get());
}

// The table mixes a string, a colour, an integer and a nested table, and the nested one adds a
// boolean and a double. The same `value` is refilled between the setElem calls, so each entry is
// right only if setElem has taken the value by the time it returns.
QeGiMaterialTexturePtr genericTexture()
{
  QeGiStaticVariant table, inner, value;
  value.setBoolean(true);
  inner.setElem(QeString(u"flag"), value);
  value.setDouble(0.5);
  inner.setElem(QeString(u"scale"), value);
  value.setString(QeString(u"bricks.png"));
  table.setElem(QeString(u"file"), value);
  value.setColor(QeEntityColor(0xC2112233));
  table.setElem(QeString(u"tint"), value);
  value.setInt(12);
  table.setElem(QeString(u"count"), value);
  table.setElem(QeString(u"inner"), inner);
  QeSmartPtr<QeGiGenericTexture> generic = QeGiGenericTexture::createObject();
  generic->setDefinition(table);
  return QeGiMaterialTexturePtr(generic.get());
}

// The tilings differ on purpose: u is 2 and v is 3. A file layout with one tiling gives 2 for
// both, and the tile records exist to bring the 3 back. In the calls below, source 2 goes with a
// texture object and source 1 with a file name.
QeGiMaterialMap mapOf(std::int32_t source, const char16_t* file, QeGiMaterialTexturePtr texture = {})
{
  QeGiMaterialMap map(source);
  map.sourceFileName = QeString(file);
  map.blendFactor = 0.75;
  map.mapper.projection = 2;
  map.mapper.uTiling = 2;
  map.mapper.vTiling = 3;
  map.mapper.autoTransform = 4;
  map.mapper.transform(0, 0) = 2.0;
  map.mapper.transform(1, 3) = 5.0;
  map.texture = texture;
  return map;
}

// A material whose every field differs from its default.
QeSmartPtr<QeDbMaterial> fullMaterial()
{
  QeSmartPtr<QeDbMaterial> m = QeDbMaterial::createObject();
  m->setName(QeString(u"Brick"));
  m->setDescription(QeString(u"Red brick"));
  m->setAmbient(rgbColor(1, 0.5, 0xC2102030));
  m->setDiffuse(rgbColor(1, 0.25, 0xC2405060), mapOf(2, u"", woodTexture()));
  m->setSpecular(rgbColor(0, 0.125, 0xC2000000), mapOf(2, u"", marbleTexture()), 0.9);
  m->setReflection(mapOf(2, u"", genericTexture()));
  m->setOpacity(0.5, mapOf(1, u"opacity.png"));
  m->setBump(mapOf(1, u"bump.png"));
  // Source 0 is what a refraction map starts with, so for this channel the difference from a new
  // material comes from the blend factor, tilings and transform that mapOf sets.
  m->setRefraction(1.33, mapOf(0, u""));
  m->setTranslucence(0.1);
  m->setSelfIllumination(0.2);
  m->setReflectivity(0.3);
  m->setMode(1);
  // 17 stands apart from the starting value 127, so a reader that skips the field is noticed.
  m->setChannelFlags(17);
  m->setIlluminationModel(1);
  m->setColorBleedScale(90.0);
  m->setIndirectBumpScale(80.0);
  m->setReflectanceScale(70.0);
  m->setTransmittanceScale(60.0);
  // From here the material counts as having advanced data: setTwoSided raises that flag, as the
  // setter test below shows. The flag decides whether a save for an older version writes an
  // ADVMATERIAL record.
  m->setTwoSided(false);
  m->setLuminanceMode(2);
  m->setLuminance(12.0);
  m->setAnonymous(true);
  m->setGlobalIllumination(1);
  m->setFinalGather(2);
  return m;
}

// A material filed into a drawing file's DWG layout of the version and read
// back by another.
void throughDwgFile(const QeDbMaterial* from, QeDbMaterial* to, int version)
{
  QeStaticRxObject<TestDwgFiler> filer;
  // The filer type changes what is filed. A file filer leaves out the advanced values and generic
  // textures, which a memory filer carries. The one version set here governs both the write and
  // the read, so the two passes agree on the layout.
  filer.type = QeDbFilerType::kFile;
  filer.version = version;
  from->writeDwgFields(&filer);
  filer.rewind();
  // This fills the filing maps of `to` but leaves its current maps as they were; restoreAfterLoad
  // brings those up to date. A caller that compares current maps must run it first.
  to->readDwgFields(&filer);
}

// Every filed value of two materials, with their current maps (and their
// filing copies unless `currentOnly`).
void expectSameMaterial(const QeDbMaterial* a, const QeDbMaterial* b, bool currentOnly = false)
{
  // The comparison reads the implementation's fields and not the accessors. For the name this
  // matters: name() answers the dictionary key of a material that is in a dictionary, while the
  // field holds the stored name, which is the value that gets filed.
  const M* x = a->materialImpl();
  const M* y = b->materialImpl();
  EXPECT_EQ(x->name, y->name);
  EXPECT_EQ(x->description, y->description);
  EXPECT_EQ(x->ambient, y->ambient);
  EXPECT_EQ(x->diffuse, y->diffuse);
  EXPECT_EQ(x->specular, y->specular);
  for (int c = 0; c < M::kChannelCount; ++c)
  {
    SCOPED_TRACE(c);
    EXPECT_TRUE(x->current[c] == y->current[c]);
    // Preparing a material for an older version changes its filing maps, for instance from source
    // 2 to source 1 with no texture, and leaves the current ones. After such a trip only the
    // current maps can be expected to match.
    if (!currentOnly) {
      EXPECT_TRUE(x->filing[c] == y->filing[c]);
    }
  }
  EXPECT_EQ(x->glossFactor, y->glossFactor);
  EXPECT_EQ(x->opacity, y->opacity);
  EXPECT_EQ(x->refractionIndex, y->refractionIndex);
  EXPECT_EQ(x->translucence, y->translucence);
  EXPECT_EQ(x->selfIllumination, y->selfIllumination);
  EXPECT_EQ(x->reflectivity, y->reflectivity);
  EXPECT_EQ(x->mode, y->mode);
  EXPECT_EQ(x->channelFlags, y->channelFlags);
  EXPECT_EQ(x->illuminationModel, y->illuminationModel);
  EXPECT_EQ(x->colorBleedScale, y->colorBleedScale);
  EXPECT_EQ(x->indirectBumpScale, y->indirectBumpScale);
  EXPECT_EQ(x->reflectanceScale, y->reflectanceScale);
  EXPECT_EQ(x->transmittanceScale, y->transmittanceScale);
  EXPECT_EQ(x->twoSided, y->twoSided);
  EXPECT_EQ(x->luminanceMode, y->luminanceMode);
  EXPECT_EQ(x->luminance, y->luminance);
  EXPECT_EQ(x->anonymous, y->anonymous);
  EXPECT_EQ(x->globalIllumination, y->globalIllumination);
  EXPECT_EQ(x->finalGather, y->finalGather);
  EXPECT_EQ(x->advancedDataSet, y->advancedDataSet);
}

// ---------------------------------------------------------------------------

// A layer's material must be one of the drawing's materials: anything else
// is reported and set to Global; an erased material passes.
TEST(MaterialDefaults, TheLayerAuditTakesOnlyMaterialsOfTheDrawingsDictionary)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  const QeDbObjectId global = db->globalMaterialId();
  ASSERT_FALSE(global.isNull());
  QeSmartPtr<QeDbMaterial> loose = QeDbMaterial::createObject();
  // The object belongs to the database but has no entry in the material dictionary, which is the
  // one difference between it and an accepted material.
  const QeDbObjectId looseId = db->addObject(loose.get());
  loose.release();
  QeSmartPtr<QeDbMaterial> gone = QeDbMaterial::createObject();
  const QeDbObjectId goneId = db->addObject(gone.get());
  db->setUndoMark();  // the erased material stays in the database
  gone->erase();
  gone.release();
  const struct
  {
    const char* what;
    QeDbObjectId material;
    int errors;
  } cases[] = {
    {"the Global material", global, 0},
    {"an object that is no material", db->layerTableId(), 1},
    {"a material outside the dictionary", looseId, 1},
    {"an erased material", goneId, 0},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    QeDbObjectPtr object = db->layerZeroId().openObjectOrThrow(QeDb::kForWrite);
    QeDbLayerRecord* layer = qedbLayer(object.get());
    ASSERT_TRUE(layer);
    // The id is written straight into the field, so whatever the layer's setter would do with it
    // plays no part and the audit meets exactly the value of the case.
    layer->layerImpl()->materialIdField = c.material;
    QeAuditInfo audit;
    // With fixing on, the audit repairs as well as counts. The last check relies on it: where an
    // error is expected the field must now hold the Global id, and otherwise the id of the case
    // unchanged.
    audit.setFixing(true);
    layer->impl()->audit(&audit);
    EXPECT_EQ(audit.errorsFound(), c.errors);
    EXPECT_EQ(layer->layerImpl()->materialIdField, c.errors ? global : c.material);
  }
}

TEST(MaterialDefaults, ANewDatabaseHoldsTheThreeInGreyWithByLayerCurrent)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  auto materials = materialsByName(db.get());
  // The size is asserted before the map is indexed, because operator[] on a missing name would add
  // an entry and quietly compare against a null id.
  ASSERT_EQ(materials.size(), 3u);
  EXPECT_EQ(db->getCMATERIAL(), materials["ByLayer"]);
  EXPECT_EQ(db->byBlockMaterialId(), materials["ByBlock"]);
  EXPECT_EQ(db->globalMaterialId(), materials["Global"]);
  for (const auto& [name, id] : materials)
  {
    SCOPED_TRACE(name);
    auto material = openMaterial(id);
    QeGiMaterialColor color;
    QeGiMaterialMap map;
    double gloss = 0.0;
    material->ambient(color);
    EXPECT_EQ(color, rgbColor(0, 1.0, 0xC2808080));
    material->diffuse(color, map);
    EXPECT_EQ(color, rgbColor(0, 1.0, 0xC2808080));
    material->specular(color, map, gloss);
    EXPECT_EQ(color, rgbColor(0, 1.0, 0xC2808080));
    EXPECT_EQ(gloss, 0.5);
    EXPECT_EQ(material->name(), QeString::fromUtf8(name));
  }
  // The current material stays; another goes.
  EXPECT_EQ(openMaterial(materials["ByLayer"], QeDb::kForWrite)->erase(true), eQeCantBeErased);
  EXPECT_EQ(openMaterial(materials["Global"], QeDb::kForWrite)->erase(true), 0);
}

TEST(MaterialDefaults, ALoadAddsOnlyTheMissingOnesByName)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  auto materials = materialsByName(db.get());
  {
    QeDbObjectPtr opened = db->materialDictionaryId(false).openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbDictionary*>(opened.get())->remove(QeString(u"ByBlock"));
  }
  // The repair goes by name: ByLayer is found and keeps its id, and ByBlock gets a new object
  // under a new id.
  db->repairDefaultObjects(nullptr, true);
  auto after = materialsByName(db.get());
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after["ByLayer"], materials["ByLayer"]);
  EXPECT_NE(after["ByBlock"], materials["ByBlock"]);
  QeGiMaterialColor color;
  openMaterial(after["ByBlock"])->ambient(color);
  // A default material added by the repair has the colour of a newly made material, not the grey
  // 0xC2808080 that a new database gives its three.
  EXPECT_EQ(color, QeGiMaterialColor());
  EXPECT_EQ(db->getCMATERIAL(), materials["ByLayer"]);
}

TEST(MaterialObject, ChannelSettersKeepCurrentAndFilingMapsInStep)
{
  QeSmartPtr<QeDbMaterial> m = QeDbMaterial::createObject();
  const M* impl = m->materialImpl();
  // Defaults: refraction maps have source 0, the others 1.
  for (int c = 0; c < M::kChannelCount; ++c)
  {
    // `current` is what the accessors and the drawing side use, and `filing` is what the file
    // layouts are written from. A new material starts with both alike.
    EXPECT_EQ(impl->current[c].source, c == M::kRefraction ? 0 : 1);
    EXPECT_EQ(impl->filing[c].source, c == M::kRefraction ? 0 : 1);
  }
  const QeGiMaterialMap map = mapOf(2, u"", woodTexture());
  m->setDiffuse(rgbColor(1, 0.5, 0xC2010203), map);
  QeGiMaterialColor color;
  QeGiMaterialMap back;
  m->diffuse(color, back);
  EXPECT_TRUE(back == map);
  // Pointers are compared here, not values: both copies hold the very texture object of the
  // caller's map. Changing that object in place would therefore show in the current map, the
  // filing map and the caller's map.
  EXPECT_EQ(impl->current[M::kDiffuse].texture.get(), map.texture.get());
  EXPECT_EQ(impl->filing[M::kDiffuse].texture.get(), map.texture.get());

  m->setGlossFactor(0.8);
  double gloss = 0.0;
  m->specular(color, back, gloss);
  EXPECT_EQ(gloss, 0.8);
  m->setTranslucence(0.5);
  // Translucence is an ordinary field and leaves the advanced flag down. setTwoSided raises it by
  // being called, so the flag says that such a value was set, not that it differs from a default.
  EXPECT_FALSE(m->hasAdvancedData());
  m->setTwoSided(true);
  EXPECT_TRUE(m->hasAdvancedData());

  // The normal map keeps what it is given.
  m->setNormalMap(mapOf(1, u"normal.png"), 2, 0.25);
  std::int32_t method = 0;
  double strength = 0.0;
  m->normalMap(back, method, strength);
  EXPECT_EQ(back.sourceFileName, QeString(u"normal.png"));
  EXPECT_EQ(method, 2);
  EXPECT_EQ(strength, 0.25);
}

// A rename the dictionary refuses answers eQeInvalidKey: the dictionary keeps
// its key (which name() answers) while the stored name has the new value.
TEST(MaterialObject, ARefusedRenameKeepsTheKeyAndStoresTheNewName)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  QeDbObjectPtr opened = db->materialDictionaryId(false).openObjectOrThrow(QeDb::kForWrite);
  auto* dictionary = static_cast<QeDbDictionary*>(opened.get());
  QeSmartPtr<QeDbMaterial> brick = QeDbMaterial::createObject();
  brick->setName(QeString(u"Brick"));
  const QeDbObjectId id = dictionary->putByName(QeString(u"Brick"), brick.get());
  // The material and the dictionary are let go before the material is reopened, because the rename
  // that follows has to reach the dictionary's entry through the database.
  brick.release();
  opened.release();
  auto material = openMaterial(id, QeDb::kForWrite);
  // "Global" is already a key of the dictionary, so this rename collides. The stored name changes
  // all the same, and from here the field says "Global" while name() still says "Brick". The next
  // rename, to a free key, brings the two together again.
  EXPECT_EQ(material->setName(QeString(u"Global")), eQeInvalidKey);
  EXPECT_EQ(material->materialImpl()->name, QeString(u"Global"));
  EXPECT_EQ(material->name(), QeString(u"Brick"));
  EXPECT_EQ(material->setName(QeString(u"Stone")), 0);
  EXPECT_EQ(material->name(), QeString(u"Stone"));
  // Outside any dictionary the stored name is the name.
  QeSmartPtr<QeDbMaterial> loose = QeDbMaterial::createObject();
  EXPECT_EQ(loose->setName(QeString(u"Loose")), 0);
  EXPECT_EQ(loose->name(), QeString(u"Loose"));
}

TEST(MaterialTextures, EqualityAndCopies)
{
  // Two textures made separately are equal when class and values agree. Wood and marble are
  // unequal even when neither has been given a value.
  EXPECT_TRUE(QeGiWoodTexture::createObject()->isEqualTo(QeGiWoodTexture::createObject().get()));
  EXPECT_FALSE(QeGiWoodTexture::createObject()->isEqualTo(QeGiMarbleTexture::createObject().get()));
  auto upper = QeGiImageFileTexture::createObject();
  auto lower = QeGiImageFileTexture::createObject();
  upper->setSourceFileName(QeString(u"A.png"));
  lower->setSourceFileName(QeString(u"a.png"));
  // File names are compared with case, so "A.png" and "a.png" are different textures.
  EXPECT_FALSE(upper->isEqualTo(lower.get()));

  auto none = QeGiGenericTexture::createObject();
  auto undefined = QeGiGenericTexture::createObject();
  // An empty variant still counts as a definition. The two checks below keep "no definition" and
  // "a definition with nothing in it" apart.
  undefined->setDefinition(QeGiStaticVariant());
  EXPECT_TRUE(none->isEqualTo(QeGiGenericTexture::createObject().get()));
  EXPECT_FALSE(none->isEqualTo(undefined.get()));

  // Assigning from a texture without a definition clears the target's.
  QeGiMaterialTexturePtr full = genericTexture();
  full->assignFrom(none.get());
  EXPECT_TRUE(full->isEqualTo(none.get()));
  // Textures can be assigned within their own class; assigning marble to wood raises
  // eQeNotApplicable instead of converting.
  EXPECT_EQ(raisedCode([&] { woodTexture()->assignFrom(marbleTexture().get()); }), eQeNotApplicable);

  // The copy a generic texture hands out is the caller's own.
  auto generic = QeGiGenericTexture::createObject();
  QeGiStaticVariant value;
  value.setInt(3);
  generic->setDefinition(value);
  // definition() hands out a copy, so the 4 set here is lost and the texture still says 3.
  // definitionObject() hands out the texture's own variant, so the 5 set through it is what the
  // next copy shows.
  generic->definition()->setInt(4);
  EXPECT_EQ(generic->definitionObject()->asInt(), 3);
  generic->definitionObject()->setInt(5);
  EXPECT_EQ(generic->definition()->asInt(), 5);
}

TEST(MaterialTextures, ToneOperatorRangesIncludeTheirBounds)
{
  QeGiToneOperatorParametersStatic tone;
  EXPECT_TRUE(tone.flag1());
  EXPECT_EQ(tone.color().rawColor(), 0xC2FFFFFFu);
  EXPECT_EQ(tone.mode(), 2u);
  const struct
  {
    bool (QeGiToneOperatorParameters::*set)(double);
    double (QeGiToneOperatorParameters::*get)() const;
    double value;
    bool stored;
  } cases[] = {
      {&QeGiToneOperatorParameters::setLevel1, &QeGiToneOperatorParameters::level1, 200.0, true},
      {&QeGiToneOperatorParameters::setLevel1, &QeGiToneOperatorParameters::level1, 200.5, false},
      {&QeGiToneOperatorParameters::setLevel2, &QeGiToneOperatorParameters::level2, -0.1, false},
      {&QeGiToneOperatorParameters::setLevel3, &QeGiToneOperatorParameters::level3, 0.01, true},
      {&QeGiToneOperatorParameters::setLevel3, &QeGiToneOperatorParameters::level3, 0.009, false},
  };
  for (const auto& c : cases)
  {
    // One object runs through all the cases, so a refused value must leave the last accepted one.
    // The first case stores 200.0 as level 1; the second tries 200.5, gets false and must still
    // read 200.0. In the same way level 3 keeps 0.01 when 0.009 is refused.
    const double before = (tone.*c.get)();
    EXPECT_EQ((tone.*c.set)(c.value), c.stored) << c.value;
    EXPECT_EQ((tone.*c.get)(), c.stored ? c.value : before);
  }
  // The mode follows the rule of the levels: 3 is refused with false and the starting value 2
  // stays.
  EXPECT_FALSE(tone.setMode(3));
  EXPECT_EQ(tone.mode(), 2u);
}

// ---------------------------------------------------------------------------
// Filing

TEST(MaterialFiling, AMemoryFilerCarriesEveryField)
{
  QeSmartPtr<QeDbMaterial> source = fullMaterial();
  for (bool dxf : {false, true})
  {
    SCOPED_TRACE(dxf ? "DXF" : "DWG");
    QeSmartPtr<QeDbMaterial> copy = QeDbMaterial::createObject();
    if (dxf)
    {
      TestDxfFiler filer;
      // The copy type makes the DXF writer put out the memory-only values as well. Without it the
      // advanced fields and the generic texture would be missing from the comparison below.
      filer.type = QeDbFilerType::kCopy;
      source->writeDxfFields(&filer);
      filer.pos = 0;
      ASSERT_EQ(copy->readDxfFields(&filer), 0);
    }
    else
    {
      QeStaticRxObject<TestDwgFiler> filer;
      source->writeDwgFields(&filer);
      filer.rewind();
      copy->readDwgFields(&filer);
    }
    // Both sets of maps are compared, so a memory filer has to carry the current copies too,
    // unlike a file filer, which leaves them to the restore.
    expectSameMaterial(source.get(), copy.get());
  }
}

TEST(MaterialFiling, FilesOfOlderVersionsCarryLess)
{
  // Version 25 drops the scalars of the newer versions, file filers the
  // memory-only values and every texture but the diffuse one.
  QeSmartPtr<QeDbMaterial> source = fullMaterial();
  for (int version : {QeDbVersion::kAC1018, QeDbVersion::kAC1021})
  {
    SCOPED_TRACE(version);
    QeSmartPtr<QeDbMaterial> copy = QeDbMaterial::createObject();
    throughDwgFile(source.get(), copy.get(), version);
    const M* x = source->materialImpl();
    const M* y = copy->materialImpl();
    // The older layout has no place for these scalars, so the reader keeps what a new material
    // starts with: 0.0 for the translucence and 127 for the channel flags, against 0.1 and 17 in
    // the source.
    EXPECT_EQ(y->translucence, version >= 26 ? x->translucence : 0.0);
    EXPECT_EQ(y->channelFlags, version >= 26 ? x->channelFlags : 127);
    EXPECT_FALSE(y->advancedDataSet);
    // The source has 90.0 here. The 100.0 is the starting value of a new material, because neither
    // layout holds the advanced values.
    EXPECT_EQ(y->colorBleedScale, 100.0);
    // A file holds one tiling for both directions.
    EXPECT_EQ(y->filing[M::kBump].mapper.vTiling, 2);
    // The wood diffuse and the marble specular texture both come back at both versions. They are
    // compared by value because the reader builds objects of its own.
    EXPECT_TRUE(y->filing[M::kDiffuse].texture->isEqualTo(x->filing[M::kDiffuse].texture.get()));
    EXPECT_TRUE(y->filing[M::kSpecular].texture->isEqualTo(x->filing[M::kSpecular].texture.get()));
    // A generic definition stays out of files.
    EXPECT_TRUE(y->filing[M::kReflection].texture.isNull());
    // The source number survives without the texture it refers to, so code that reads a filing map
    // with source 2 must be ready for a null texture.
    EXPECT_EQ(y->filing[M::kReflection].source, 2);
    // A file read leaves the current maps to the restore.
    EXPECT_TRUE(y->current[M::kOpacity] == QeGiMaterialMap());
  }
}

TEST(MaterialFiling, DxfGroupsInTheFormatsOwnWords)
{
  struct Case
  {
    const char* what;
    int type;
    std::vector<TestDxfFiler::Group> groups;
    std::function<void(const M*)> check;
  };
  // Builds a name group, then `count` groups 43 with the values 1, 2, 3 and so on, then the tail.
  // The value of a group thus tells its position, and a count other than 16 makes a broken matrix.
  auto transform = [](int count, std::vector<TestDxfFiler::Group> tail) {
    std::vector<TestDxfFiler::Group> g{{1, QeString(u"T")}};
    for (int i = 0; i < count; ++i)
      g.push_back({43, double(i + 1)});
    g.insert(g.end(), tail.begin(), tail.end());
    return g;
  };
  const Case cases[] = {
      {"eleven transform groups then another code give the identity; the other group counts",
       QeDbFilerType::kFile, transform(11, {{44, 0.25}}),
       [](const M* m) {
         // An incomplete matrix is dropped as a whole instead of being half filled. The group that
         // ended it, 44 with 0.25, must not be swallowed along with it, hence the check of the
         // gloss factor.
         EXPECT_TRUE(m->filing[0].mapper.transform == QeGeMatrix3d());
         EXPECT_EQ(m->glossFactor, 0.25);
       }},
      {"sixteen transform groups fill the matrix row by row", QeDbFilerType::kFile, transform(16, {}),
       [](const M* m) {
         // Row r and column c get group number r * 4 + c + 1. That makes (0, 1) the second group,
         // 2.0, and (3, 3) the sixteenth, 16.0; filling by columns would put 5.0 at (0, 1).
         EXPECT_EQ(m->filing[0].mapper.transform(0, 1), 2.0);
         EXPECT_EQ(m->filing[0].mapper.transform(3, 3), 16.0);
       }},
      {"a file's one tiling group sets both directions", QeDbFilerType::kFile,
       {{1, QeString(u"T")}, {74, std::int64_t(2)}},
       [](const M* m) {
         EXPECT_EQ(m->filing[0].mapper.uTiling, 2);
         EXPECT_EQ(m->filing[0].mapper.vTiling, 2);
       }},
      {"a memory filer's tiling pair sets u then v", QeDbFilerType::kCopy,
       {{1, QeString(u"T")}, {271, std::int64_t(1)}, {271, std::int64_t(3)}, {272, std::int64_t(4)}},
       [](const M* m) {
         // Both tilings use code 271, so only their order tells them apart: the first is u and the
         // second v. Code 272 is the auto transform that follows them.
         EXPECT_EQ(m->filing[M::kBump].mapper.uTiling, 1);
         EXPECT_EQ(m->filing[M::kBump].mapper.vTiling, 3);
         EXPECT_EQ(m->filing[M::kBump].mapper.autoTransform, 4);
       }},
      {"a colour of its own and the channel values", QeDbFilerType::kFile,
       {{1, QeString(u"T")}, {71, std::int64_t(1)}, {91, std::int64_t(std::int32_t(0xC2FF0000u))},
        {8, QeString(u"b.png")}, {282, std::int64_t(-1)}, {94, std::int64_t(17)}},
       [](const M* m) {
         // Group 71 gives the method and group 91 the raw colour, which travels as a signed 32-bit
         // number and is negative for 0xC2FF0000. No factor group is given, so the factor stays
         // 1.0.
         EXPECT_EQ(m->diffuse, rgbColor(1, 1.0, 0xC2FF0000));
         EXPECT_EQ(m->filing[M::kBump].sourceFileName, QeString(u"b.png"));
         EXPECT_EQ(m->mode, -1);
         EXPECT_EQ(m->channelFlags, 17);
       }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    TestDxfFiler filer;
    // The type must be set before the read, since it decides which tiling groups are expected: one
    // value for both directions in a file, a pair in memory.
    filer.type = c.type;
    filer.groups = {{100, QeString(u"AcDbMaterial")}};
    filer.groups.insert(filer.groups.end(), c.groups.begin(), c.groups.end());
    QeSmartPtr<QeDbMaterial> m = QeDbMaterial::createObject();
    ASSERT_EQ(m->readDxfFields(&filer), 0);
    c.check(m->materialImpl());
  }

  // Without the marker nothing is the material's.
  TestDxfFiler filer;
  filer.groups = {{1, QeString(u"T")}, {44, 0.25}};
  QeSmartPtr<QeDbMaterial> m = QeDbMaterial::createObject();
  ASSERT_EQ(m->readDxfFields(&filer), 0);
  EXPECT_EQ(m->materialImpl()->glossFactor, 0.5);
}

// A DXF writer that leaves defaults out must not leave out a value a
// reader would take for another: a material's channels start all on (127),
// so none switched on (0) is written and comes back.
TEST(MaterialFiling, ChannelFlagsComeBackFromAWriterThatLeavesDefaultsOut)
{
  for (const std::int32_t flags : {0, 17, 127})
  {
    SCOPED_TRACE(flags);
    QeSmartPtr<QeDbMaterial> source = QeDbMaterial::createObject();
    source->setChannelFlags(flags);
    TestDxfFiler out;
    out.type = QeDbFilerType::kFile;
    // Turns on the leaving out of defaults. The writer may then drop group 94 for 127 only,
    // because 127 is what a reader assumes when the group is absent.
    out.defaults = false;
    source->writeDxfFields(&out);
    const std::vector<int> codes = out.codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 94), flags == 127 ? 0 : 1);
    TestDxfFiler in;
    in.type = QeDbFilerType::kFile;
    // The groups move to a second filer, whose read position is still at the start, so the
    // writer's settings have no influence on the read.
    in.groups = out.groups;
    QeSmartPtr<QeDbMaterial> read = QeDbMaterial::createObject();
    ASSERT_EQ(read->readDxfFields(&in), 0);
    EXPECT_EQ(read->materialImpl()->channelFlags, flags);
  }
}

TEST(MaterialFiling, AMarbleDiffuseTextureInADxfFile)
{
  QeSmartPtr<QeDbMaterial> source = QeDbMaterial::createObject();
  source->setDiffuse(QeGiMaterialColor(), mapOf(2, u"", marbleTexture()));
  TestDxfFiler filer;
  filer.version = QeDbVersion::kAC1021;
  filer.defaults = true;
  source->writeDxfFields(&filer);
  const std::vector<int> codes = filer.codes();
  // The codes must stand next to each other in this order. 466 occurs twice, once among the second
  // colour's groups and again just before 467, so the code alone does not say which value it
  // carries; a reader has to go by position.
  const std::vector<int> marble = {277, 280, 465, 97, 281, 466, 98, 466, 467};
  auto at = std::search(codes.begin(), codes.end(), marble.begin(), marble.end());
  EXPECT_NE(at, codes.end());
  filer.pos = 0;
  QeSmartPtr<QeDbMaterial> copy = QeDbMaterial::createObject();
  // Skip the common object groups the writer put first.
  while (filer.pos < filer.groups.size() && filer.groups[filer.pos].code != 100)
    ++filer.pos;
  ASSERT_EQ(copy->readDxfFields(&filer), 0);
  EXPECT_TRUE(copy->materialImpl()->filing[M::kDiffuse].texture->isEqualTo(marbleTexture().get()));

  // Colour groups of a texture the map does not hold fail the read.
  TestDxfFiler bad;
  // Groups 278, 460 and 95 describe the first colour of a wood texture, but no 277 has come before
  // them to create one. The reader raises here instead of skipping them.
  bad.groups = {{100, QeString(u"AcDbMaterial")}, {278, std::int64_t(1)}, {460, 0.5}, {95, std::int64_t(0)}};
  QeSmartPtr<QeDbMaterial> none = QeDbMaterial::createObject();
  EXPECT_EQ(raisedCode([&] { none->readDxfFields(&bad); }), eQeNullObjectPointer);
}

// ---------------------------------------------------------------------------
// Round-trip records

class MaterialRecords : public ::testing::Test
{
protected:
  void SetUp() override
  {
    db = QeDbDatabasePtr(testServices().newDrawingDatabase(true), kQeAdoptRef);
    // The dictionary and the material are both closed when SetUp ends. The tests keep just the id
    // and reopen the material for each step, so every step sees what the database holds.
    QeDbObjectPtr opened = db->materialDictionaryId(false).openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbMaterial> material = QeDbMaterial::createObject();
    id = static_cast<QeDbDictionary*>(opened.get())->putByName(QeString(u"Old"), material.get());
  }

  // Puts the items into the material's extension dictionary as an xrecord under `key`, in the
  // order given, the way an older file would bring them. The material needs no extension
  // dictionary beforehand. The order matters, because the restore reads several of the values by
  // position.
  void record(const char16_t* key, std::initializer_list<QeResBufPtr> items)
  {
    auto material = openMaterial(id, QeDb::kForWrite);
    QeSmartPtr<QeDbXrecord> xrecord = material->openExtensionXrecord(QeString(key));
    QeResBufPtr head, tail;
    for (const QeResBufPtr& item : items)
    {
      // The first item becomes the head, and each later one is linked behind the one before it.
      // The buffers are the caller's own and get changed by the linking, so one buffer cannot be
      // used twice in a list.
      if (tail)
        tail->setNext(item.get());
      else
        head = item;
      tail = item;
    }
    xrecord->setFromRbChain(head.get());
  }

  void restore(int version) { openMaterial(id, QeDb::kForWrite)->restoreAfterLoad(0, version); }

  QeDbDatabasePtr db;
  QeDbObjectId id;
};

using R = QeResBuf;

QeResBufPtr byte(int code, std::int8_t value)
{
  QeResBufPtr rb = R::newWithRestype(code);
  rb->setInt8(value);
  return rb;
}

TEST_F(MaterialRecords, AnOlderFilesRecordsAreTakenBackAndGo)
{
  record(u"ACAD_XREC_ROUNDTRIP",
         {R::newString(102, QeString(u"MATERIAL")), R::newDouble(148, 0.5), R::newDouble(149, 0.25),
          R::newDouble(149, 0.125), R::newInt32(93, 1), R::newInt32(94, 17), byte(282, 0),
          R::newInt16(72, 2), R::newInt16(277, 0), R::newInt16(278, 1), R::newDouble(140, 0.5),
          R::newInt32(95, std::int32_t(0xC2010203u)), R::newDouble(142, 7.0), R::newInt16(77, 1),
          R::newInt16(171, 1), R::newInt16(175, 1), R::newInt16(179, 1), R::newInt16(273, 0)});
  // The same code can mean different things in different records. Here 273 is the final gather
  // value, while at the end of the main record 273 is one of the map sources, so a value has to be
  // read with its record in mind.
  record(u"ADVMATERIAL", {R::newDouble(460, 50.0), R::newBool(290, false), R::newInt16(273, 1)});
  record(u"BUMPTILE", {R::newInt16(270, 1), R::newInt16(271, 2)});
  record(u"SPECULAR", {R::newString(300, QeString(u"Container")), R::newInt16(77, 2), R::newInt16(277, 1),
                       byte(280, 1), R::newDouble(145, 0.5), R::newInt32(97, std::int32_t(0xC2AABBCCu)),
                       R::newDouble(147, 4.0)});
  restore(QeDbVersion::kAC1015);

  auto material = openMaterial(id);
  const M* m = material->materialImpl();
  EXPECT_EQ(m->translucence, 0.5);
  // Code 149 comes twice in the main record: the first, 0.25, is the self-illumination and the
  // second, 0.125, the reflectivity.
  EXPECT_EQ(m->reflectivity, 0.125);
  EXPECT_EQ(m->channelFlags, 17);
  // The diffuse source 2 (group 72) is followed by the texture's own groups, where 277 gives the
  // kind: 0 is wood here and 1 is marble in the SPECULAR record. This chain leaves out the second
  // colour and two parameters, and the read still goes on to the groups behind it.
  auto* wood = dynamic_cast<QeGiWoodTexture*>(m->current[M::kDiffuse].texture.get());
  ASSERT_TRUE(wood);
  EXPECT_EQ(wood->color1(), rgbColor(1, 0.5, 0xC2010203));
  EXPECT_EQ(wood->parameter1(), 7.0);
  EXPECT_TRUE(m->advancedDataSet);
  EXPECT_EQ(m->colorBleedScale, 50.0);
  EXPECT_FALSE(m->twoSided);
  EXPECT_EQ(m->finalGather, 1);
  // In a tile record 270 is the u and 271 the v tiling, which undoes the loss from a file that
  // holds just one value for both.
  EXPECT_EQ(m->current[M::kBump].mapper.vTiling, 2);
  // The channel record gives the current map its texture; the filing copy keeps its own.
  EXPECT_EQ(m->current[M::kSpecular].source, 2);
  auto* marble = dynamic_cast<QeGiMarbleTexture*>(m->current[M::kSpecular].texture.get());
  ASSERT_TRUE(marble);
  EXPECT_EQ(marble->color1(), rgbColor(1, 0.5, 0xC2AABBCC));
  EXPECT_EQ(marble->parameter1(), 4.0);
  EXPECT_EQ(m->filing[M::kSpecular].source, 1);
  // Records that were read to their end are removed, so the next save starts without leftovers.
  EXPECT_TRUE(extensionKeys(material.get()).empty());
}

// A channel's generic texture record reads as its table: nested tables in
// their places, a name given twice keeps its first place with the last value.
TEST_F(MaterialRecords, AGenericTextureRecordReadsItsTable)
{
  // Each 300 names an entry and the group after it holds the value: 301 a string, 291 a boolean,
  // 271 an integer. A name followed directly by another 300 opens a nested table, as "inner" does,
  // and 292 closes the innermost open one. So "deeper" belongs to "inner", and the second "file"
  // belongs to the outer table again.
  record(u"REFLECTION",
         {R::newString(300, QeString(u"Container")), R::newString(300, QeString(u"file")),
          R::newString(301, QeString(u"a.png")), R::newString(300, QeString(u"inner")),
          R::newString(300, QeString(u"flag")), R::newBool(291, true), R::newString(300, QeString(u"deeper")),
          R::newInt16(271, 3), R::newBool(292, false), R::newString(300, QeString(u"file")),
          R::newString(301, QeString(u"b.png")), R::newString(300, QeString(u"count")), R::newInt16(271, 12),
          R::newBool(292, false)});
  restore(QeDbVersion::kAC1015);
  auto material = openMaterial(id);
  const M* m = material->materialImpl();
  auto* generic = dynamic_cast<QeGiGenericTexture*>(m->current[M::kReflection].texture.get());
  ASSERT_TRUE(generic);
  QeGiVariantPtr table = generic->definition();
  ASSERT_EQ(table->type(), QeGiVariant::kTable);
  // Four names are given at the outer level, but "file" comes twice, so there are three entries.
  // It stays at index 0 and holds the later "b.png".
  ASSERT_EQ(table->getElemCount(), 3);
  QeString name;
  EXPECT_EQ(table->getElemAt(0, name)->asString(), QeString(u"b.png"));
  EXPECT_EQ(name, QeString(u"file"));
  const QeGiVariant* inner = table->getElemAt(1, name);
  EXPECT_EQ(name, QeString(u"inner"));
  ASSERT_EQ(inner->type(), QeGiVariant::kTable);
  ASSERT_EQ(inner->getElemCount(), 2);
  EXPECT_TRUE(inner->getElem(QeString(u"flag"))->asBoolean());
  EXPECT_EQ(inner->getElem(QeString(u"deeper"))->asInt(), 3);
  EXPECT_EQ(table->getElemAt(2, name)->asInt(), 12);
  EXPECT_EQ(name, QeString(u"count"));
  EXPECT_TRUE(extensionKeys(material.get()).empty());
}

TEST_F(MaterialRecords, ASequenceThatBreaksOffStillSetsWhatItReadAndTheMaps)
{
  record(u"ACAD_XREC_ROUNDTRIP", {R::newString(102, QeString(u"MATERIAL")), R::newDouble(148, 0.5),
                                  R::newDouble(149, 0.25), R::newInt32(93, 1)});
  record(u"ADVMATERIAL", {R::newDouble(460, 50.0)});
  record(u"DIFFUSETILE", {R::newInt16(270, 3), R::newInt16(271, 1)});
  restore(QeDbVersion::kAC1018);
  auto material = openMaterial(id);
  const M* m = material->materialImpl();
  // The record ends after group 93, before the channel flags and the map sources. The values read
  // up to there count, and the two other records are still applied after the break.
  EXPECT_EQ(m->translucence, 0.5);
  EXPECT_EQ(m->selfIllumination, 0.25);
  EXPECT_EQ(m->colorBleedScale, 50.0);
  EXPECT_EQ(m->current[M::kDiffuse].mapper.uTiling, 3);
  // The record that broke off stays, and the two that were read completely are gone.
  EXPECT_EQ(extensionKeys(material.get()), std::vector<std::string>{"ACAD_XREC_ROUNDTRIP"});
}

TEST_F(MaterialRecords, ANewerFileLeavesTheOlderRecordAlone)
{
  record(u"ACAD_XREC_ROUNDTRIP", {R::newString(102, QeString(u"MATERIAL")), R::newDouble(148, 0.5)});
  // The layout of this version holds the scalars itself, so the old record is not consulted. The
  // translucence keeps its starting 0.0 although the record says 0.5, and the record is left in
  // place, not removed.
  restore(QeDbVersion::kAC1021);
  auto material = openMaterial(id);
  EXPECT_EQ(material->materialImpl()->translucence, 0.0);
  EXPECT_EQ(extensionKeys(material.get()), std::vector<std::string>{"ACAD_XREC_ROUNDTRIP"});
}

// ---------------------------------------------------------------------------
// Saving for older versions

// The codes of a record in the material's extension dictionary; empty when
// it has none.
std::vector<int> recordCodes(const QeDbObjectId& materialId, const char16_t* key)
{
  auto material = openMaterial(materialId);
  std::vector<int> codes;
  const QeDbObjectId dictionaryId = material->extensionDictionaryId();
  QeDbObjectPtr opened;
  if (dictionaryId.isErasedOrNull() || dictionaryId.openObject(opened, QeDb::kForRead) != 0)
    return codes;
  const QeDbObjectId recordId = static_cast<QeDbDictionary*>(opened.get())->getIdAt(QeString(key));
  QeDbObjectPtr record;
  if (recordId.isNull() || recordId.openObject(record, QeDb::kForRead) != 0)
    return codes;
  // The cast is unchecked, so the key must name an xrecord. An empty result can mean no
  // dictionary, no entry or an empty chain; the tests use it as "no record".
  const QeResBufPtr chain = static_cast<QeDbXrecord*>(record.get())->rbChain();
  for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr())
    codes.push_back(rb->restype());
  return codes;
}

class MaterialSave : public MaterialRecords
{
protected:
  // The fixture's material given `fill`, then prepared for the version.
  void saveFor(int version, const std::function<void(QeDbMaterial*)>& fill)
  {
    // Nothing is written to a file here; the save's preparation runs on the live material, and its
    // effect stays. Later calls in a test therefore start from the textures, flags and records the
    // earlier ones left.
    auto material = openMaterial(id, QeDb::kForWrite);
    fill(material.get());
    material->materialImpl()->saveRoundTripData(material.get(), 0, version);
  }
  const M* impl()
  {
    // The member keeps the material open after this function returns, which the returned pointer
    // needs; a local smart pointer would let it go too early.
    opened = openMaterial(id);
    return opened->materialImpl();
  }
  QeSmartPtr<QeDbMaterial> opened;
};

TEST_F(MaterialSave, EachVersionGetsTheRecordsItNeeds)
{
  // The name 300 and the source 77 come first, then 277 for the kind, three groups for each of the
  // two colours, and the two parameters. The wood chain below has the same shape without name and
  // source, and with three parameters.
  const std::vector<int> marbleRecord = {300, 77, 277, 280, 145, 97, 281, 146, 98, 147, 148};
  const std::vector<int> woodChain = {277, 278, 140, 95, 279, 141, 96, 142, 143, 144};

  // 2007: a marble specular texture moves into its record, a wood diffuse
  // one stays in the layout.
  saveFor(QeDbVersion::kAC1021, [](QeDbMaterial* m) {
    m->setSpecular(QeGiMaterialColor(), mapOf(2, u"", marbleTexture()), 0.5);
    m->setDiffuse(QeGiMaterialColor(), mapOf(2, u"", woodTexture()));
  });
  EXPECT_EQ(recordCodes(id, u"SPECULAR"), marbleRecord);
  EXPECT_TRUE(recordCodes(id, u"DIFFUSE").empty());
  EXPECT_TRUE(recordCodes(id, u"ACAD_XREC_ROUNDTRIP").empty());
  // With its texture moved into the record, the filing map is set back to an image-file map
  // without a texture. The current map keeps source 2, so the open drawing still shows the marble
  // after the save.
  EXPECT_EQ(impl()->filing[M::kSpecular].source, 1);
  EXPECT_TRUE(impl()->filing[M::kSpecular].texture.isNull());
  EXPECT_EQ(impl()->current[M::kSpecular].source, 2);
  EXPECT_TRUE(impl()->filing[M::kDiffuse].texture->isEqualTo(woodTexture().get()));
  // Tilings that differ keep their record, equal ones lose an old one.
  EXPECT_TRUE(recordCodes(id, u"BUMPTILE").empty());
  saveFor(QeDbVersion::kAC1021, [](QeDbMaterial* m) { m->setBump(mapOf(1, u"b.png")); });
  EXPECT_EQ(recordCodes(id, u"BUMPTILE"), (std::vector<int>{270, 271}));
  saveFor(QeDbVersion::kAC1021, [](QeDbMaterial* m) {
    QeGiMaterialMap even = mapOf(1, u"b.png");
    even.mapper.vTiling = even.mapper.uTiling;
    m->setBump(even);
  });
  EXPECT_TRUE(recordCodes(id, u"BUMPTILE").empty());
  EXPECT_TRUE(recordCodes(id, u"ADVMATERIAL").empty());

  // 2004 with the round-trip setting on: the scalars and the sources, the
  // wood chain after the diffuse source; the filing copy says image file.
  saveFor(QeDbVersion::kAC1018, [](QeDbMaterial* m) { m->setTwoSided(false); });
  const std::vector<int> roundTrip = recordCodes(id, u"ACAD_XREC_ROUNDTRIP");
  // The wood texture set for the first save is still the current diffuse map. Its chain therefore
  // stands right behind 72, the diffuse source, and ahead of the sources of the other five
  // channels.
  std::vector<int> expected = {102, 148, 149, 149, 93, 94, 282, 72};
  expected.insert(expected.end(), woodChain.begin(), woodChain.end());
  expected.insert(expected.end(), {77, 171, 175, 179, 273});
  EXPECT_EQ(roundTrip, expected);
  EXPECT_EQ(recordCodes(id, u"ADVMATERIAL"),
            (std::vector<int>{460, 461, 462, 463, 290, 270, 464, 293, 272, 273}));
  EXPECT_EQ(impl()->filing[M::kDiffuse].source, 1);
  EXPECT_EQ(impl()->current[M::kDiffuse].source, 2);

  // Release 12 keeps no record and no procedural texture.
  QeDbDatabasePtr fresh(testServices().newDrawingDatabase(true), kQeAdoptRef);
  QeDbObjectPtr dictionary = fresh->materialDictionaryId(false).openObjectOrThrow(QeDb::kForWrite);
  QeSmartPtr<QeDbMaterial> old = fullMaterial();
  static_cast<QeDbDictionary*>(dictionary.get())->putByName(QeString(u"R12"), old.get());
  old->materialImpl()->saveRoundTripData(old.get(), 0, QeDbVersion::kAC1009);
  EXPECT_TRUE(old->extensionDictionaryId().isErasedOrNull());
  for (int c = 0; c < M::kChannelCount; ++c)
  {
    SCOPED_TRACE(c);
    EXPECT_TRUE(old->materialImpl()->filing[c].texture.isNull());
    EXPECT_NE(old->materialImpl()->filing[c].source, 2);
  }
}

TEST_F(MaterialSave, WithoutTheRoundTripSettingAnOlderSaveLosesTheScalars)
{
  {
    HostVariablesScope hostVars(openMaterial(id)->database());
    hostVars.setSaveRoundTrip(false);
    // 0.5 differs from the starting 0.0, so there is something to keep, and still no record is
    // written. The layout of this version has no place for the value either, so it does not
    // survive the save.
    saveFor(QeDbVersion::kAC1018, [](QeDbMaterial* m) { m->setTranslucence(0.5); });
  }
  EXPECT_TRUE(recordCodes(id, u"ACAD_XREC_ROUNDTRIP").empty());
}

// A material prepared for an older version, filed into that version's DWG
// layout and read back by a new material of the drawing with the records,
// is the material it was.
TEST_F(MaterialSave, OlderFilesKeepEveryFieldThroughTheirRecords)
{
  // (Saves for 2000 and older also turn records with newer codes into
  // proxies of their own.)
  for (int version : {QeDbVersion::kAC1018, QeDbVersion::kAC1021, QeDbVersion::kAC1027})
  {
    SCOPED_TRACE(version);
    QeDbObjectPtr opened = db->materialDictionaryId(false).openObjectOrThrow(QeDb::kForWrite);
    auto* dictionary = static_cast<QeDbDictionary*>(opened.get());
    QeSmartPtr<QeDbMaterial> source = fullMaterial();
    const std::string name = "Full" + std::to_string(version);
    dictionary->putByName(QeString::fromUtf8(name), source.get());
    // A second full material serves as the yardstick because the next call changes the filing maps
    // of `source` and gives it records.
    QeSmartPtr<QeDbMaterial> reference = fullMaterial();
    source->materialImpl()->saveRoundTripData(source.get(), 0, version);

    QeSmartPtr<QeDbMaterial> back = QeDbMaterial::createObject();
    // The new material has no records of its own. The restore below can bring the dropped values
    // back only if the filing has led it to the records made for `source`.
    dictionary->putByName(QeString::fromUtf8(name + "back"), back.get());
    throughDwgFile(source.get(), back.get(), version);
    back->restoreAfterLoad(0, version);

    // The expected name is the key `source` was put under, not the "Brick" from fullMaterial() and
    // not the key of `back`, since the filed name is the stored one. The reference is in no
    // dictionary, so its field is set directly.
    reference->materialImpl()->name = QeString::fromUtf8(name);
    expectSameMaterial(back.get(), reference.get(), true);
    std::vector<std::string> left = extensionKeys(back.get());
    // Calling front() on an empty list would be undefined, but gtest evaluates the streamed
    // message only when the check fails, and then the list has at least one key.
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

// ---------------------------------------------------------------------------
// Traits

// What a drawing side keeps of an entity's traits and of its material.
class MaterialReceiver : public QeGiMaterialTraitsTaker
{
public:
  std::uint32_t setupFlags() const override { return kMaterials; }
  // Keeps the id an entity hands over. The material's own values come by a separate setTraits call
  // on the material and are read through data().
  void setMaterial(const QeOpaqueId& id) override { material = id; }
  QeOpaqueId material;
};

TEST(MaterialTraits, AnEntitysMaterialReachesTheDrawingSide)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  QeDbObjectPtr opened = db->materialDictionaryId(false).openObjectOrThrow(QeDb::kForWrite);
  QeSmartPtr<QeDbMaterial> brick = fullMaterial();
  // fullMaterial() does not set a normal map, so it is added here; on the drawing side it arrives
  // as the extra map with its method and strength.
  brick->setNormalMap(mapOf(1, u"normal.png"), 2, 0.5);
  const QeDbObjectId brickId = static_cast<QeDbDictionary*>(opened.get())->putByName(QeString(u"Brick"), brick.get());
  brick.release();
  opened.release();

  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(space.get()), line.get());
  line->setMaterial(brickId);

  MaterialReceiver receiver;
  // This first pass gives the receiver just the id of the line's material. The values follow when
  // that id is opened and the material's own setTraits runs on the same receiver, so the id is
  // asserted before it is used.
  line->setTraits(&receiver);
  ASSERT_EQ(receiver.material.stub(), brickId.stub());
  auto material = openMaterial(QeDbObjectId(receiver.material.stub()));
  const auto* drawable = dynamic_cast<const QeGiDrawable*>(material.get());
  ASSERT_NE(drawable, nullptr);
  // The answer is a set of flags. 0 means an ordinary material; the loop at the end of the test
  // shows the values ByLayer and ByBlock give.
  EXPECT_EQ(drawable->setTraits(&receiver), 0u);

  const M* m = material->materialImpl();
  const QeGiMaterialTraitsData& got = receiver.data();
  EXPECT_EQ(got.ambient, m->ambient);
  EXPECT_EQ(got.diffuse, m->diffuse);
  for (auto [map, channel] : {std::pair{&got.diffuseMap, M::kDiffuse}, {&got.specularMap, M::kSpecular},
                              {&got.reflectionMap, M::kReflection}, {&got.opacityMap, M::kOpacity},
                              {&got.bumpMap, M::kBump}, {&got.refractionMap, M::kRefraction}})
    EXPECT_TRUE(*map == m->current[channel]) << channel;
  EXPECT_EQ(got.gloss, 0.9);
  EXPECT_EQ(got.opacity, 0.5);
  EXPECT_EQ(got.refractionIndex, 1.33);
  EXPECT_EQ(got.translucence, 0.1);
  EXPECT_EQ(got.reflectivity, 0.3);
  EXPECT_EQ(got.channelFlags, 17);
  EXPECT_EQ(got.transmittanceScale, 60.0);
  EXPECT_FALSE(got.twoSided);
  EXPECT_EQ(got.luminance, 12.0);
  EXPECT_EQ(got.extraMap.sourceFileName, QeString(u"normal.png"));
  EXPECT_EQ(got.extraMapMethod, 2);
  EXPECT_EQ(got.extraMapStrength, 0.5);
  EXPECT_EQ(got.finalGather, 2);

  // The default materials say which they are, whatever receives them.
  QeGiDrawableTraits plain;
  const struct
  {
    QeDbObjectId id;
    std::uint32_t flags;
  } defaults[] = {{db->byLayerMaterialId(), 0x10000u}, {db->byBlockMaterialId(), 0x8000u}, {db->globalMaterialId(), 0u}};
  for (const auto& d : defaults)
  {
    auto standard = openMaterial(d.id);
    // The plain traits take no material data, and the flags must come out the same as for a
    // receiver that does.
    EXPECT_EQ(standard->setTraits(&plain), d.flags);
    // A new receiver for each material keeps values of the brick or of the previous default from
    // passing as this one's.
    MaterialReceiver fresh;
    EXPECT_EQ(standard->setTraits(&fresh), d.flags);
    EXPECT_EQ(fresh.data().ambient.color.rawColor(), 0xC2808080u);
  }
}

// ---------------------------------------------------------------------------
// Shared helpers

TEST(SharedHelpers, TypedBuffersAndCurveCasts)
{
  // Each integer width takes only the codes of its width.
  EXPECT_EQ(QeResBuf::newInt8(282, -3)->getInt8(), -3);
  EXPECT_EQ(raisedCode([] { QeResBuf::newInt8(1, 1); }), eQeInvalidResBuf);
  EXPECT_EQ(raisedCode([] { QeResBuf::newInt16(1, 1); }), eQeInvalidResBuf);
  // 70 is a 16-bit code, so a 32-bit buffer refuses it. The two refusals above use code 1, which
  // is a string code.
  EXPECT_EQ(raisedCode([] { QeResBuf::newInt32(70, 1); }), eQeInvalidResBuf);

  // The checked cast raises for another class; the plain one answers null.
  QeSmartPtr<QeDbArc> arc = QeDbArc::createObject();
  EXPECT_TRUE(QeDbLinePtr::cast(arc.get()).isNull());
  EXPECT_EQ(QeDbArcPtr::cast(arc.get()).get(), arc.get());
  // A null input gives a null result and does not raise, so callers can cast first and test once.
  EXPECT_TRUE(QeDbCirclePtr::cast(QeDbObjectPtr()).isNull());
  // The static_cast passes the arc as a plain object pointer, so the mismatch is found at run time
  // by the constructor, which raises where cast() would answer null.
  EXPECT_EQ(raisedCode([&] { QeDbCirclePtr circle(static_cast<QeDbObject*>(arc.get())); }), eQeNotThatKindOfClass);
}

TEST(SharedHelpers, TraitsWithoutADrawingSideAnswerBlackAsSecondaryColour)
{
  QeGiDrawableTraits plain;
  EXPECT_EQ(plain.secondaryColor().rawColor(), 0xC2000000u);
  // The main colour of traits that keep none stays by layer, though a
  // colour made without a value is black.
  EXPECT_EQ(plain.trueColor().rawColor(), 0xC0000000u);
  // 256 is the colour index that means "by layer" in the DWG and DXF formats, so it agrees with
  // the true colour above.
  EXPECT_EQ(plain.colorIndex(), 256);
  EXPECT_EQ(QeEntityColor().rawColor(), 0xC2000000u);
}

// ---------------------------------------------------------------------------
// Drawings

TEST(MaterialFiles, OlderDrawingsGainTheDefaults)
{
  NEED_CORPUS();
  for (const char* name : {"sample_R12_ascii.dxf", "sample_AC1009_ascii.dxf", "sample_R14.dwg"})
  {
    SCOPED_TRACE(name);
    QeDbDatabasePtr db = load(corpusFile(name));
    ASSERT_TRUE(db);
    auto materials = materialsByName(db.get());
    // The names are looked up with count, since operator[] would add the missing one and make the
    // check meaningless. These drawings may hold other materials too, so no total is expected.
    for (const char* standard : {"ByLayer", "ByBlock", "Global"})
      EXPECT_TRUE(materials.count(standard)) << standard;
  }
}

TEST(MaterialFiles, RestoredMaterialsEqualTheNewestSaveAndLeaveNoRecord)
{
  NEED_CORPUS();
  // Each kind against the newest save of its own kind.
  const struct
  {
    const char* newest;
    std::vector<const char*> older;
  } kinds[] = {
      {"sample_AC1027.dwg", {"sample_AC1015.dwg", "sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg"}},
      {"sample_AC1027_ascii.dxf", {"sample_AC1015_ascii.dxf", "sample_AC1024_ascii.dxf"}},
      {"sample_AC1027_binary.dxf", {"sample_AC1018_binary.dxf"}},
  };
  for (const auto& kind : kinds)
  {
    // The newest save stays loaded through the inner loop, because the ids in `reference` open
    // objects of this database.
    QeDbDatabasePtr newest = load(corpusFile(kind.newest));
    ASSERT_TRUE(newest);
    auto reference = materialsByName(newest.get());
    // Makes sure the yardstick itself was read in full; otherwise two equally short lists would
    // match.
    EXPECT_EQ(reference.size(), 11u);
    for (const char* name : kind.older)
    {
      SCOPED_TRACE(name);
      QeDbDatabasePtr db = load(corpusFile(name));
      ASSERT_TRUE(db);
      auto materials = materialsByName(db.get());
      // The same number of materials, together with each name being found in the reference, means
      // that the two sets of names are equal.
      ASSERT_EQ(materials.size(), reference.size());
      for (const auto& [materialName, id] : materials)
      {
        SCOPED_TRACE(materialName);
        // Asserted first, because indexing the reference with an unknown name would add a null id
        // that the open would then be given. A failure ends the whole test, not just this
        // material.
        ASSERT_TRUE(reference.count(materialName));
        auto old = openMaterial(id);
        auto now = openMaterial(reference[materialName]);
        // Filing maps are compared here too, so a restored material has to match the newest save
        // in both copies and not just in what the drawing shows.
        expectSameMaterial(old.get(), now.get());
        // Other extension keys are allowed, since a drawing may carry data of its own there. The
        // search for "TILE" covers the tile records of every channel, such as BUMPTILE and
        // DIFFUSETILE.
        for (const std::string& key : extensionKeys(old.get()))
          EXPECT_TRUE(key != "ACAD_XREC_ROUNDTRIP" && key != "ADVMATERIAL" && key.find("TILE") == std::string::npos)
              << key;
      }
    }
  }
}

}  // namespace
