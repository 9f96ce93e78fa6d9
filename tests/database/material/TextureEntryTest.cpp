// Texture data, texture entries, the texture manager's cache in its three
// modes and the material items that hold entries.
#include <gtest/gtest.h>

#include <vector>

#include "../conveyor/conveyor_support.h"
#include "graphics/gi/material/QeGiMaterialItem.h"
#include "graphics/gi/material/QeGiMaterialTextureManager.h"
#include "kernel/QeError.h"

namespace {

// Follows texture data from one entry up to the material item that holds it. An entry is filled
// from a procedural texture, a file, a map or a screening fraction, and a loader extension may
// supply the data or be told of it. The manager asks its loader for entries and decides by mode
// which of them later lookups find again, while a render item keeps a primary entry and six
// channel entries. Helper classes count their calls, so a test can tell a load from a cache hit.
// Sameness of entries is judged by address, with earlier entries held in smart pointers so that
// their addresses cannot be reused.
class TextureEntryTest : public GiModuleSuite {};

// Builds a new object on each call, always with equal colours and parameters. The cache test
// relies on that to look up one wood with another, and the picture test repeats the same values as
// 0xC08040, 0x603010, 1.0, 1.0 and 0.25.
QeSmartPtr<QeGiWoodTexture> woodTexture() {
  QeSmartPtr<QeGiWoodTexture> wood = QeGiWoodTexture::createObject();
  QeGiMaterialColor c1, c2;
  c1.color.setRgb(0xC0, 0x80, 0x40);
  c2.color.setRgb(0x60, 0x30, 0x10);
  wood->setColor1(c1);
  wood->setColor2(c2);
  wood->setParameter1(1.0);
  wood->setParameter2(1.0);
  wood->setParameter3(0.25);
  return wood;
}

// Gives empty data for every file, and counts.
class EmptyDataExtension : public QeGiMaterialTextureLoaderExt {
public:
  int files = 0;
  // Hands back data of the requested class without putting pixels in it, so a load can succeed
  // while the entry still counts as not loaded.
  QeGiMaterialTextureDataPtr loadFileTexture(const TextureDeviceData&, const QeRxClass* dataClass,
                                             const QeGiContext*, QeGiMaterialTextureEntry*, const QeString&) override {
    ++files;
    QeRxObjectPtr made = dataClass->newInstance();
    return QeGiMaterialTextureDataPtr(made);
  }
  // Null data here leaves the picture to the entry, which generates it and then reports through
  // proceduralTextureGenerated; that is why one procedural load brings generated to 1.
  QeGiMaterialTextureDataPtr loadProceduralTexture(const TextureDeviceData&, const QeRxClass*, const QeGiContext*,
                                                   const QeGiMaterialTexture&) override {
    return QeGiMaterialTextureDataPtr();
  }
  void fileTextureLoaded(const QeString&, QeGiMaterialTextureData*) override {}
  void proceduralTextureGenerated(const QeGiMaterialTexture&, QeGiMaterialTextureData*) override { ++generated; }
  int generated = 0;
};

TEST_F(TextureEntryTest, ProceduralMapsExtensionsAndSizes) {
  const QeRxClass* dataClass = qegiDefaultTextureDataClass();
  QeGiMaterialTextureEntryPtr entry = createMaterialTextureEntry();
  EXPECT_EQ(entry->proceduralWidth(), 256u);
  EXPECT_EQ(entry->proceduralScale(), 1.0);
  QeSmartPtr<QeGiWoodTexture> wood = woodTexture();
  QeStaticRxObject<EmptyDataExtension> extension;
  ASSERT_TRUE(entry->loadTexture(TextureDeviceData(), dataClass, nullptr, wood.get(), &extension));
  EXPECT_EQ(extension.generated, 1);
  QeArray<std::uint32_t> pixels;
  std::uint32_t width = 0, height = 0;
  entry->textureData()->textureData(pixels, width, height);
  // Both sizes must hold before going on, because the comparison below reads 256 * 256 pixels from
  // this array.
  ASSERT_EQ(width, 256u);
  ASSERT_EQ(height, 256u);
  // The same picture as the generator's own with the colours as pixels.
  QeGiProceduralGeneratorPtr generator = createProceduralGenerator();
  std::vector<std::uint32_t> direct(256 * 256);
  TexturePixelBlock block{direct.data(), 256, 256};
  // Arguments mirror woodTexture(), and the closing 1.0 equals the entry's default scale, so any
  // difference in pixels would come from how the entry passes its values on.
  generator->generateProceduralWood(0xC08040u, 0x603010u, 1.0, 1.0, 0.25, block, 1.0);
  EXPECT_TRUE(std::equal(direct.begin(), direct.end(), pixels.data()));

  // A loader extension's data ends a file load with true, empty or not.
  QeGiMaterialTextureEntryPtr file = createMaterialTextureEntry();
  EXPECT_TRUE(file->loadFileTexture(TextureDeviceData(), dataClass, nullptr, QeString(u"x.bmp"), &extension));
  EXPECT_FALSE(file->isTextureLoaded());
  EXPECT_EQ(extension.files, 1);

  // Maps: source 0, or procedural without a texture, load nothing.
  QeGiMaterialMap none(0);
  // The file name is filled in so that only source 0 can be the reason for loading nothing.
  none.sourceFileName = QeString(u"x.bmp");
  EXPECT_FALSE(file->loadMapTexture(TextureDeviceData(), dataClass, nullptr, none, nullptr));
  EXPECT_FALSE(file->loadMapTexture(TextureDeviceData(), dataClass, nullptr, QeGiMaterialMap(2), nullptr));

  // A size past the picture limit is refused before anything is made.
  QeGiMaterialTextureEntryPtr huge = createMaterialTextureEntry();
  // 100000 x 100000 is 10^10 pixels, more than 32 bits can count.
  huge->setProceduralSize(100000, 100000);
  EXPECT_FALSE(huge->loadTexture(TextureDeviceData(), dataClass, nullptr, wood.get(), nullptr));
  EXPECT_FALSE(huge->isTextureLoaded());
  // 2^16 x 2^15 is 2^31 pixels and is refused; 2^14 x 2^14 is 2^28 and passes. The limit lies
  // somewhere from 2^28 up to, but not including, 2^31.
  EXPECT_FALSE(qegiTextureSizeAccepted(1u << 16, 1u << 15));
  EXPECT_TRUE(qegiTextureSizeAccepted(1u << 14, 1u << 14));
  QeRxObjectPtr made = dataClass->newInstance();
  QeGiMaterialTextureDataPtr data(made);
  // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32-bit arithmetic, so the check has to work on
  // a wider product. The null pixel pointer means the refusal must also come before any pixel is
  // read.
  const TexturePixelBlock tooLarge{nullptr, 0x10000u, 0x10000u};
  try {
    data->setTextureData(TextureDeviceData(), tooLarge);
    ADD_FAILURE() << "a block past the limit was taken";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeInvalidInput);
  }
  // Width 0: height 0.
  std::uint32_t one = 7;
  // A zero width makes the given height of 5 meaningless, so the data reports 0 for it and counts
  // as having none, even though the pixel pointer is valid.
  data->setTextureData(TextureDeviceData(), TexturePixelBlock{&one, 0, 5});
  data->textureData(pixels, width, height);
  EXPECT_EQ(height, 0u);
  EXPECT_FALSE(data->haveData());

  // A data class that makes something else.
  try {
    // The class is a real one that can be instantiated, but its objects are not texture data. The
    // entry must report that with an error rather than return false.
    entry->loadScreenPattern(TextureDeviceData(), qegiClassAt(kQeGiClassMaterialItem), nullptr, 0.5);
    ADD_FAILURE() << "a material item taken for texture data";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeNotThatKindOfClass);
  }
}

// A fraction picks its screening row 3 + its hundredths, clamped: every
// pattern 8 x 8, white where its row's bit is set (byte y row y, bit x
// column x).
TEST_F(TextureEntryTest, AFractionPicksItsScreeningPattern) {
  struct Case {
    double fraction;
    // An empty initialiser zeroes all eight bytes, which is how the {} cases below expect a wholly
    // black pattern.
    std::uint8_t bytes[8];
  } const cases[] = {
      {0.0, {0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00}},   // row 3: two white pixels
      {0.5, {0x57, 0xaa, 0x55, 0xaa, 0x75, 0xaa, 0x55, 0xaa}},   // row 53
      {0.97, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},  // row 99 and beyond: all white
      {2.0, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
      {-0.04, {}},  // row 0 and below: all black
      {-1.0, {}},
  };
  // Worked rows: 0.5 gives 3 + 50 = 53, 0.97 gives 100 and 2.0 gives 203, both held at the last
  // row, while -0.04 gives -1 and is held at row 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    QeGiMaterialTextureEntryPtr entry = createMaterialTextureEntry();
    ASSERT_TRUE(entry->loadScreenPattern(TextureDeviceData(), qegiDefaultTextureDataClass(), nullptr, c.fraction));
    QeArray<std::uint32_t> pixels;
    std::uint32_t width = 0, height = 0;
    entry->textureData()->textureData(pixels, width, height);
    ASSERT_EQ(width, 8u);
    ASSERT_EQ(height, 8u);
    ASSERT_EQ(pixels.length(), 64u);
    // Pixel i takes bit i % 8 of byte i / 8. For fraction 0.0, bytes 0x01 and 0x10 in rows 0 and 4
    // make just pixels 0 and 36 white, since 36 is row 4, column 4.
    for (unsigned i = 0; i < 64; ++i)
      EXPECT_EQ(pixels[i], (c.bytes[i / 8] >> (i % 8)) & 1u ? 0xFFFFFFFFu : 0u) << i;
  }
}

// Makes a fresh entry for every texture and counts.
class EveryTimeLoader : public QeGiDefaultTextureLoader {
public:
  int loads = 0;
  // The entry comes back unfilled, which is enough here: the cache tests look at which entry is
  // returned, not at its picture. Only loads by texture are counted, as file loads do not come
  // through this override.
  QeGiMaterialTextureEntryPtr loadTexture(const TextureDeviceData&, const QeRxClass*, const QeGiContext*,
                                          QeGiMaterialTextureLoaderExt*, const QeGiMaterialTexture&) override {
    ++loads;
    return createMaterialTextureEntry();
  }
};

TEST_F(TextureEntryTest, TheManagerCachesByMode) {
  QeStaticRxObject<EveryTimeLoader> loader;
  QeGiMaterialTextureManagerPtr manager = createMaterialTextureManager();
  manager->setTextureLoader(&loader);
  const QeRxClass* dataClass = qegiDefaultTextureDataClass();
  // Goes through the manager rather than the loader, so a call that is answered from the cache
  // leaves loader.loads unchanged.
  auto load = [&](const QeGiMaterialTexture& t) {
    return manager->loadByTexture(TextureDeviceData(), dataClass, nullptr, nullptr, t);
  };
  QeSmartPtr<QeGiWoodTexture> wood = woodTexture();
  // Mode 0: image files only; wood loads every time and is never found.
  QeGiMaterialTextureEntryPtr first = load(*wood);
  // The variable first keeps the earlier entry alive, so a different address proves a second load.
  EXPECT_NE(load(*wood).get(), first.get());
  EXPECT_EQ(loader.loads, 2);
  EXPECT_TRUE(manager->findByTexture(*wood).isNull());
  EXPECT_FALSE(manager->isLinked(first.get()));
  QeGiMaterialTextureEntryPtr a =
      manager->loadByFileName(TextureDeviceData(), dataClass, nullptr, nullptr, QeString(u"a.bmp"));
  EXPECT_EQ(manager->findByFileName(QeString(u"a.bmp")).get(), a.get());
  // File name keys are case-sensitive: A.bmp does not find a.bmp.
  EXPECT_TRUE(manager->findByFileName(QeString(u"A.bmp")).isNull());
  // A map holding a texture falls back to its file name in mode 0 when its
  // source is a file, and finds nothing when procedural.
  QeGiMaterialMap map;
  map.sourceFileName = QeString(u"a.bmp");
  map.texture = QeGiMaterialTexturePtr(wood.get());
  EXPECT_EQ(manager->findByMaterialMap(map).get(), a.get());
  // The map still carries the name a.bmp, so the null result shows that a procedural source does
  // not fall back to the file name.
  map.source = 2;
  EXPECT_TRUE(manager->findByMaterialMap(map).isNull());
  // Another entry under an equal key replaces the first.
  QeGiMaterialTextureEntryPtr b = createMaterialTextureEntry();
  // One key leads to one entry. Linking b under a.bmp drops a from the manager, though the test's
  // own pointer keeps a alive for the isLinked check.
  manager->linkByFileName(QeString(u"a.bmp"), b.get());
  EXPECT_FALSE(manager->isLinked(a.get()));
  EXPECT_TRUE(manager->isLinked(b.get()));
  // Unlinking takes the key away with the entry; the lookup does not go back to the replaced a.
  manager->unlink(b.get());
  EXPECT_TRUE(manager->findByFileName(QeString(u"a.bmp")).isNull());

  // Mode 1: every texture.
  manager->setMode(1);
  QeGiMaterialTextureEntryPtr cachedWood = load(*wood);
  // A second wood object with equal contents finds the entry, so the key is built from colours and
  // parameters and not from the object's address.
  EXPECT_EQ(load(*woodTexture()).get(), cachedWood.get());
  // This is the same procedural map that found nothing in mode 0; it now resolves through its
  // texture.
  EXPECT_EQ(manager->findByMaterialMap(map).get(), cachedWood.get());

  // Mode 2: nothing kept, everything loaded.
  manager->clear();
  manager->setMode(2);
  // Taken as a starting point because the earlier modes have already added to the counter.
  const int before = loader.loads;
  load(*wood);
  load(*wood);
  EXPECT_EQ(loader.loads, before + 2);
  EXPECT_TRUE(manager->findByTexture(*wood).isNull());
  // Even an explicit link is dropped in mode 2, so callers cannot rely on linking to keep an
  // entry.
  manager->linkByTexture(*wood, b.get());
  EXPECT_FALSE(manager->isLinked(b.get()));
}

TEST_F(TextureEntryTest, MaterialItemsHoldFreshEntries) {
  QeGiMaterialRenderItemPtr item = createMaterialRenderItem();
  EXPECT_FALSE(item->havePrimaryTexture());
  // Each create call makes a new entry and puts it in place of the previous one. Holding one while
  // two is made keeps the address comparison meaningful.
  QeGiMaterialTextureEntryPtr one = item->createPrimaryTexture();
  QeGiMaterialTextureEntryPtr two = item->createPrimaryTexture();
  EXPECT_NE(one.get(), two.get());
  EXPECT_EQ(item->primaryTexture().get(), two.get());
  item->setValue(9);
  EXPECT_FALSE(item->differsFrom(item->value()));
  EXPECT_TRUE(item->differsFrom(8));
  // Removing a channel that was never created must do no harm.
  item->removeChannelTexture(4);
  EXPECT_FALSE(item->haveChannelTexture(4));
  QeGiMaterialTextureEntryPtr bump = item->createChannelTexture(4);
  EXPECT_TRUE(item->haveChannelTexture(4));
  EXPECT_EQ(item->channelTexture(4).get(), bump.get());
  EXPECT_FALSE(item->haveChannelTexture(3));
  // Channel numbers run from 1 to 6; 7 gives a null entry instead of an error.
  EXPECT_TRUE(item->channelTexture(7).isNull());
  QeGiMaterialItemPtr plain = QeGiMaterialItem::cast(item.get());
  EXPECT_FALSE(plain.isNull());
  // The mapper accepts an entry that already serves as channel 4 and returns that same entry, not
  // a copy.
  item->setMapper(bump.get());
  EXPECT_EQ(item->mapper().get(), bump.get());
}

TEST_F(TextureEntryTest, EachChannelOfARenderItemHasItsOwnOperations) {
  QeGiMaterialRenderItemPtr item = createMaterialRenderItem();
  // The pointers to members below are applied to the object itself with .*, hence a plain
  // reference instead of the smart pointer.
  QeGiMaterialRenderItem& ops = *item;
  using Make = QeGiMaterialTextureEntryPtr (QeGiMaterialRenderItem::*)();
  using Get = QeGiMaterialTextureEntryPtr (QeGiMaterialRenderItem::*)() const;
  using Have = bool (QeGiMaterialRenderItem::*)() const;
  using Drop = void (QeGiMaterialRenderItem::*)();
  // Ties a channel number to its four named operations, so one loop can check all six channels and
  // catch a named method wired to the wrong channel.
  struct ChannelOps {
    int k;
    Make make;
    Get get;
    Have have;
    Drop drop;
  };
  const ChannelOps channels[] = {
      {1, &QeGiMaterialRenderItem::createChannel1Texture, &QeGiMaterialRenderItem::channel1Texture,
       &QeGiMaterialRenderItem::haveChannel1Texture, &QeGiMaterialRenderItem::removeChannel1Texture},
      {2, &QeGiMaterialRenderItem::createChannel2Texture, &QeGiMaterialRenderItem::channel2Texture,
       &QeGiMaterialRenderItem::haveChannel2Texture, &QeGiMaterialRenderItem::removeChannel2Texture},
      {3, &QeGiMaterialRenderItem::createChannel3Texture, &QeGiMaterialRenderItem::channel3Texture,
       &QeGiMaterialRenderItem::haveChannel3Texture, &QeGiMaterialRenderItem::removeChannel3Texture},
      {4, &QeGiMaterialRenderItem::createChannel4Texture, &QeGiMaterialRenderItem::channel4Texture,
       &QeGiMaterialRenderItem::haveChannel4Texture, &QeGiMaterialRenderItem::removeChannel4Texture},
      {5, &QeGiMaterialRenderItem::createChannel5Texture, &QeGiMaterialRenderItem::channel5Texture,
       &QeGiMaterialRenderItem::haveChannel5Texture, &QeGiMaterialRenderItem::removeChannel5Texture},
      {6, &QeGiMaterialRenderItem::createChannel6Texture, &QeGiMaterialRenderItem::channel6Texture,
       &QeGiMaterialRenderItem::haveChannel6Texture, &QeGiMaterialRenderItem::removeChannel6Texture},
  };
  // Each channel's operations reach that channel alone, and the numbered
  // forms the same entry.
  for (const ChannelOps& c : channels) {
    SCOPED_TRACE(c.k);
    // The extra parentheses are required, as a call binds tighter than .* does. Channels are
    // filled in ascending order, so channel k must still be empty here.
    EXPECT_FALSE((ops.*c.have)());
    QeGiMaterialTextureEntryPtr first = (ops.*c.make)();
    QeGiMaterialTextureEntryPtr entry = (ops.*c.make)();
    EXPECT_NE(first.get(), entry.get());
    EXPECT_EQ((ops.*c.get)().get(), entry.get());
    EXPECT_EQ(item->channelTexture(c.k).get(), entry.get());
    // At k = 3 channels 1 to 3 must be present and 4 to 6 absent. This holds only while the table
    // stays sorted by k.
    for (const ChannelOps& other : channels)
      EXPECT_EQ((ops.*other.have)(), other.k <= c.k) << other.k;
  }
  // Each channel is dropped twice to show that removing an empty one is harmless.
  for (const ChannelOps& c : channels) {
    (ops.*c.drop)();
    (ops.*c.drop)();
    EXPECT_FALSE(item->haveChannelTexture(c.k));
  }
  // The primary texture is separate from the channels: filling and dropping all six never created
  // it.
  EXPECT_FALSE(item->havePrimaryTexture());
}

}  // namespace
