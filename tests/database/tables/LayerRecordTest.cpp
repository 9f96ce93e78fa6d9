/*
 * Checks layer table records from several sides: defaults and naming rules, DWG and DXF filing,
 * the data set aside for older versions, per-viewport overrides, plot style names, cloning and
 * audit. A typical test adds a named layer, takes the layer object from it with layer(), changes
 * it and looks at what the getters or a filer give back. The DWG tests write to a memory filer,
 * rewind it and read into a record, so writer and reader are checked against each other. Drawing
 * settings such as CLAYER and VISRETAIN are set straight in the header, and the layer code under
 * test reacts to them.
 */
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbXrecord.h"
#include "database/tables/QeDbXrecordIteratorEx.h"
#include "tests/database/tables/RecordsTestSupport.h"

namespace {

// Adds nothing to the base fixture; its own name gives these tests a suite of their own.
class RecordsLayerTest : public RecordsTest {};

TEST_F(RecordsLayerTest, NewLayerDefaults) {
  QeSmartPtr<QeDbLayerTableRecord> record = addLayer(u"Walls");
  QeDbLayerRecord* l = layer(record);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->colorIndex(), 7);
  EXPECT_EQ(l->lineWeight(), -3);
  EXPECT_TRUE(l->isPlottable());
  EXPECT_FALSE(l->isOff());
  EXPECT_TRUE(l->isInUse());
  EXPECT_FALSE(l->isFrozen());
  EXPECT_EQ(l->transparency(), 0x020000FFu);
  // A null linetype reads as Continuous once in a database.
  EXPECT_EQ(l->linetypeId(), continuous);
}

TEST_F(RecordsLayerTest, DefpointsIsNeverPlottable) {
  // The suffix grows with each pass, giving DefpointsX, DEFPOINTSXX and defpointsXXX, so no two of
  // the renamed layers differ by letter case alone.
  QeString suffix(u"X");
  for (const char16_t* name : {u"Defpoints", u"DEFPOINTS", u"defpoints"}) {
    QeDbLayerRecord* l = layer(addLayer(name));
    // The rename further down turns isPlottable true without another call to the setter, so the
    // name masks the flag and does not clear it. Bit 0x40000 of the traits follows the masked
    // answer, not the stored flag.
    l->setPlottable(true);
    EXPECT_FALSE(l->isPlottable()) << QeString(name).toUtf8();
    EXPECT_EQ(l->traitsFlags() & 0x40000u, 0u);
    l->setName(QeString(name) + suffix);
    suffix += u"X";
    EXPECT_TRUE(l->isPlottable());
    EXPECT_NE(l->traitsFlags() & 0x40000u, 0u);
  }
}

TEST_F(RecordsLayerTest, ColorIndexSignForOffLayers) {
  QeDbLayerRecord* l = layer(addLayer(u"A"));
  QeCmColor five;
  five.setColorIndex(5);
  l->setColor(five);
  // With true the sign carries the off state: index 5 becomes -5 once the layer is off. With false
  // the index stays 5 even then.
  EXPECT_EQ(l->colorIndex(true), 5);
  l->setOff(true);
  EXPECT_EQ(l->colorIndex(true), -5);
  EXPECT_EQ(l->colorIndex(false), 5);
}

TEST_F(RecordsLayerTest, EraseAndRenameRules) {
  db->setUndoMark();  // erased records stay in the database
  QeSmartPtr<QeDbLayerTableRecord> zero = addLayer(u"0");
  QeSmartPtr<QeDbLayerTableRecord> current = addLayer(u"Current");
  QeSmartPtr<QeDbLayerTableRecord> other = addLayer(u"Other");
  // CLAYER has to name the layer before the erase is tried, since being current is what protects
  // it. Layer "0" is refused with the same code, 116, while Other, which is neither, is erased
  // with 0.
  header().m_CLAYER = current->objectId();
  EXPECT_EQ(zero->setErased(true), 116);
  EXPECT_FALSE(zero->isErased());
  EXPECT_EQ(current->setErased(true), 116);
  EXPECT_EQ(other->setErased(true), 0);
  EXPECT_TRUE(other->isErased());

  // Layer zero keeps its name; another layer may not take "0".
  EXPECT_EQ(tablesErrorCode([&] { zero->setName(QeString(u"0")); }), 0);
  // Setting the name it already has passes with 0; a different name gives 5 and leaves the old one
  // in place. The 104 below is another case, a name that is already taken.
  EXPECT_EQ(tablesErrorCode([&] { zero->setName(QeString(u"Zero")); }), 5);
  EXPECT_EQ(zero->getName(), u"0");
  EXPECT_EQ(tablesErrorCode([&] { current->setName(QeString(u"0")); }), 104);
}

TEST_F(RecordsLayerTest, TransparencyFromExtendedData) {
  // Extended data hangs under a registered application name, so the name is registered before data
  // is set under it.
  db->addRegAppName(QeString(u"AcCmTransparency"));
  QeDbLayerRecord* l = layer(addLayer(u"T"));
  struct Case {
    std::int32_t stored;
    std::uint32_t expected;
  };
  // The first stored value gives the same transparency as a new layer has, 0x020000FF; the second
  // comes back unchanged.
  for (const Case& c : {Case{0x01000000, 0x020000FFu}, Case{0x0200007F, 0x0200007Fu}}) {
    l->setExtendedData(recordsChain({rbString(1001, u"AcCmTransparency"), rbInt32(1071, c.stored)}).get());
    EXPECT_EQ(l->transparency(), c.expected);
  }
}

TEST_F(RecordsLayerTest, DescriptionAppendsTheMissingGroups) {
  db->addRegAppName(QeString(u"AcAecLayerStandard"));
  QeDbLayerRecord* l = layer(addLayer(u"D"));
  // The chain starts with the application name alone. The description belongs in the second place
  // after that name, so setDescription has to fill the first with an empty string: name, "",
  // "outer walls".
  l->setExtendedData(recordsChain({rbString(1001, u"AcAecLayerStandard")}).get());
  l->setDescription(QeString(u"outer walls"));
  QeResBufPtr chain = l->xdataFor(QeString(u"AcAecLayerStandard"));
  ASSERT_TRUE(chain);
  ASSERT_TRUE(chain->next());
  EXPECT_EQ(chain->next()->restype(), 1000);
  EXPECT_EQ(chain->next()->getString(), u"");
  ASSERT_TRUE(chain->next()->next());
  EXPECT_EQ(chain->next()->next()->getString(), u"outer walls");
  EXPECT_EQ(l->description(), u"outer walls");

  // Outside a database and without data: eQeNoDatabase.
  QeSmartPtr<QeDbLayerTableRecord> loose = QeDbLayerTableRecord::createObject();
  EXPECT_EQ(tablesErrorCode([&] { qedbLayer(loose.get())->setDescription(QeString(u"x")); }), 122);
}

TEST_F(RecordsLayerTest, DwgStateWordRoundTrip) {
  QeDbLayerRecord* l = layer(addLayer(u"State"));
  l->setFrozen(true);
  l->setLocked(true);
  // The flag is or-ed in so that bits already in the record flags stay set.
  l->layerImpl()->setRecordFlags(l->layerImpl()->recordFlags() | QeDbLayerFlags::kFrozenInNewViewports);
  l->setLineWeight(18);
  MemoryDwgFiler out;
  out.version = 23;
  out.db = db.get();
  l->writeDwgFields(&out);

  QeSmartPtr<QeDbLayerTableRecord> copy = QeDbLayerTableRecord::createObject();
  out.rewind();
  copy->readDwgFields(&out);
  QeDbLayerRecord* c = qedbLayer(copy.get());
  EXPECT_TRUE(c->isFrozen());
  EXPECT_FALSE(c->isOff());
  EXPECT_TRUE(c->isFrozenInNewViewports());
  EXPECT_TRUE(c->isLocked());
  EXPECT_TRUE(c->isPlottable());
  EXPECT_EQ(c->lineWeight(), 18);
  // The reader must stop exactly where the writer did; a field skipped or read twice would leave
  // the position elsewhere, even if the values above happened to match.
  EXPECT_EQ(out.pos, out.bytes.size());

  // The state word itself: 0x00BD.
  MemoryDwgFiler again;
  again.version = 23;
  c->writeDwgFields(&again);
  MemoryDwgFiler probe;
  probe.version = 23;
  // The state word is the first thing the layer writes after the record base. Writing the base
  // alone gives its length, and that length is the offset of the word in the full output. Both
  // filers need the same version for this to hold.
  qedbrecord::writeDwgFields(copy.get(), &probe);  // the record base alone
  std::int16_t state = 0;
  // The word packs the flags set above together with the lineweight 18, so a change to either
  // alters the expected number.
  std::memcpy(&state, again.bytes.data() + probe.bytes.size(), 2);
  EXPECT_EQ(state, 0x00BD);
}

// An erased layer or linetype read back (from a page or an undo record)
// reads its own fields as well, so it comes back whole and the stream stays
// in step.
TEST_F(RecordsLayerTest, AnErasedRecordReadsItsFieldsBack) {
  db->setUndoMark();  // erased records stay in the database
  QeDbLayerRecord* l = layer(addLayer(u"Gone"));
  l->setLineWeight(18);
  MemoryDwgFiler out;
  out.version = 23;
  out.db = db.get();
  l->writeDwgFields(&out);
  ASSERT_EQ(l->setErased(true), 0);
  // The stream was written with 18. Changing the live value to 25 afterwards exposes a reader that
  // skips the fields of an erased record, because 25 would then remain.
  l->setLineWeight(25);
  out.rewind();
  l->readDwgFields(&out);
  EXPECT_EQ(l->lineWeight(), 18);
  EXPECT_EQ(out.pos, out.bytes.size());

  QeSmartPtr<QeDbLinetypeTableRecord> dashed = addLinetype(u"Dashed");
  hold(dashed);
  MemoryDwgFiler linetypeOut;
  linetypeOut.version = 23;
  linetypeOut.db = db.get();
  dashed->writeDwgFields(&linetypeOut);
  ASSERT_EQ(dashed->setErased(true), 0);
  linetypeOut.rewind();
  dashed->readDwgFields(&linetypeOut);
  // For the linetype the position alone is compared: reaching the end shows that its own fields
  // were consumed although the record is erased.
  EXPECT_EQ(linetypeOut.pos, linetypeOut.bytes.size());
}

TEST_F(RecordsLayerTest, UnknownLineweightStaysInsideTheStateWord) {
  QeDbLayerRecord* l = layer(addLayer(u"Odd"));
  l->setLineWeight(17);  // not a table value
  MemoryDwgFiler out;
  out.version = 23;
  l->writeDwgFields(&out);
  QeSmartPtr<QeDbLayerTableRecord> copy = QeDbLayerTableRecord::createObject();
  out.rewind();
  copy->readDwgFields(&out);
  // 17 is filed as 18, and the plot flag, which shares the word, is still set, so the odd value
  // did not spill into its neighbours.
  EXPECT_EQ(qedbLayer(copy.get())->lineWeight(), 18);
  EXPECT_TRUE(qedbLayer(copy.get())->isPlottable());
}

TEST_F(RecordsLayerTest, DefpointsWrittenAsNotPlottable) {
  // A new layer has its plot flag set, so the 0 expected in group 290 comes from the name alone.
  QeDbLayerRecord* l = layer(addLayer(u"Defpoints"));
  TablesDxfFiler dxf;
  dxf.db = db.get();
  l->writeDxfFields(&dxf);
  const int at = dxf.findGroup(290, QeString());
  (void)at;
  bool found = false;
  // Each group 290 must hold 0. The found flag is needed because the loop would also pass if no
  // such group had been written.
  for (const DxfGroup& g : dxf.groups)
    if (g.code == 290) {
      found = true;
      EXPECT_EQ(std::get<std::int64_t>(g.value), 0);
    }
  EXPECT_TRUE(found);
}

TEST_F(RecordsLayerTest, DxfColorIndexChecks) {
  struct Case {
    std::int64_t group62;
    bool off;
    int color;
    int errors;
  };
  // The sign of group 62 gives the off state and its absolute value the index, so -5 means off
  // with colour 5. Neither 0 nor -256 is accepted as a layer colour: both fall back to 7 with one
  // reported error, and -256 still turns the layer off.
  const Case cases[] = {{-5, true, 5, 0}, {0, false, 7, 1}, {-256, true, 7, 1}, {12, false, 12, 0}};
  for (const Case& c : cases) {
    QeSmartPtr<QeDbLayerTableRecord> record = QeDbLayerTableRecord::createObject();
    RecordingAudit audit;
    TablesDxfFiler dxf;
    dxf.db = db.get();
    dxf.audit = &audit;
    // The groups stand in the order of a DXF file: subclass markers, name, colour, linetype. The
    // closing group 0 begins the next object and so ends this record.
    dxf.add(100, QeString(u"AcDbSymbolTableRecord"));
    dxf.add(100, QeString(u"AcDbLayerTableRecord"));
    dxf.add(2, QeString(u"L"));
    dxf.add(62, c.group62);
    dxf.add(6, QeString(u"CONTINUOUS"));
    dxf.add(0, QeString(u"LAYER"));
    EXPECT_EQ(record->readDxfFields(&dxf), 0);
    QeDbLayerRecord* l = qedbLayer(record.get());
    EXPECT_EQ(l->isOff(), c.off) << c.group62;
    EXPECT_EQ(l->colorIndex(), c.color) << c.group62;
    EXPECT_EQ(audit.numErrors(), c.errors) << c.group62;
    // The raw field is compared because the getter can answer Continuous for a null id too, which
    // would hide a linetype name that was never resolved.
    EXPECT_EQ(l->layerImpl()->linetypeIdField, continuous);
  }
}

TEST_F(RecordsLayerTest, DxfRoundTripOfTheLayerGroups) {
  QeDbLayerRecord* l = layer(addLayer(u"Round"));
  l->setOff(true);
  l->setLineWeight(35);
  l->setLinetypeId(continuous);
  QeCmColor rgb;
  rgb.setRgb(10, 20, 30);
  l->setColor(rgb);
  TablesDxfFiler dxf;
  dxf.db = db.get();
  l->writeDxfFields(&dxf);
  // The same filer now serves as the reader: back at position 0 it replays the groups just
  // written.
  dxf.pos = 0;
  QeSmartPtr<QeDbLayerTableRecord> copy = QeDbLayerTableRecord::createObject();
  EXPECT_EQ(copy->readDxfFields(&dxf), 0);
  QeDbLayerRecord* c = qedbLayer(copy.get());
  EXPECT_EQ(c->getName(), u"Round");
  EXPECT_TRUE(c->isOff());
  EXPECT_EQ(c->lineWeight(), 35);
  EXPECT_TRUE(c->color().isByRgb());
  EXPECT_EQ(c->color().red(), 10);
  EXPECT_EQ(c->layerImpl()->linetypeIdField, continuous);
}

TEST_F(RecordsLayerTest, RoundTripOfColorAndBrokenPlotBit) {
  QeDbLayerRecord* l = layer(addLayer(u"Rgb"));
  QeCmColor rgb;
  rgb.setRgb(200, 10, 10);
  rgb.setNames(QeString(u"Brick"), QeString());
  l->setColor(rgb);
  l->setLineWeight(50);
  // Saving sets the colour and the lineweight aside in a chain, each part under a 102 key. The
  // keys are looked up one by one below, so their order is not checked.
  l->layerImpl()->saveRoundTripData(l, 0, 21);
  QeResBufPtr chain = qedbReadRoundTrip(l);
  ASSERT_TRUE(chain);
  QeResBufPtr item, previous;
  for (const char16_t* key : {u"LINEWEIGHT", u"COLORACI", u"COLORTRUE", u"COLORNAME"})
    EXPECT_TRUE(QeResBuf::findStringItem(chain.get(), 102, QeString(key), item, previous)) << QeString(key).toUtf8();

  // The live values are overwritten before the restore, so the rgb colour, the name Brick and the
  // lineweight 50 can come from the saved chain only.
  QeCmColor plain;
  plain.setColorIndex(1);
  l->setColor(plain);
  l->setLineWeight(-3);
  l->layerImpl()->restoreRoundTripData(l, 0, 21);
  EXPECT_TRUE(l->color().isByRgb());
  EXPECT_EQ(l->color().colorName(), u"Brick");
  EXPECT_EQ(l->lineWeight(), 50);
  EXPECT_FALSE(qedbReadRoundTrip(l));  // nothing left
  EXPECT_TRUE(l->extensionDictionaryId().isNull());  // nor the dictionary made for it

  // "PLOTBIT" followed by the wrong group: it and what follows go, the
  // lineweight before it is still taken.
  qedbWriteRoundTrip(l, recordsChain({rbString(102, u"LINEWEIGHT"), rbInt8(280, 7), rbString(102, u"PLOTBIT"),
                               rbString(1, u"x"), rbString(102, u"OTHER")})
                     .get());
  l->setPlottable(true);
  l->layerImpl()->restoreRoundTripData(l, 0, 21);
  // The stored 7 comes back as 25, so the chain holds a code for the lineweight and not the weight
  // itself. The plot flag keeps the value set just before, as the broken entry must not touch it.
  EXPECT_EQ(l->lineWeight(), 25);
  EXPECT_TRUE(l->isPlottable());
  EXPECT_FALSE(qedbReadRoundTrip(l));
}

// A layer made for one annotation scale (its scale record names the scale
// and the layer it was made from) is dropped when an older file is read
// back; CLAYER moves to the layer it came from, or to "0" without one.
TEST_F(RecordsLayerTest, ScaleLayersOfAnOlderFileAreDroppedOnRestore) {
  db->setUndoMark();  // erased records stay in the database
  // The pass without a source layer expects CLAYER to end on layer "0", so that layer has to
  // exist.
  if (db->layerZeroId().isNull()) addLayer(u"0");
  const QeDbObjectId walls = addLayer(u"Walls")->objectId();
  const QeDbObjectId scale = addLayer(u"ScaleStandIn")->objectId();  // any id the record can name
  for (const bool withSource : {true, false}) {
    SCOPED_TRACE(withSource);
    QeDbLayerRecord* scaleLayer = layer(addLayer(withSource ? u"Walls_1" : u"Orphan_1"));
    scaleLayer->createExtensionDictionary();
    {
      // The inner block lets go of the dictionary, open for write, and of the record before the
      // restore has to look at them.
      QeDbObjectPtr dictionary = scaleLayer->extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite);
      QeDbXrecordPtr record = QeDbXrecord::createObject();
      // The order of the two 340 groups matters: the first names the scale, the second the source
      // layer. A null id in the second makes the case without a source.
      QeResBufPtr first = QeResBuf::newWithRestype(340);
      first->setObjectId(scale);
      QeResBufPtr second = QeResBuf::newWithRestype(340);
      second->setObjectId(withSource ? walls : QeDbObjectId());
      record->setFromRbChain(recordsChain({rbInt16(70, 1), first, second, rbInt16(70, -1)}).get());
      QeDbDictionary::cast(dictionary.get())->putByName(QeString(u"ASDK_XREC_ANNO_SCALE_INFO"), record.get());
    }
    // The current layer cannot be erased, as EraseAndRenameRules shows with 116. Making the scale
    // layer current therefore tests that the restore moves CLAYER before it erases.
    header().m_CLAYER = scaleLayer->objectId();
    scaleLayer->layerImpl()->restoreRoundTripData(scaleLayer, 0, 21);
    EXPECT_TRUE(scaleLayer->isErased());
    EXPECT_EQ(db->getCLAYER(), withSource ? walls : db->layerZeroId());
  }
  // A plain layer stays.
  QeDbLayerRecord* plain = layer(addLayer(u"Plain"));
  plain->layerImpl()->restoreRoundTripData(plain, 0, 21);
  EXPECT_FALSE(plain->isErased());
}

TEST_F(RecordsLayerTest, SavingHiddenLayersToOldVersions) {
  db->setUndoMark();  // erased records stay in the database
  db->addRegAppName(QeString(u"AcAecLayerStandard"));
  // This layer occupies the name without the star. On saving, "*ADSK_SYSTEM_LIGHTS" loses its
  // star, meets the existing name and gets a 1 at the end.
  layerId(u"ADSK_SYSTEM_LIGHTS");
  QeDbLayerRecord* lights = layer(addLayer(u"*ADSK_SYSTEM_LIGHTS"));
  lights->layerImpl()->saveRoundTripData(lights, 0, 25);
  EXPECT_EQ(lights->getName(), u"ADSK_SYSTEM_LIGHTS1");
  EXPECT_TRUE(lights->isFrozen());
  EXPECT_TRUE(lights->isLocked());
  EXPECT_EQ(lights->description(), u"Special layer for Autodesk lights, do not use");

  // Without its star this name would be empty, so the save erases the layer where the one above
  // was renamed.
  QeDbLayerRecord* star = layer(addLayer(u"*"));
  star->layerImpl()->saveRoundTripData(star, 0, 25);
  EXPECT_TRUE(star->isErased());
}

TEST_F(RecordsLayerTest, ViewportOverrides) {
  QeDbLayerRecord* l = layer(addLayer(u"Ovr"));
  // Both viewports have the same name; the override data refers to them by handle, which keeps
  // them apart.
  QeSmartPtr<QeDbViewportTableRecord> vpA = addRecord<QeDbViewportTableRecord>(vports.get(), u"*Active");
  QeSmartPtr<QeDbViewportTableRecord> vpB = addRecord<QeDbViewportTableRecord>(vports.get(), u"*Active");
  EXPECT_FALSE(l->hasViewportOverrides());
  // Asked before there are overrides, so that an answer of true is already kept when the end of
  // the test expects it to be dropped.
  EXPECT_TRUE(l->drawWorld());
  // The chain is a run of triples: key in 102, viewport handle in 335, value in 90. Key and handle
  // must both match. vpA occurs twice, under the linetype key and under the lower-case colour key,
  // and neither gives it a colour.
  putExtensionXrecord(l, u"ADSK_XREC_LAYER_COLOR_OVR",
      recordsChain({rbString(102, u"{ADSK_LYR_LINETYPE_OVERRIDE"), rbHandle(335, vpA->handle()), rbInt32(90, 1),
                    rbString(102, u"{ADSK_LYR_COLOR_OVERRIDE"), rbHandle(335, vpB->handle()),
                    rbInt32(90, static_cast<std::int32_t>(0xC3000003u)),
                    rbString(102, u"{adsk_lyr_color_override"), rbHandle(335, vpA->handle()),
                    rbInt32(90, static_cast<std::int32_t>(0xC3000004u))}));
  bool overridden = false;
  // The low byte of the stored value is the colour index, so 0xC3000003 gives 3. For vpA the
  // layer's own colour, 7, is returned.
  EXPECT_EQ(l->colorForViewport(vpB->objectId(), &overridden).colorIndex(), 3);
  EXPECT_TRUE(overridden);
  // Another letter case is another key.
  EXPECT_EQ(l->colorForViewport(vpA->objectId(), &overridden).colorIndex(), 7);
  EXPECT_FALSE(overridden);
  EXPECT_TRUE(l->hasViewportOverrides());
  // The answer kept for drawing goes with a change of the extended data.
  db->addRegAppName(QeString(u"Other"));
  l->setExtendedData(recordsChain({rbString(1001, u"Other")}).get());
  EXPECT_FALSE(l->drawWorld());
}

TEST_F(RecordsLayerTest, LineweightOverrideWidensSixteenBitValues) {
  QeDbLayerRecord* l = layer(addLayer(u"Lw"));
  QeSmartPtr<QeDbViewportTableRecord> vp = addRecord<QeDbViewportTableRecord>(vports.get(), u"*Active");
  QeResBufPtr data =
      recordsChain({rbString(102, u"{ADSK_LYR_LINEWT_OVERRIDE"), rbHandle(335, vp->handle()), rbInt16(70, 35)});
  putExtensionXrecord(l, u"ADSK_XREC_LAYER_LINEWT_OVR", data);
  bool overridden = false;
  EXPECT_EQ(l->lineWeightForViewport(vp->objectId(), &overridden), 35);
  EXPECT_TRUE(overridden);
  // Without a matching viewport the layer's own lineweight, -3, is the answer. The flag is still
  // true from the call before, so the method has to write false and not merely leave it alone.
  EXPECT_EQ(l->lineWeightForViewport(QeDbObjectId(), &overridden), -3);
  EXPECT_FALSE(overridden);

  // The walk reads values in place and stays usable after a read.
  QeDbXrecordIteratorEx it(data.get());
  EXPECT_EQ(tablesErrorCode([&] { it.getInt32(); }), 68);  // a string
  // Two steps lead from the 102 key over the 335 handle to the 70 value. Its 16-bit 35 is widened
  // on reading, and the last check shows that the item itself remains a 16-bit one.
  it.next();
  it.next();
  EXPECT_EQ(it.getInt32(), 35);
  EXPECT_FALSE(it.next());
  EXPECT_TRUE(it.done());
  EXPECT_EQ(data->next()->next()->getInt16(), 35);
}

// Named plot styles name the layer's entry (the dictionary's default until
// one is set, a name it lacks gets an entry); in a colour-dependent drawing
// the colour index names it and no name can be set.
TEST_F(RecordsLayerTest, PlotStyleNamesByEntryOrByColor) {
  QeDbLayerRecord* l = layer(addLayer(u"Ps"));
  const QeDbObjectId dictionaryId = db->plotStyleNameDictionaryId(true);
  header().m_PSTYLEMODE = false;
  EXPECT_EQ(l->plotStyleName(), QeString(u"Normal"));
  EXPECT_EQ(l->setPlotStyleName(u"Thick"), 0);
  EXPECT_EQ(l->plotStyleName(), QeString(u"Thick"));
  QeDbDictionaryPtr dictionary = qedbTablesOpenAs<QeDbDictionary>(dictionaryId);
  EXPECT_EQ(l->plotStyleNameId(), dictionary->getIdAt(u"Thick"));

  header().m_PSTYLEMODE = true;
  struct Case {
    int index;
    const char16_t* name;
  };
  // An ordinary index is appended to "Color_", so 5 gives Color_5, while 0 and 256 have names of
  // their own.
  for (const Case& c : {Case{5, u"Color_5"}, Case{0, u"ByBlock"}, Case{256, u"ByLayer"}}) {
    QeCmColor color;
    color.setColorIndex(static_cast<std::uint16_t>(c.index));
    l->setColor(color);
    EXPECT_EQ(l->plotStyleName(), QeString(c.name)) << c.index;
  }
  EXPECT_EQ(l->setPlotStyleName(u"Thin"), eQePlotStyleInColorDependentMode);
  header().m_PSTYLEMODE = false;
  // The layer's entry is kept while the colour names the style: with the mode switched back Thick
  // shows again, and the refused Thin has left no trace.
  EXPECT_EQ(l->plotStyleName(), QeString(u"Thick"));
  QeSmartPtr<QeDbLayerTableRecord> loose = QeDbLayerTableRecord::createObject();
  EXPECT_EQ(qedbLayer(loose.get())->setPlotStyleName(u"Thick"), eQeNoDatabase);
}

// Any live entry under an override key says the layer has overrides, an
// empty xrecord or an object of another kind too; an erased one does not.
TEST_F(RecordsLayerTest, AnyLiveOverrideEntryCounts) {
  QeDbLayerRecord* l = layer(addLayer(u"Entries"));
  putExtensionXrecord(l, u"ADSK_XREC_LAYER_ALPHA_OVR", QeResBufPtr());
  EXPECT_TRUE(l->hasViewportOverrides());
  QeDbDictionaryPtr extension = qedbTablesOpenAs<QeDbDictionary>(l->extensionDictionaryId(), QeDb::kForWrite);
  QeDbObjectPtr xrecord = qedbTablesOpen(extension->getIdAt(u"ADSK_XREC_LAYER_ALPHA_OVR"), QeDb::kForWrite);
  xrecord->erase();
  xrecord.release();
  EXPECT_FALSE(l->hasViewportOverrides());
  extension->putByName(u"ADSK_XREC_LAYER_PLOTSTYLE_OVR", QeDbPlaceHolder::createObject().get());
  EXPECT_TRUE(l->hasViewportOverrides());
}

// A layer an insert meets under a name the destination has is kept with
// VISRETAIN on and replaced with it off, whatever the map's own rule; the
// map's rule is back afterwards.
TEST_F(RecordsLayerTest, AnInsertKeepsOrReplacesAMetLayerByVisRetain) {
  QeSmartPtr<QeDbBlockTableRecord> xref = addRecord<QeDbBlockTableRecord>(blocks.get(), u"XREF");
  // The name to meet is made of the context block's name, a bar and the layer's name: WALLS cloned
  // under XREF meets XREF|WALLS.
  const QeDbObjectId existing = layerId(u"XREF|WALLS");
  const QeDbObjectId source = layerId(u"Source");
  struct Case {
    bool visRetain;
    int mode;
  };
  // Each case gives the map the opposite of what VISRETAIN asks for, so an adoptClone that
  // followed the map's rule would fail both.
  for (const Case& c : {Case{true, QeDbDuplicateRecord::kReplace}, Case{false, QeDbDuplicateRecord::kKeep}}) {
    SCOPED_TRACE(c.visRetain);
    header().m_VISRETAIN = c.visRetain;
    QeDbIdMapping map(db.get(), db.get(), QeDbCloneContext::kInsert);
    map.setDuplicateRecordCloning(c.mode);
    map.setContextObjectId(xref->objectId());
    QeSmartPtr<QeDbLayerTableRecord> clone = QeDbLayerTableRecord::createObject();
    clone->setName(u"WALLS");
    db->addObject(clone.get());
    // Taken before adoptClone, which may put the clone under another id.
    const QeDbObjectId cloneId = clone->objectId();
    QeDbIdPair pair(source, cloneId, true);
    clone->adoptClone(pair, layers.get(), map);
    // The pair ends on the existing id in both cases, so references to the source resolve to the
    // same place whichever record stands there.
    EXPECT_EQ(pair.value(), existing);
    // Replaced, the clone stands under the existing record's id.
    EXPECT_EQ(clone->objectId() == existing, !c.visRetain);
    EXPECT_EQ(pair.isCloned(), !c.visRetain);
    EXPECT_EQ(map.duplicateRecordCloning(), c.mode);
  }
}

TEST_F(RecordsLayerTest, AuditColorAndLinetype) {
  QeDbLayerRecord* l = layer(addLayer(u"Bad"));
  QeCmColor byLayerColor(QeCm::kByLayer);
  // ByLayer and ByBlock defer to something else, and a layer has to supply actual values. Audit
  // puts back 7 and Continuous.
  l->setColor(byLayerColor);
  l->setLinetypeId(byBlock);
  // A plot style the dictionary does not hold, a material that is none.
  const QeDbObjectId dictionaryId = db->plotStyleNameDictionaryId(true);
  // One placeholder serves both bad ids: it is in the database but in no dictionary, and it is not
  // a material.
  QeSmartPtr<QeDbPlaceHolder> stranger = QeDbPlaceHolder::createObject();
  db->addObject(stranger.get());
  l->setPlotStyleNameId(stranger->objectId());
  l->setMaterialId(stranger->objectId());
  RecordingAudit audit;
  // With fixing on, the four errors (colour, linetype, plot style, material) are repaired as well
  // as reported, so both counts are 4.
  audit.setFixing(true);
  l->impl()->audit(&audit);
  EXPECT_EQ(audit.numErrors(), 4);
  EXPECT_EQ(audit.numFixes(), 4);
  EXPECT_EQ(l->colorIndex(), 7);
  EXPECT_EQ(l->linetypeId(), continuous);
  EXPECT_EQ(l->plotStyleNameId(), qedbTablesOpenAs<QeDbDictionaryWithDefault>(dictionaryId)->defaultId());
  EXPECT_NE(l->materialId(), stranger->objectId());
}

}  // namespace
