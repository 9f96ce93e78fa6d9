// Filing of the common entity data: DWG by version through a memory filer
// acting as a file filer, the in-memory image, DXF and release-12 DXF.

#include <cstring>
#include <map>

#include "EntityTestSupport.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"

namespace {

// A DXF filer that also carries binary chunks.
class EntDxfFiler : public TablesDxfFiler {
public:
  // Keyed by the index of the chunk's group in groups. The group itself stores only a placeholder
  // 0, so the bytes can be found only through this map.
  std::map<size_t, QeBinaryData> chunks;
  void addChunk(std::initializer_list<std::uint8_t> bytes) {
    std::vector<std::uint8_t> data(bytes);
    // The key must be taken before add() appends the group: with one group already present, size()
    // is 1, and 1 is the index the new 310 group receives. Swapping the two statements would file
    // the bytes under the following group.
    chunks[groups.size()] = QeBinaryData(data.data(), data.size());
    add(310, std::int64_t(0));
  }
  // By the time the value is asked for, pos has moved past the group just read, so its chunk is at
  // pos - 1. For a group with no chunk, operator[] inserts and returns a default-constructed
  // QeBinaryData.
  QeBinaryData rdBinaryChunk() override { return chunks[pos - 1]; }
  // Index of the first group with the code; -1 when absent.
  int indexOf(int code) const {
    for (size_t i = 0; i < groups.size(); ++i)
      if (groups[i].code == code) return static_cast<int>(i);
    return -1;
  }
  // Fails loudly on a missing group: -1 becomes the largest size_t and at() throws, so a test
  // stops there instead of comparing a made-up number. std::get throws as well when the group
  // holds another value type.
  std::int64_t intAt(int code) const { return std::get<std::int64_t>(groups.at(static_cast<size_t>(indexOf(code))).value); }
  QeString stringAt(int code) const { return textAt(static_cast<size_t>(indexOf(code))); }
};

QeString hex(const QeDbObjectId& id) { return id.handle().toString(); }

}  // namespace

// ---------------------------------------------------------------------------
// DWG files by version

class EntityDwgTest : public EntityTest {
protected:
  // Writes the entity as a file of the version and reads it into a fresh
  // entity owned by the block definition.
  EntTestEntityPtr roundTrip(EntTestEntity* source, int version) {
    QeDbCopyFiler filer(db.get(), QeDbFilerType::kFile);
    filer.setVersion(version, 0);
    source->dwgOut(&filer);
    filer.rewind();
    // The target starts in the block definition, so an owner of model or paper space seen
    // afterwards must have come from the filed data.
    EntTestEntityPtr target = addEntity(blockDef);
    target->dwgIn(&filer);
    // Leftover bytes mean that the reader and the writer disagree on the layout for this version,
    // even where every property compared later happens to match.
    EXPECT_EQ(filer.bytesRemaining(), 0) << "version " << version;
    return target;
  }
  // The filer after writing, positioned at the colour (owner in a space,
  // no reactors, no extension dictionary).
  void writeAndSeekToColor(EntTestEntity* source, QeDbCopyFiler& filer, int version) {
    // Walks the header field by field, because its length depends on the version. On return
    // filer.tell() is the offset of the colour, which the out-of-range test relies on for
    // patching. The source must have no reactors and no extension dictionary, or the reads fall
    // out of step.
    filer.setVersion(version, 0);
    source->dwgOut(&filer);
    filer.rewind();
    EXPECT_TRUE(filer.rdBool() || true);
    filer.seek(0);
    filer.rdBool();
    filer.rdBool();
    EXPECT_EQ(filer.rdInt32(), 0);  // reactors
    // Above 23 a flag replaces the dictionary id when there is none; up to 23 the hard ownership
    // id is present in any case and has to be consumed.
    if (version > 23)
      EXPECT_TRUE(filer.rdBool());  // no extension dictionary
    else
      filer.rdHardOwnershipId();
    if (version > 29) filer.rdBool();
    // Up to 21 the layer and linetype precede the colour. The linetype pointer is there only when
    // the flag before it is false. In later versions both come after the colour, as the two-bit
    // code test shows for the layer in version 25.
    if (version <= 21) {
      filer.rdHardPointerId();  // layer
      if (!filer.rdBool()) filer.rdHardPointerId();
    }
    // Up to 23 a true flag means that the chain neighbours have consecutive handles and no
    // pointers follow. When it is false, the previous and next links are filed as two soft
    // pointers.
    if (version <= 23 && !filer.rdBool()) {
      filer.rdSoftPointerId();
      filer.rdSoftPointerId();
    }
  }
};

// Every property is set away from its default, so a field that a version drops shows up as the
// fresh target's own default. The versions lie on both sides of the points where the layout
// changes, and the three owners cover both mode bits and neither.
TEST_F(EntityDwgTest, CommonDataSurvivesEveryVersion) {
  const QeDbObjectId walls = layerId(u"WALLS");
  for (int version : {21, 22, 23, 25, 27, 29, 31}) {
    for (const QeDbObjectId& owner : {modelSpace, paperSpace, blockDef}) {
      SCOPED_TRACE(testing::Message() << "version " << version);
      EntTestEntityPtr source = addEntity(owner);
      source->setLayer(walls);
      source->setLinetype(version <= 21 ? continuous : byBlock);
      source->setColorIndex(5);
      source->setLinetypeScale(2.0);
      source->setVisibility(QeDb::kInvisible);
      source->setLineWeight(35);
      source->entityImpl()->plotStyleType = QeDbPlotStyleType::kByBlock;
      source->setCastShadows(false);
      EntTestEntityPtr target = roundTrip(source.get(), version);
      EXPECT_EQ(target->ownerId(), owner);
      EXPECT_EQ(target->layerId(), walls);
      EXPECT_EQ(target->linetypeId(), version <= 21 ? continuous : byBlock);
      EXPECT_EQ(target->colorIndex(), 5);
      EXPECT_EQ(target->linetypeScale(), 2.0);
      EXPECT_EQ(target->visibility(), QeDb::kInvisible);
      // Older files have no lineweight, plot style or shadows.
      EXPECT_EQ(target->lineWeight(), version <= 21 ? -1 : 35);
      EXPECT_EQ(target->plotStyleNameType(), version <= 21 ? 0 : 1);
      // Shadows arrive later than lineweight. In version 25 the lineweight 35 survives while the
      // shadow setting reverts to true; from 27 on the false is kept.
      EXPECT_EQ(target->castShadows(), version <= 25);
    }
  }
}

TEST_F(EntityDwgTest, EntityModeBits) {
  struct Case {
    QeDbObjectId owner;
    bool first, second;
  };
  // The first bit stands for model space and the second for paper space. Any other owner leaves
  // both clear, as for the block definition, and then the owner is not told by these bits.
  for (const Case& c : {Case{modelSpace, true, false}, Case{paperSpace, false, true}, Case{blockDef, false, false}}) {
    EntTestEntityPtr e = addEntity(c.owner);
    QeDbCopyFiler filer(db.get(), QeDbFilerType::kFile);
    filer.setVersion(25, 0);
    e->dwgOut(&filer);
    filer.rewind();
    EXPECT_EQ(filer.rdBool(), c.first);
    EXPECT_EQ(filer.rdBool(), c.second);
  }
  // Bits 1,1 read as paper space too.
  EntTestEntityPtr e = addEntity(paperSpace);
  QeDbCopyFiler filer(db.get(), QeDbFilerType::kFile);
  filer.setVersion(25, 0);
  e->dwgOut(&filer);
  std::vector<std::uint8_t> bytes = filer.bytes();
  // This filer stores a bool in a byte of its own. A paper-space entity begins with 0, 1, so
  // setting byte 0 makes the pair 1, 1 without disturbing anything behind it.
  bytes[0] = 1;
  QeDbCopyFiler patched(db.get(), QeDbFilerType::kFile);
  patched.setVersion(25, 0);
  patched.wrBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  patched.rewind();
  EntTestEntityPtr target = addEntity(blockDef);
  target->dwgIn(&patched);
  EXPECT_EQ(target->ownerId(), paperSpace);
}

TEST_F(EntityDwgTest, ColourCompactForms) {
  const QeDbObjectId named = layerId(u"STANDS_FOR_A_COLOUR");
  struct Case {
    std::uint32_t color;
    bool namedColor;
    std::uint32_t transparency;
    std::uint16_t bits;
  };
  // The top bits of the 16-bit word announce what follows: 0x8000 a 32-bit colour, 0x4000 with it
  // a colour object instead, 0x2000 a transparency. The low nine bits hold the palette index; nine
  // are needed because ByLayer is 256, so the last case gives 0x2100.
  const Case cases[] = {
      {0xC3000005u, false, 0, 5},                      // palette index only
      {0xC2FF8000u, false, 0, 0x8000 | 30},            // RGB: the 32-bit value follows
      {0xC3000005u, true, 0, 0xC000 | 5},              // colour object follows instead
      {0xC0000000u, false, 0x02000080u, 0x2000 | 256}  // transparency follows
  };
  for (const Case& c : cases) {
    EntTestEntityPtr e = addEntity();
    QeDbEntityImpl* impl = e->entityImpl();
    impl->color = QeEntityColor(c.color);
    impl->setColorIdField(c.namedColor ? named : QeDbObjectId());
    impl->transparency = c.transparency;
    QeDbCopyFiler filer(db.get(), QeDbFilerType::kFile);
    writeAndSeekToColor(e.get(), filer, 25);
    const std::uint16_t bits = static_cast<std::uint16_t>(filer.rdInt16());
    EXPECT_EQ(bits & 0xE000, c.bits & 0xE000) << std::hex << c.color;
    // The index is compared only when it is the whole colour. With 0x8000 set the colour lies in
    // the data that follows, so the low bits listed for those cases are not checked.
    if (!(c.bits & 0x8000)) {
      EXPECT_EQ(bits & 0x1FF, c.bits & 0x1FF);
    }
    if (c.namedColor) {
      EXPECT_EQ(filer.rdHardPointerId(), named);
    }
    // Both upper bits have to be tested. A named colour sets 0xC000 and has its object pointer
    // read above; looking at 0x8000 alone would read a 32-bit value that is not there and shift
    // all later reads.
    if ((c.bits & 0xC000) == 0x8000) {
      EXPECT_EQ(static_cast<std::uint32_t>(filer.rdInt32()), c.color);
    }
    if (c.bits & 0x2000) {
      EXPECT_EQ(static_cast<std::uint32_t>(filer.rdInt32()), c.transparency);
    }
    // Reaching exactly 1.0, the default scale, proves that the optional parts above were consumed
    // in the right number and order: colour object, 32-bit colour, transparency.
    EXPECT_EQ(filer.rdDouble(), 1.0);  // the linetype scale comes next
    // And back.
    EntTestEntityPtr target = roundTrip(e.get(), 25);
    EXPECT_EQ(target->entityImpl()->colorId(), impl->colorId());
    EXPECT_EQ(target->transparency(), c.transparency);
    // A named colour is compared by its id alone, since its 32-bit value is not filed. For the
    // other cases the id is null on both sides and the raw value must return unchanged.
    if (!c.namedColor) {
      EXPECT_EQ(target->entityImpl()->color.rawColor(), c.color);
    }
  }
  // Up to R2000 the colour is its palette index alone.
  EntTestEntityPtr rgb = addEntity();
  // Pure red has an exact match in the palette, index 1. After the trip the method is therefore
  // kByACI and the 32-bit value is gone.
  rgb->entityImpl()->color = QeEntityColor(0xC2FF0000u);
  QeDbCopyFiler filer(db.get(), QeDbFilerType::kFile);
  filer.setVersion(23, 0);
  rgb->dwgOut(&filer);
  EntTestEntityPtr target = roundTrip(rgb.get(), 23);
  EXPECT_EQ(target->entityImpl()->color.colorMethod(), QeEntityColor::kByACI);
  EXPECT_EQ(target->colorIndex(), 1);
}

// ByBlock has the value 1 in both codes, yet the linetype files its high bit first (0, 1) and the
// plot style its low bit first (1, 0). Reading both in the same order would turn one of them into
// 2.
TEST_F(EntityDwgTest, TwoBitCodesTakeTheirFirstBitDifferently) {
  EntTestEntityPtr e = addEntity();
  e->setLinetype(byBlock);
  e->entityImpl()->plotStyleType = QeDbPlotStyleType::kByBlock;
  e->setLineWeight(-1);
  QeDbCopyFiler filer(db.get(), QeDbFilerType::kFile);
  writeAndSeekToColor(e.get(), filer, 25);
  // A ByLayer colour with no transparency is one 16-bit word, so the scale follows directly and
  // then, in version 25, the layer pointer. A different colour would need more reads here.
  filer.rdInt16();
  filer.rdDouble();
  EXPECT_EQ(filer.rdHardPointerId(), layerZero);
  // Linetype ByBlock: 01 with the first bit high.
  EXPECT_FALSE(filer.rdBool());
  EXPECT_TRUE(filer.rdBool());
  // Plot style ByBlock: 10 with the first bit low.
  EXPECT_TRUE(filer.rdBool());
  EXPECT_FALSE(filer.rdBool());
  EXPECT_EQ(filer.rdInt16(), 0);
  // The lineweight is filed as a one-byte code and not as its value: -1 becomes 29. A 16-bit zero
  // stands between the plot style bits and this byte.
  EXPECT_EQ(filer.rdUInt8(), 29);  // ByLayer lineweight
}

TEST_F(EntityDwgTest, ChainLinksOfOldFiles) {
  // The handles matter: 0x100, 0x101 and 0x102 are adjacent, so the reader can work out both
  // neighbours from the entity's own handle. 0x200 breaks the run.
  EntTestEntityPtr before = addEntityWithHandle(0x100);
  EntTestEntityPtr e = addEntityWithHandle(0x101);
  EntTestEntityPtr after = addEntityWithHandle(0x102);
  EntTestEntityPtr far = addEntityWithHandle(0x200);
  // Consecutive neighbours: the no-links bit and no pointers.
  qedbSetEntityLinks(e.get(), before->objectId(), after->objectId());
  QeDbCopyFiler filer(db.get(), QeDbFilerType::kFile);
  filer.setVersion(23, 0);
  e->dwgOut(&filer);
  const std::size_t consecutive = filer.bytes().size();
  filer.rewind();
  // Clearing the links first makes sure that the values checked below were rebuilt by dwgIn and
  // were not simply left over from before the write.
  qedbSetEntityLinks(e.get(), QeDbObjectId(), QeDbObjectId());
  e->dwgIn(&filer);
  EXPECT_EQ(qedbEntityPreviousLink(e.get()), before->objectId());
  EXPECT_EQ(qedbEntityNextLink(e.get()), after->objectId());
  // Other neighbours travel as two pointers.
  qedbSetEntityLinks(e.get(), before->objectId(), far->objectId());
  QeDbCopyFiler other(db.get(), QeDbFilerType::kFile);
  other.setVersion(23, 0);
  e->dwgOut(&other);
  // One distant neighbour is enough to file both pointers: the previous link is still 0x100, but
  // the next is 0x200. The memory filer writes each id at pointer size, which accounts for the
  // whole difference from the compact form.
  EXPECT_EQ(other.bytes().size(), consecutive + 2 * sizeof(void*));
  other.rewind();
  e->dwgIn(&other);
  EXPECT_EQ(qedbEntityNextLink(e.get()), far->objectId());
  // From R2004 no links are filed.
  QeDbCopyFiler newer(db.get(), QeDbFilerType::kFile);
  newer.setVersion(25, 0);
  e->dwgOut(&newer);
  newer.rewind();
  EntTestEntityPtr target = addEntity();
  target->dwgIn(&newer);
  EXPECT_TRUE(qedbEntityNextLink(target.get()).isNull());
}

TEST_F(EntityDwgTest, InvalidLayerAndLinetypeAreReplacedWithAWarning) {
  const QeDbObjectId walls = layerId(u"WALLS");
  EntTestEntityPtr e = addEntity();
  // Each id names a record of the wrong table.
  e->entityImpl()->layerIdField = continuous;
  // Assigning the fields directly plants a linetype id as the layer and a layer id as the
  // linetype. The writer files both as they stand; it is the reader that notices, which is why the
  // warning below names the target and not the source.
  e->entityImpl()->linetypeIdField = walls;
  EntTestEntityPtr target = roundTrip(e.get(), 25);
  EXPECT_TRUE(target->entityImpl()->layerIdField.isNull());
  // The rejected layer leaves a null field, and the getter answers a null field with layer 0. Code
  // that reads layerIdField directly has to expect null.
  EXPECT_EQ(target->layerId(), layerZero);
  EXPECT_EQ(target->linetypeId(), byLayer);
  ASSERT_EQ(entWarnings().objects.size(), 2u);
  EXPECT_EQ(entWarnings().objects[0].first, 167);  // "Invalid Layer"
  EXPECT_EQ(entWarnings().objects[1].first, 156);  // "Undefined LineType"
  EXPECT_EQ(entWarnings().objects[0].second, target->objectId());
}

TEST_F(EntityDwgTest, ColourIndexOutOfRangeBecomesByLayer) {
  EntTestEntityPtr e = addEntity();
  QeDbCopyFiler filer(db.get(), QeDbFilerType::kFile);
  // In version 23 the colour is a bare 16-bit index, so the two bytes at filer.tell() can be
  // overwritten without moving any later field.
  writeAndSeekToColor(e.get(), filer, 23);
  // Patch the colour to 300.
  std::vector<std::uint8_t> bytes = filer.bytes();
  const std::int16_t bad = 300;
  std::memcpy(bytes.data() + filer.tell(), &bad, 2);
  QeDbCopyFiler patched(db.get(), QeDbFilerType::kFile);
  patched.setVersion(23, 0);
  patched.wrBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  patched.rewind();
  EntTestEntityPtr target = addEntity();
  target->dwgIn(&patched);
  // The largest index accepted is ByLayer, 256; 300 is replaced by it and the read goes on,
  // leaving only a warning text that quotes the rejected number.
  EXPECT_EQ(target->colorIndex(), 256);
  ASSERT_FALSE(entWarnings().texts.empty());
  EXPECT_NE(entWarnings().texts.back().find(u"Color index 300"), -1);
}

// ---------------------------------------------------------------------------
// In-memory image

TEST_F(EntityDwgTest, MemoryImageKeepsEverything) {
  const QeDbObjectId walls = layerId(u"WALLS");
  // These filers go through writeDwgFields and readDwgFields directly, so the image holds the
  // fields without a file version. The four types differ in two points checked at the end: the
  // graphics and the chain links.
  for (int type : {QeDbFilerType::kCopy, QeDbFilerType::kUndo, QeDbFilerType::kPage, QeDbFilerType::kIdXlate}) {
    SCOPED_TRACE(type);
    EntTestEntityPtr e = addEntity();
    QeDbEntityImpl* impl = e->entityImpl();
    e->setLayer(walls);
    e->setLinetype(continuous);
    impl->color = QeEntityColor(0xC2102030u);
    impl->transparency = 0x02000010u;
    impl->linetypeScale = 0.25;
    impl->plotStyleType = QeDbPlotStyleType::kById;
    impl->setPlotStyleIdField(byBlock);
    // The three slots get different ids so that a slot read out of order would show. These ids,
    // like the plot style and material ones, name linetype or layer records; the image returns
    // them as they are, unlike the file reader, which checks the table of layers and linetypes.
    impl->setEntityVisualStyle(0, byLayer);
    impl->setEntityVisualStyle(1, byBlock);
    impl->setEntityVisualStyle(2, continuous);
    impl->setMaterialIdField(layerZero);
    impl->entityFlags = QeDbEntityFlags::kInvisible | QeDbEntityFlags::kMapperCacheValid | 0x18;
    impl->lineWeight = 211;
    const std::uint8_t graphics[] = {1, 2, 3, 4, 5};
    std::memcpy(impl->resizeGraphicsData(5), graphics, 5);
    qedbSetEntityLinks(e.get(), layerZero, byLayer);

    QeDbCopyFiler filer(db.get(), type);
    e->writeDwgFields(&filer);
    filer.rewind();
    EntTestEntityPtr t = addEntity();
    try {
      t->readDwgFields(&filer);
    } catch (const QeError& error) {
      FAIL() << "error " << error.code();
    }
    EXPECT_EQ(filer.bytesRemaining(), 0);
    QeDbEntityImpl* ti = t->entityImpl();
    EXPECT_EQ(t->layer(), QeString(u"WALLS"));
    EXPECT_EQ(ti->linetypeIdField, continuous);
    EXPECT_EQ(ti->color.rawColor(), 0xC2102030u);
    EXPECT_EQ(ti->transparency, 0x02000010u);
    EXPECT_EQ(ti->linetypeScale, 0.25);
    EXPECT_EQ(ti->plotStyleId(), byBlock);
    EXPECT_EQ(ti->entityVisualStyle(2), continuous);
    EXPECT_EQ(ti->materialIdField(), layerZero);
    // The cache-valid flag is masked out because it describes a cache of the object in memory, and
    // its state after reading is left open. The other flag bits, 0x18 included, must come back
    // exactly.
    EXPECT_EQ(ti->entityFlags & ~QeDbEntityFlags::kMapperCacheValid, QeDbEntityFlags::kInvisible | 0x18);
    EXPECT_EQ(ti->lineWeight, 211);
    // The id translation filer carries no graphics, so the target reports size 0 there and 5 for
    // the copy, undo and paging filers.
    const bool graphicsFiled = type != QeDbFilerType::kIdXlate;
    std::size_t graphicsSize = 0;
    ti->graphicsBytes(&graphicsSize);
    EXPECT_EQ(graphicsSize, graphicsFiled ? 5u : 0u);
    // Only the paging filer carries the chain links.
    EXPECT_EQ(qedbEntityNextLink(t.get()), type == QeDbFilerType::kPage ? byLayer : QeDbObjectId());
  }
}

TEST_F(EntityDwgTest, MemoryImageWithABadGraphicsSizeRaises) {
  EntTestEntityPtr e = addEntity();
  QeDbCopyFiler filer(db.get(), QeDbFilerType::kCopy);
  e->writeDwgFields(&filer);
  std::vector<std::uint8_t> bytes = filer.bytes();
  // The graphics size sits before the final context-data flag.
  const std::int32_t huge = 1 << 30;
  // The image ends with a four-byte graphics size and a one-byte flag, hence the offset of 5. This
  // holds only because the entity has no graphics; otherwise their bytes would lie between the
  // two.
  std::memcpy(bytes.data() + bytes.size() - 5, &huge, 4);
  QeDbCopyFiler patched(db.get(), QeDbFilerType::kCopy);
  patched.wrBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  patched.rewind();
  EntTestEntityPtr t = addEntity();
  // The announced 2^30 bytes far exceed what the filer still holds, so the reader must raise an
  // error and not allocate or read that much.
  EXPECT_THROW(t->readDwgFields(&patched), QeError);
}

// ---------------------------------------------------------------------------
// DXF

class EntityDxfTest : public EntityTest {};

TEST_F(EntityDxfTest, WritesTheCommonGroupsByVersion) {
  const QeDbObjectId walls = layerId(u"WALLS");
  for (int version : {21, 23, 27, 29}) {
    SCOPED_TRACE(version);
    EntTestEntityPtr e = addEntity(paperSpace);
    e->setLayer(walls);
    e->setLinetype(byBlock);
    e->setColorIndex(5);
    e->setLineWeight(35);
    e->setVisibility(QeDb::kInvisible);
    e->setLinetypeScale(2.0);
    e->setCastShadows(false);
    e->entityImpl()->transparency = 0x02000040u;
    EntDxfFiler dxf;
    dxf.db = db.get();
    dxf.version = version;
    e->writeDxfFields(&dxf);
    EXPECT_GE(dxf.findGroup(100, QeString(u"AcDbEntity")), 0);
    EXPECT_EQ(dxf.intAt(67), 1);
    EXPECT_EQ(dxf.stringAt(8), QeString(u"WALLS"));
    EXPECT_EQ(dxf.stringAt(6), QeString(version <= 21 ? u"BYBLOCK" : u"ByBlock"));
    EXPECT_EQ(dxf.intAt(62), 5);
    EXPECT_EQ(dxf.intAt(60), 1);
    EXPECT_EQ(std::get<double>(dxf.groups.at(static_cast<size_t>(dxf.indexOf(48))).value), 2.0);
    // Each comparison checks presence and absence at once. Version 21 has none of the three
    // groups, 23 has only the lineweight 370, and 27 and 29 add the transparency 440 and the
    // shadow mode 284.
    EXPECT_EQ(dxf.indexOf(370) >= 0, version >= 22);
    EXPECT_EQ(dxf.indexOf(440) >= 0, version > 23);
    EXPECT_EQ(dxf.indexOf(284) >= 0, version > 25);
  }
  // Model space writes no 67; defaults are left out.
  EntTestEntityPtr plain = addEntity();
  EntDxfFiler dxf;
  dxf.db = db.get();
  plain->writeDxfFields(&dxf);
  EXPECT_EQ(dxf.indexOf(67), -1);
  EXPECT_EQ(dxf.indexOf(62), -1);
  EXPECT_EQ(dxf.indexOf(6), -1);
  EXPECT_EQ(dxf.indexOf(48), -1);
  // The layer is the exception among the defaults: group 8 is written even for layer 0.
  EXPECT_EQ(dxf.stringAt(8), QeString(u"0"));
}

// A listing (bag filer) names the layout of the owner's space; an owner that
// is no layout's block gives 67 = 0 and no 410.
TEST_F(EntityDxfTest, AListingNamesTheLayoutOfTheOwnersSpace) {
  qedbLayoutsInitClasses();
  auto openBlock = [&](const QeDbObjectId& id) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    return QeSmartPtr<QeDbBlockTableRecord>::cast(object.get());
  };
  QeSmartPtr<QeDbBlockTableRecord> sheet = QeDbBlockTableRecord::createObject();
  sheet->setName(QeString(u"SHEET"));  // a further layout's block
  blockTable->add(sheet.get());
  // The id is kept because the block is reached through it from here on, both when its layout is
  // attached and when an entity is added to it.
  const QeDbObjectId sheetId = sheet->objectId();
  sheet.release();
  for (const auto& [space, name] : {std::pair{modelSpace, u"Model"}, std::pair{paperSpace, u"Layout1"},
                                    std::pair{sheetId, u"Layout2"}}) {
    QeSmartPtr<QeDbLayout> layout = QeDbLayout::createObject();
    layout->layoutImpl()->layoutName = QeString(name);
    // The link is made in both directions: the layout records its block here, and the block record
    // gets the layout's id below. The lookup starts from the entity's owner, so it needs the block
    // to lead to its layout.
    layout->layoutImpl()->blockTableRecordId = space;
    db->addObject(layout.get());
    qedbblock::setLayoutId(openBlock(space).get(), layout->objectId());
  }
  struct Case {
    QeDbObjectId owner;
    int paper;
    const char16_t* layout;  // null: no 410
  } cases[] = {{modelSpace, 0, u"Model"}, {paperSpace, 1, u"Layout1"}, {sheetId, 1, u"Layout2"},
               {blockDef, 0, nullptr}};
  for (const Case& c : cases) {
    EntTestEntityPtr e = addEntity(c.owner);
    EntDxfFiler bag;
    bag.db = db.get();
    bag.type = QeDbFilerType::kBag;
    e->writeDxfFields(&bag);
    SCOPED_TRACE(c.paper);
    // The paper flag follows the layout and not one fixed block: SHEET gives 1 although it is not
    // the paper-space block. For model space a listing writes 67 = 0, where an ordinary DXF filer
    // omits the group.
    EXPECT_EQ(bag.intAt(67), c.paper);
    if (c.layout) {
      ASSERT_GE(bag.indexOf(410), 0);
      EXPECT_EQ(bag.stringAt(410), QeString(c.layout));
      EXPECT_EQ(bag.indexOf(410), bag.indexOf(67) + 1);
    } else {
      EXPECT_EQ(bag.indexOf(410), -1);
    }
  }
}

TEST_F(EntityDxfTest, Release12Groups) {
  QeSmartPtr<QeDbBlockTableRecord> space;
  EntTestEntityPtr e = addEntity(paperSpace);
  e->setLinetype(continuous);
  e->setColorIndex(2);
  EntDxfFiler dxf;
  dxf.db = db.get();
  dxf.version = 16;
  e->writeDxfR12Fields(&dxf);
  EXPECT_EQ(dxf.stringAt(5), hex(e->objectId()));
  EXPECT_EQ(dxf.intAt(67), 1);
  EXPECT_EQ(dxf.stringAt(8), QeString(u"0"));
  EXPECT_EQ(dxf.stringAt(6), QeString(u"CONTINUOUS"));
  EXPECT_EQ(dxf.intAt(62), 2);
  // Release 12 has the handle in group 5 but neither an owner group nor subclass markers, so a
  // reader must find the owner from 67 alone.
  EXPECT_EQ(dxf.indexOf(330), -1);
  EXPECT_EQ(dxf.indexOf(100), -1);
  // A model-space entity by layer: no 67, no 62.
  EntTestEntityPtr m = addEntity();
  EntDxfFiler dxf2;
  dxf2.db = db.get();
  dxf2.version = 16;
  m->writeDxfR12Fields(&dxf2);
  EXPECT_EQ(dxf2.indexOf(67), -1);
  EXPECT_EQ(dxf2.indexOf(62), -1);
}

// A release-12 file holds only the first 37 built-in classes (LINE is 19,
// REGION 37); any later class leaves nothing, while a later release writes
// them all.
TEST_F(EntityDxfTest, Release12WritesOnlyTheFirstBuiltInClasses) {
  // The classes have to be registered before the factories in the table below can create their
  // objects.
  qedbCurvesInitClasses();
  qedbSolidsInitClasses();
  qedbMTextInitClasses();
  const struct {
    const char16_t* record;  // null: a class of no built-in number
    std::function<QeDbEntityPtr()> make;
    bool inRelease12;
  } cases[] = {
      {u"LINE", [] { return QeDbEntityPtr(QeDbLine::createObject()); }, true},
      {u"REGION", [] { return QeDbEntityPtr(QeDbRegion::createObject()); }, true},
      {u"3DSOLID", [] { return QeDbEntityPtr(QeDb3dSolid::createObject()); }, false},
      {u"MTEXT", [] { return QeDbEntityPtr(QeDbMText::createObject()); }, false},
      {nullptr, [] { return QeDbEntityPtr(EntTestEntity::createObject()); }, false},
  };
  for (const int version : {QeDbVersion::kAC1009, QeDbVersion::kAC1015}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(QeString(c.record ? c.record : u"plain entity").toUtf8() + " in version " +
                   std::to_string(version));
      // Written by a file filer: once, and only when closed.
      QeDbEntityPtr made = c.make();
      db->addObject(made.get(), modelSpace);
      const QeDbObjectId id = made->objectId();
      // Closing the object and dropping the last pointer comes before the reopening for read. Each
      // pass makes a new entity, since one that has been written to a file filer would not be
      // written again.
      made->closeObject();
      made = QeDbEntityPtr();
      QeDbObjectPtr entity;
      ASSERT_EQ(id.openObject(entity, QeDb::kForRead), 0);
      EntDxfFiler dxf;
      dxf.db = db.get();
      dxf.version = version;
      entity->writeDxf(&dxf);
      const bool written = version > QeDbVersion::kAC1009 || c.inRelease12;
      // A class left out must not even leave its opening group 0. In release 12 only LINE and
      // REGION give groups; in the later version all five cases do.
      ASSERT_EQ(dxf.groups.empty(), !written);
      if (!written) continue;
      EXPECT_EQ(dxf.groups[0].code, 0);
      // The plain test entity has no built-in record name to compare, so only the code of its
      // first group is checked.
      if (c.record) {
        EXPECT_EQ(dxf.textAt(0), QeString(c.record));
      }
      EXPECT_EQ(dxf.stringAt(8), QeString(u"0"));
    }
  }
}

TEST_F(EntityDxfTest, ReadsTheCommonGroups) {
  layerId(u"WALLS");
  EntTestEntityPtr e = addEntity();
  EntDxfFiler dxf;
  dxf.db = db.get();
  // The owner group names model space while 67 = 1 below asks for paper space. The flag is applied
  // after the owner and wins, which the owner check confirms.
  dxf.add(330, hex(modelSpace));
  dxf.add(100, QeString(u"AcDbEntity"));
  dxf.add(67, std::int64_t(1));
  // The blanks around the name are trimmed before the lookup; without that, no layer would match
  // the name WALLS.
  dxf.add(8, QeString(u"  WALLS "));
  dxf.add(6, QeString(u"Continuous"));
  dxf.add(62, std::int64_t(3));
  dxf.add(370, std::int64_t(25));
  dxf.add(60, std::int64_t(1));
  dxf.add(48, 0.5);
  dxf.add(380, std::int64_t(2));
  dxf.add(440, std::int64_t(0x02000011));
  // Group 0 opens the next entity. The read has to stop here and still report success, not take
  // the group as part of this one.
  dxf.add(0, QeString(u"LINE"));
  EXPECT_EQ(e->readDxfFields(&dxf), 0);
  EXPECT_EQ(e->ownerId(), paperSpace);
  EXPECT_EQ(e->layer(), QeString(u"WALLS"));
  EXPECT_EQ(e->linetypeId(), continuous);
  EXPECT_EQ(e->colorIndex(), 3);
  EXPECT_EQ(e->lineWeight(), 25);
  EXPECT_EQ(e->visibility(), QeDb::kInvisible);
  EXPECT_EQ(e->linetypeScale(), 0.5);
  EXPECT_EQ(e->plotStyleNameType(), 2);
  EXPECT_EQ(e->transparency(), 0x02000011u);
}

TEST_F(EntityDxfTest, PaperSpaceFlagMovesOnlyBetweenTheSpaces) {
  struct Case {
    QeDbObjectId owner;
    int flag;
    QeDbObjectId expected;
  };
  // The flag only switches between the two spaces. With 1, model space becomes paper space, paper
  // space stays, and a block definition keeps its entity; with 0, paper space becomes model space.
  for (const Case& c : {Case{modelSpace, 1, paperSpace}, Case{paperSpace, 0, modelSpace}, Case{blockDef, 1, blockDef},
                        Case{paperSpace, 1, paperSpace}}) {
    EntTestEntityPtr e = addEntity();
    EntDxfFiler dxf;
    dxf.db = db.get();
    dxf.add(330, hex(c.owner));
    dxf.add(100, QeString(u"AcDbEntity"));
    dxf.add(67, std::int64_t(c.flag));
    e->readDxfFields(&dxf);
    EXPECT_EQ(e->ownerId(), c.expected);
  }
  // Release 12: no owner group, the flag alone puts it in paper space.
  EntTestEntityPtr e = addEntity(blockDef);
  EntDxfFiler dxf;
  dxf.db = db.get();
  // Here the flag does move an entity out of a block definition, unlike the third case above,
  // where the owner group had named the block explicitly.
  dxf.version = 16;
  dxf.add(8, QeString(u"0"));
  dxf.add(67, std::int64_t(1));
  dxf.add(62, std::int64_t(7));
  EXPECT_EQ(e->readDxfR12Fields(&dxf), 0);
  EXPECT_EQ(e->ownerId(), paperSpace);
  EXPECT_EQ(e->colorIndex(), 7);
}

TEST_F(EntityDxfTest, GraphicsChunksAndAnnouncedSize) {
  EntTestEntityPtr e = addEntity();
  EntDxfFiler dxf;
  dxf.db = db.get();
  dxf.add(100, QeString(u"AcDbEntity"));
  // Successive 310 groups are joined in order: three bytes and two bytes give a size of 5, with
  // the last byte of the second chunk at index 4.
  dxf.addChunk({1, 2, 3});
  dxf.addChunk({4, 5});
  e->readDxfFields(&dxf);
  std::size_t size = 0;
  const std::uint8_t* bytes = e->entityImpl()->graphicsBytes(&size);
  ASSERT_EQ(size, 5u);
  EXPECT_EQ(bytes[4], 5);
  // A size alone leaves the graphics empty.
  EntTestEntityPtr f = addEntity();
  EntDxfFiler sizeOnly;
  sizeOnly.db = db.get();
  sizeOnly.add(100, QeString(u"AcDbEntity"));
  // Group 92 only announces a length. The 40 is remembered apart from the data, so the real
  // graphics size stays 0 until chunks arrive.
  sizeOnly.add(92, std::int64_t(40));
  f->readDxfFields(&sizeOnly);
  f->entityImpl()->graphicsBytes(&size);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(f->entityImpl()->announcedGraphicsSize(), 40);
}

TEST_F(EntityDxfTest, MissingLayerIsCreatedAndUnknownLinetypeIsByLayer) {
  EntTestEntityPtr e = addEntity();
  RecordingAudit audit;
  EntDxfFiler dxf;
  dxf.db = db.get();
  dxf.audit = &audit;
  dxf.add(100, QeString(u"AcDbEntity"));
  dxf.add(8, QeString(u"NEWLAYER"));
  dxf.add(6, QeString(u"NOSUCHTYPE"));
  e->readDxfFields(&dxf);
  EXPECT_EQ(e->layer(), QeString(u"NEWLAYER"));
  EXPECT_FALSE(layers->getIdAt(QeString(u"NEWLAYER")).isNull());
  EXPECT_EQ(e->linetypeId(), byLayer);
  // Only the linetype counts as an error. The missing layer is added to the table without a
  // report, while the unknown linetype becomes ByLayer and is entered as one error, already marked
  // as corrected.
  ASSERT_EQ(audit.reports.size(), 1u);
  EXPECT_EQ(audit.reports[0].value, QeString(u"LineType name \"NOSUCHTYPE\""));
  EXPECT_EQ(audit.errorsFixed(), 1);
}
