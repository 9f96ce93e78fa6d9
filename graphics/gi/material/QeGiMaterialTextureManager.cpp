/*
 * Keeps a list of pairs, each a texture and the entry loaded for it, so that a request for an
 * equal texture gets the same entry again. File names are wrapped in an image-file texture, and
 * maps are resolved to a texture or a file name, so the calls end in one search and one link by
 * texture. A load searches the list, asks the loader if nothing is found, and links the result.
 * m_mode decides which textures can be keys: any for 1, none for 2, otherwise image files only.
 */
#include "graphics/gi/material/QeGiMaterialTextureManager.h"

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/material/QeGiMaterialSupport.h"

QE_GI_DEFINE_MEMBERS(QeGiMaterialTextureManager, QeRxObject, kQeGiClassMaterialTextureManager)

namespace {

// The key of a file name: an image-file texture carrying it.
QeSmartPtr<QeGiImageFileTexture> fileKey(const QeString& fileName) {
  QeSmartPtr<QeGiImageFileTexture> key = QeGiImageFileTexture::createObject();
  key->setSourceFileName(fileName);
  return key;
}

}  // namespace

bool QeGiMaterialTextureManagerImpl::keyable(const QeGiMaterialTexture& texture) const {
  // Search and link both ask this, so a texture that can't be a key is neither stored nor looked
  // for. isLinked and unlink don't ask and walk the list in every mode.
  if (m_mode == 2) return false;
  return m_mode == 1 || dynamic_cast<const QeGiImageFileTexture*>(&texture) != nullptr;
}

QeGiMaterialTextureEntryPtr QeGiMaterialTextureManagerImpl::findByTexture(const QeGiMaterialTexture& texture) {
  if (!keyable(texture)) return QeGiMaterialTextureEntryPtr();
  // Keys are compared by value with isEqualTo, not by address; a file name gets a fresh key
  // texture on each call and would otherwise never match.
  for (const Pair& pair : m_pairs)
    if (pair.texture->isEqualTo(&texture)) return pair.entry;
  return QeGiMaterialTextureEntryPtr();
}

QeGiMaterialTextureEntryPtr QeGiMaterialTextureManagerImpl::findByFileName(const QeString& fileName) {
  if (m_mode == 2) return QeGiMaterialTextureEntryPtr();
  return findByTexture(*fileKey(fileName));
}

QeGiMaterialTextureEntryPtr QeGiMaterialTextureManagerImpl::findByMaterialMap(const QeGiMaterialMap& map) {
  if (map.source != 1 && map.source != 2) return QeGiMaterialTextureEntryPtr();
  // The map's texture object is used only in mode 1. In mode 0 the search goes by the file name,
  // even if the map has a texture.
  if (map.texture && m_mode == 1) return findByTexture(*map.texture);
  if (map.source == 1 && !map.sourceFileName.isEmpty() && m_mode != 2) return findByFileName(map.sourceFileName);
  return QeGiMaterialTextureEntryPtr();
}

QeGiMaterialTextureEntryPtr QeGiMaterialTextureManagerImpl::loadByTexture(const TextureDeviceData& device,
                                                                          const QeRxClass* dataClass,
                                                                          const QeGiContext* context,
                                                                          QeGiMaterialTextureLoaderExt* extension,
                                                                          const QeGiMaterialTexture& texture) {
  // A cached entry is returned as it stands; device and dataClass are not compared with those it
  // was loaded with.
  if (QeGiMaterialTextureEntryPtr cached = findByTexture(texture)) return cached;
  if (!m_loader || !m_loader->canLoadTexture(texture)) return QeGiMaterialTextureEntryPtr();
  QeGiMaterialTextureEntryPtr entry = m_loader->loadTexture(device, dataClass, context, extension, texture);
  // The entry is linked without asking whether it holds pixels, so a later request finds it in the
  // list and doesn't load again. For a texture that can't be a key the link does nothing, and each
  // request goes to the loader.
  if (entry) linkByTexture(texture, entry.get());
  return entry;
}

QeGiMaterialTextureEntryPtr QeGiMaterialTextureManagerImpl::loadByFileName(const TextureDeviceData& device,
                                                                           const QeRxClass* dataClass,
                                                                           const QeGiContext* context,
                                                                           QeGiMaterialTextureLoaderExt* extension,
                                                                           const QeString& fileName) {
  return loadByTexture(device, dataClass, context, extension, *fileKey(fileName));
}

QeGiMaterialTextureEntryPtr QeGiMaterialTextureManagerImpl::loadByMaterialMap(const TextureDeviceData& device,
                                                                              const QeRxClass* dataClass,
                                                                              const QeGiContext* context,
                                                                              QeGiMaterialTextureLoaderExt* extension,
                                                                              const QeGiMaterialMap& map) {
  if (map.source != 1 && map.source != 2) return QeGiMaterialTextureEntryPtr();
  if (map.texture) return loadByTexture(device, dataClass, context, extension, *map.texture);
  if (map.source == 1 && !map.sourceFileName.isEmpty())
    return loadByFileName(device, dataClass, context, extension, map.sourceFileName);
  return QeGiMaterialTextureEntryPtr();
}

void QeGiMaterialTextureManagerImpl::linkByTexture(const QeGiMaterialTexture& texture,
                                                   QeGiMaterialTextureEntry* entry) {
  if (!keyable(texture)) return;
  for (Pair& pair : m_pairs)
    if (pair.texture->isEqualTo(&texture)) {
      // An equal texture keeps its old key and only the entry changes, so linking the same texture
      // again adds no second pair.
      pair.entry = entry;
      return;
    }
  // The pair points to the caller's own texture, not to a copy, so changing that texture later
  // changes the key too.
  m_pairs.push_back(Pair{QeGiMaterialTexturePtr(const_cast<QeGiMaterialTexture*>(&texture)),
                         QeGiMaterialTextureEntryPtr(entry)});
}

void QeGiMaterialTextureManagerImpl::linkByFileName(const QeString& fileName, QeGiMaterialTextureEntry* entry) {
  if (m_mode == 2) return;
  linkByTexture(*fileKey(fileName), entry);
}

void QeGiMaterialTextureManagerImpl::linkByMaterialMap(const QeGiMaterialMap& map, QeGiMaterialTextureEntry* entry) {
  if (map.source != 1 && map.source != 2) return;
  // Chooses between texture and file name as findByMaterialMap does, so an entry linked by a map
  // is found by the same map.
  if (map.texture && m_mode == 1)
    linkByTexture(*map.texture, entry);
  else if (map.source == 1 && !map.sourceFileName.isEmpty() && m_mode != 2)
    linkByFileName(map.sourceFileName, entry);
}

bool QeGiMaterialTextureManagerImpl::isLinked(const QeGiMaterialTextureEntry* entry) const {
  for (const Pair& pair : m_pairs)
    if (pair.entry.get() == entry) return true;
  return false;
}

void QeGiMaterialTextureManagerImpl::unlink(const QeGiMaterialTextureEntry* entry) {
  // Removes only the first pair with this entry; one linked under two textures needs two calls.
  // The return must follow the erase, which makes the iterator invalid.
  for (auto it = m_pairs.begin(); it != m_pairs.end(); ++it)
    if (it->entry.get() == entry) {
      m_pairs.erase(it);
      return;
    }
}

QeGiMaterialTextureEntryPtr QeGiDefaultTextureLoader::loadTexture(const TextureDeviceData& device,
                                                                   const QeRxClass* dataClass,
                                                                   const QeGiContext* context,
                                                                   QeGiMaterialTextureLoaderExt* extension,
                                                                   const QeGiMaterialTexture& texture) {
  QeGiMaterialTextureEntryPtr entry = createMaterialTextureEntry();
  // The result is dropped and the entry returned even when the load failed; isTextureLoaded on the
  // entry tells the two cases apart.
  entry->loadTexture(device, dataClass, context, &texture, extension);
  return entry;
}

QeGiMaterialTextureManagerPtr createMaterialTextureManager() {
  return qegiCreateThroughClass<QeGiMaterialTextureManager>(kQeGiClassMaterialTextureManager);
}
