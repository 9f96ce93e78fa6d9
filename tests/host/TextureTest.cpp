// Material textures of real drawings: the entries each channel makes
// through a texture manager (files the corpus names are not here, each
// reported once), a bitmap read through the host's raster module and kept
// in the cache, and the screening patterns.

#include "host_test_support.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/render/QeDbMaterial.h"
#include "graphics/gi/material/QeGiMaterialItem.h"
#include "graphics/gi/material/QeGiMaterialTextureManager.h"

namespace
{

// The directory macro is a string literal, so it is wrapped in a std::string before the pieces are
// joined with +.
std::string corpusFile(const std::string& name)
{
  return std::string(LUMETRA_CORPUS_DIR) + "/drawings/" + name;
}

// Counts the file loads it is told of, while attached to the entry class.
class LoadCounter : public QeGiMaterialTextureLoadPE
{
public:
  // Keyed by the name the entry reports, in UTF-8. Indexing creates a missing key at zero, so the
  // first call for a name makes it 1.
  std::map<std::string, int> started, failed, succeeded;
  void loadStarted(const QeString& name, QeDbDatabase*) override { ++started[name.toUtf8()]; }
  void loadSucceeded(const QeString& name, QeDbDatabase*) override { ++succeeded[name.toUtf8()]; }
  void loadFailed(const QeString& name, QeDbDatabase*) override { ++failed[name.toUtf8()]; }
};

// The protocol hangs on the entry class, not on one entry, so texture entries made anywhere in the
// scope report here. The member is built before the constructor body runs and destroyed after the
// destructor body, so the class never holds a pointer to a dead counter.
class CountingAttached
{
public:
  CountingAttached() { QeGiMaterialTextureEntry::desc()->addProtocol(QeGiMaterialTextureLoadPE::desc(), &counter); }
  ~CountingAttached() { QeGiMaterialTextureEntry::desc()->removeProtocol(QeGiMaterialTextureLoadPE::desc()); }
  QeStaticRxObject<LoadCounter> counter;
};

// Counts what the manager asks of its loader.
class CountingLoader : public QeGiDefaultTextureLoader
{
public:
  int loads = 0;
  QeGiMaterialTextureEntryPtr loadTexture(const TextureDeviceData& device, const QeRxClass* dataClass,
                                          const QeGiContext* context, QeGiMaterialTextureLoaderExt* extension,
                                          const QeGiMaterialTexture& texture) override
  {
    // Counted before the base class does the work, so a load that fails counts too. A request
    // answered from the manager's cache never gets here.
    ++loads;
    return QeGiDefaultTextureLoader::loadTexture(device, dataClass, context, extension, texture);
  }
};

// The loader is passed as a plain pointer to an object on the caller's stack. Callers declare it
// before the manager, so the manager is released first.
QeGiMaterialTextureManagerPtr managerWith(QeGiTextureLoader* loader)
{
  QeGiMaterialTextureManagerPtr manager = createMaterialTextureManager();
  manager->setTextureLoader(loader);
  return manager;
}

// Gives the map of one channel, 0 to 6; any other number falls to the normal map. The colour,
// value and method only fill the getters' other output parameters and are dropped.
QeGiMaterialMap mapsOf(const QeDbMaterial& material, int channel)
{
  QeGiMaterialMap map;
  QeGiMaterialColor color;
  double value = 0.0;
  std::int32_t method = 0;
  switch (channel)
  {
  case 0: material.diffuse(color, map); break;
  case 1: material.specular(color, map, value); break;
  case 2: material.reflection(map); break;
  case 3: material.opacity(value, map); break;
  case 4: material.bump(map); break;
  case 5: material.refraction(value, map); break;
  default: material.normalMap(map, method, value); break;
  }
  return map;
}

TEST(MaterialTextures, CorpusMaterialsMakeTheirEntriesAndAMissingFileIsReportedOnce)
{
  const char* drawings[] = {"sample_AC1015.dwg", "sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg",
                            "sample_AC1027.dwg"};
  if (!std::filesystem::exists(corpusFile(drawings[0])))
    GTEST_SKIP() << "no corpus beside the checkout";
  for (const char* name : drawings)
  {
    SCOPED_TRACE(name);
    // The open call hands over a reference, which the smart pointer adopts instead of adding its
    // own.
    QeDbDatabasePtr db(testServices().openDrawingFile(QeString::fromUtf8(corpusFile(name))), kQeAdoptRef);
    // Counter, loader and manager are made anew for each drawing. With a shared cache, a file
    // named by two drawings would be loaded only for the first, and the second drawing's counts
    // would fall short.
    CountingAttached attached;
    QeStaticRxObject<CountingLoader> loader;
    QeGiMaterialTextureManagerPtr manager = managerWith(&loader);
    QeDbObjectPtr opened = db->materialDictionaryId(false).openObjectOrThrow(QeDb::kForRead);
    auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
    ASSERT_TRUE(dictionary);
    int materials = 0, imageMaps = 0;
    std::map<std::string, int> files;
    for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 0); it && !it->done(); it->next())
    {
      QeDbObjectPtr object = it->objectId().openObjectOrThrow(QeDb::kForRead);
      auto* material = dynamic_cast<QeDbMaterial*>(object.get());
      ASSERT_TRUE(material);
      ++materials;
      QeGiMaterialRenderItemPtr item = createMaterialRenderItem();
      for (int c = 0; c < 7; ++c)
      {
        const QeGiMaterialMap map = mapsOf(*material, c);
        // Maps that name no file or carry a texture object are left out, so the files gathered
        // here are exactly the names the manager is asked for.
        if (map.source != 1 || map.sourceFileName.isEmpty() || map.texture)
          continue;
        ++imageMaps;
        // Three maps naming one file raise imageMaps by 3 but add one key here, and so allow one
        // load.
        ++files[map.sourceFileName.toUtf8()];
        QeGiMaterialTextureEntryPtr entry = c == 0 ? item->createPrimaryTexture() : item->createChannelTexture(c);
        QeGiMaterialTextureEntryPtr loaded =
            manager->loadByMaterialMap(TextureDeviceData(), qegiDefaultTextureDataClass(), nullptr, nullptr, map);
        // Even a failed load must give back an entry, since its data is handed on in the next
        // step.
        ASSERT_TRUE(loaded);
        entry->setTextureData(loaded->textureData().get());
        // The file is not here: the channel stays untextured.
        EXPECT_FALSE(entry->isTextureLoaded());
      }
    }
    EXPECT_EQ(materials, 11);
    // Without this, a drawing with no image maps would pass the checks below as 0 equals 0.
    EXPECT_GT(imageMaps, 0);
    // One load, one report per file, however many maps name it.
    EXPECT_EQ(loader.loads, int(files.size()));
    EXPECT_EQ(attached.counter.failed.size(), files.size());
    for (const auto& [file, count] : attached.counter.failed)
      EXPECT_EQ(count, 1) << file;
    EXPECT_TRUE(attached.counter.succeeded.empty());
  }
}

TEST(MaterialTextures, ABitmapLoadsThroughTheHostModuleAndComesBackFromTheCache)
{
  TempFolder folder;
  // Three by two, 24 bits, rows from the bottom, each padded to 12 bytes.
  const std::string pixels = std::string("\x01\x02\x03\x11\x12\x13\x21\x22\x23", 9) + std::string(3, '\0') +
                             std::string("\x31\x32\x33\x41\x42\x43\x51\x52\x53", 9) + std::string(3, '\0');
  // The padding in pixels is made by count, because a literal of zero bytes would end at its first
  // one.
  const std::string file = folder.write("brick.bmp", bmpFile(3, 2, 24, 0, std::string(), pixels));
  RasterModuleInstalled installed;
  CountingAttached attached;
  QeStaticRxObject<CountingLoader> loader;
  QeGiMaterialTextureManagerPtr manager = managerWith(&loader);
  const QeString name = QeString::fromUtf8(file);
  QeGiMaterialTextureEntryPtr entry =
      manager->loadByFileName(TextureDeviceData(), qegiDefaultTextureDataClass(), nullptr, nullptr, name);
  ASSERT_TRUE(entry);
  ASSERT_TRUE(entry->isTextureLoaded());
  QeArray<std::uint32_t> texture;
  std::uint32_t width = 0, height = 0;
  entry->textureData()->textureData(texture, width, height);
  ASSERT_EQ(width, 3u);
  ASSERT_EQ(height, 2u);
  // The first row is the file's first: blue, green, red bytes, opaque.
  EXPECT_EQ(texture[0], 0xFF030201u);
  EXPECT_EQ(texture[1], 0xFF131211u);
  EXPECT_EQ(texture[2], 0xFF232221u);
  // Index 3 is the width, so this pixel starts the second row. It reads 31 32 33 only if the three
  // padding bytes were skipped.
  EXPECT_EQ(texture[3], 0xFF333231u);
  EXPECT_EQ(attached.counter.succeeded[file], 1);

  // Asked again, by name or by a map naming the file: the cached entry.
  QeGiMaterialMap map;
  map.sourceFileName = name;
  // Pointers are compared, so a second entry with equal pixels would not do.
  EXPECT_EQ(manager->loadByFileName(TextureDeviceData(), qegiDefaultTextureDataClass(), nullptr, nullptr, name).get(),
            entry.get());
  EXPECT_EQ(manager->loadByMaterialMap(TextureDeviceData(), qegiDefaultTextureDataClass(), nullptr, nullptr, map).get(),
            entry.get());
  EXPECT_EQ(loader.loads, 1);
  EXPECT_EQ(attached.counter.started[file], 1);
}

TEST(MaterialTextures, ScreeningPatterns)
{
  QeGiMaterialTextureEntryPtr entry = createMaterialTextureEntry();
  auto whites = [&](double fraction) {
    // The load runs first whatever the fraction; only a negative fraction may return false, and
    // its pixels are still checked.
    EXPECT_TRUE(entry->loadScreenPattern(TextureDeviceData(), qegiDefaultTextureDataClass(), nullptr, fraction) ||
                fraction < 0.0);
    QeArray<std::uint32_t> pixels;
    std::uint32_t width = 0, height = 0;
    entry->textureData()->textureData(pixels, width, height);
    EXPECT_EQ(width, 8u);
    EXPECT_EQ(height, 8u);
    std::string bits;
    // Zero means all four bytes, alpha included. Any other colour becomes '?', which breaks the
    // string comparisons below.
    for (std::uint32_t p : pixels)
      bits += p == 0xFFFFFFFFu ? '1' : (p == 0 ? '0' : '?');
    return bits;
  };
  // 0.5 is row 53, "57aa55aa75aa55aa": pattern row 0 is 0x57, bit 0 first.
  const std::string half = whites(0.5);
  // 0x57 is 01010111 in binary; read from bit 0 upward it gives 11101010.
  EXPECT_EQ(half.substr(0, 8), "11101010");
  // Offset 32 is row 4 of eight pixels, byte 0x75, which reads 10101110 from bit 0.
  EXPECT_EQ(half.substr(32, 8), "10101110");
  EXPECT_EQ(half, std::string("11101010" "01010101" "10101010" "01010101" "10101110" "01010101" "10101010"
                              "01010101"));
  // 0 is row 3: two white pixels; 0.97 and above all white; -0.04 and
  // below all black.
  const std::string zero = whites(0.0);
  // Only the number of white pixels is checked, not their places.
  EXPECT_EQ(std::count(zero.begin(), zero.end(), '1'), 2);
  EXPECT_EQ(whites(0.97), std::string(64, '1'));
  EXPECT_EQ(whites(3.0), std::string(64, '1'));
  // The same entry served the all-white pattern just before, so this load must replace each of the
  // 64 pixels.
  EXPECT_EQ(whites(-0.04), std::string(64, '0'));
}

} // namespace
