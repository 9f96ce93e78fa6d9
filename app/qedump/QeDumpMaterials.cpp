// --materials: each material of the drawing with the texture entry of each
// of its seven channels (kind, size in pixels, source), made through a
// render item and a texture manager as a renderer would; an image file that
// cannot be read is named once for the whole drawing.

#include <ostream>
#include <string>

#include "app/qedump/QeDump.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/render/QeDbMaterial.h"
#include "graphics/gi/QeGiMaterialTraits.h"
#include "graphics/gi/material/QeGiMaterialItem.h"
#include "graphics/gi/material/QeGiMaterialTextureManager.h"

namespace {

// The order is a contract: the index picks the map filled by channelMaps, the bit tested in
// channelFlags and the number passed to createChannelTexture.
constexpr const char* kChannelNames[7] = {"diffuse", "specular", "reflection", "opacity",
                                          "bump",    "refraction", "normal"};

// The maps of the material in channel order.
void channelMaps(const QeDbMaterial& material, QeGiMaterialMap (&maps)[7]) {
  // These three only receive what the getters return beside the map; their contents are
  // overwritten from call to call and then dropped.
  QeGiMaterialColor color;
  double value = 0.0;
  std::int32_t method = 0;
  material.diffuse(color, maps[0]);
  material.specular(color, maps[1], value);
  material.reflection(maps[2]);
  material.opacity(value, maps[3]);
  material.bump(maps[4]);
  material.refraction(value, maps[5]);
  material.normalMap(maps[6], method, value);
}

// A texture object decides before the file name does, and a source other than 1 or 2 is "none"
// whatever else the map holds. Source 1 without a texture but with a file name is "image"; source
// 2 without a texture is "none".
std::string kindOf(const QeGiMaterialMap& map) {
  if (map.source != 1 && map.source != 2) return "none";
  if (map.texture) {
    if (dynamic_cast<const QeGiImageFileTexture*>(map.texture.get())) return "image";
    if (dynamic_cast<const QeGiWoodTexture*>(map.texture.get())) return "wood";
    if (dynamic_cast<const QeGiMarbleTexture*>(map.texture.get())) return "marble";
    return "generic";
  }
  return map.source == 1 && !map.sourceFileName.isEmpty() ? "image" : "none";
}

// An image texture gives its own file name, another kind of texture gives an empty one, and the
// map's name is used just when there is no texture object.
QeString fileOf(const QeGiMaterialMap& map) {
  if (const auto* file = dynamic_cast<const QeGiImageFileTexture*>(map.texture.get())) return file->sourceFileName();
  return map.texture ? QeString() : map.sourceFileName;
}

}  // namespace

void qedumpMaterials(QeDbDatabase* db, std::ostream& out) {
  const QeDbObjectId dictionaryId = db->materialDictionaryId(false);
  if (dictionaryId.isNull()) return;
  QeDbObjectPtr opened = dictionaryId.openObjectOrThrow(QeDb::kForRead);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!dictionary) return;
  // One manager serves the whole drawing, so a map loaded for one material can be found again for
  // a later one. Making it inside the loop would repeat the missing-file lines.
  QeGiMaterialTextureManagerPtr manager = createMaterialTextureManager();
  manager->setTextureLoader(QeRxObjectImpl<QeGiDefaultTextureLoader, QeGiTextureLoader>::createObject().get());
  const QeRxClass* dataClass = qegiDefaultTextureDataClass();
  const TextureDeviceData device;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 0); it && !it->done(); it->next()) {
    QeDbObjectPtr object = it->objectId().openObjectOrThrow(QeDb::kForRead);
    const auto* material = dynamic_cast<const QeDbMaterial*>(object.get());
    if (!material) continue;
    out << "material \"" << it->name().toUtf8() << "\"\n";
    QeGiMaterialMap maps[7];
    channelMaps(*material, maps);
    QeGiMaterialRenderItemPtr item = createMaterialRenderItem();
    for (int c = 0; c < 7; ++c) {
      out << "  " << kChannelNames[c] << ": ";
      // Channel c is on when bit c is set: opacity, index 3, is tested with 8. A channel that is
      // off is told apart from one that is on but has no usable map, which prints "none".
      if (!(material->channelFlags() & (1 << c))) {
        out << "off\n";
        continue;
      }
      const std::string kind = kindOf(maps[c]);
      if (kind == "none") {
        out << "none\n";
        continue;
      }
      // Asked before the load below, because afterwards the map could be found on account of that
      // very load and a missing file would never be reported.
      const bool cached = !manager->findByMaterialMap(maps[c]).isNull();
      QeGiMaterialTextureEntryPtr loaded = manager->loadByMaterialMap(device, dataClass, nullptr, nullptr, maps[c]);
      // Channel 0 goes into the item's primary texture, the others into numbered channel textures.
      QeGiMaterialTextureEntryPtr entry = c == 0 ? item->createPrimaryTexture() : item->createChannelTexture(c);
      QeGiMaterialTextureDataPtr data = loaded ? loaded->textureData() : QeGiMaterialTextureDataPtr();
      entry->setTextureData(data.get());
      // The sizes stay 0 when the load gives no data, so the line then reads 0 x 0.
      std::uint32_t width = 0, height = 0;
      if (data) {
        QeArray<std::uint32_t> pixels;
        data->textureData(pixels, width, height);
      }
      const QeString file = fileOf(maps[c]);
      out << kind << " " << width << " x " << height << " "
          << (kind == "image" ? "\"" + file.toUtf8() + "\"" : std::string("procedural"))
          << (entry->isTextureLoaded() ? "" : " (not loaded)") << "\n";
      // Three conditions must hold: the map names an image, it was not in the manager before this
      // channel, and no texture was loaded. Procedural kinds have no file to miss.
      if (kind == "image" && !cached && !entry->isTextureLoaded())
        out << "  missing image file \"" << file.toUtf8() << "\"\n";
    }
  }
}
