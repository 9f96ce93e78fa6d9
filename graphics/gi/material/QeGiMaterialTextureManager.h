/*
 * Keeps a flat list of texture and entry pairs behind an abstract interface: callers work with the
 * interface, while pairs, mode and loader live in the implementation. Finding, loading and linking
 * each come in three forms, by file name, by texture and by material map. The load calls also
 * carry the device, data class, context and extension that a loader's loadTexture() takes, so a
 * loader must be installed before a missing entry can be made. Setting the mode or the loader
 * leaves the pairs already held as they are.
 */
#pragma once
// A cache of texture entries keyed by the texture they were made from (a
// file name stands as an image-file texture carrying it). Mode 0 caches
// image files only, 1 every texture, 2 nothing. Textures not yet cached
// come from a loader the owner installs.

#include <cstdint>
#include <vector>

#include "graphics/gi/material/QeGiMaterialTextureEntry.h"

// What the owner of a manager installs to make the entries it lacks.
class QeGiTextureLoader : public QeRxObject {
public:
  // Answered for one texture at a time, so a loader can take some textures and decline others. No
  // device or context comes in, so the texture itself has to be enough to judge by.
  virtual bool canLoadTexture(const QeGiMaterialTexture& texture) = 0;
  // The four arguments before the texture match those of the manager's load calls, so a manager
  // can hand them through unchanged.
  virtual QeGiMaterialTextureEntryPtr loadTexture(const TextureDeviceData& device, const QeRxClass* dataClass,
                                                  const QeGiContext* context, QeGiMaterialTextureLoaderExt* extension,
                                                  const QeGiMaterialTexture& texture) = 0;
};
using QeGiTextureLoaderPtr = QeSmartPtr<QeGiTextureLoader>;

class QeGiMaterialTextureManager : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiMaterialTextureManager)
public:
  virtual void setMode(std::int32_t mode) = 0;
  virtual std::int32_t mode() const = 0;
  virtual void setTextureLoader(QeGiTextureLoader* loader) = 0;
  virtual QeGiTextureLoaderPtr textureLoader() const = 0;
  // The find calls get no device, data class or context, which a loader needs, so they have to
  // answer from the pairs already held. The result is a smart pointer and can be null: test it
  // before use.
  virtual QeGiMaterialTextureEntryPtr findByFileName(const QeString& fileName) = 0;
  virtual QeGiMaterialTextureEntryPtr findByTexture(const QeGiMaterialTexture& texture) = 0;
  virtual QeGiMaterialTextureEntryPtr findByMaterialMap(const QeGiMaterialMap& map) = 0;
  virtual QeGiMaterialTextureEntryPtr loadByFileName(const TextureDeviceData& device, const QeRxClass* dataClass,
                                                     const QeGiContext* context,
                                                     QeGiMaterialTextureLoaderExt* extension,
                                                     const QeString& fileName) = 0;
  virtual QeGiMaterialTextureEntryPtr loadByTexture(const TextureDeviceData& device, const QeRxClass* dataClass,
                                                    const QeGiContext* context, QeGiMaterialTextureLoaderExt* extension,
                                                    const QeGiMaterialTexture& texture) = 0;
  virtual QeGiMaterialTextureEntryPtr loadByMaterialMap(const TextureDeviceData& device, const QeRxClass* dataClass,
                                                        const QeGiContext* context,
                                                        QeGiMaterialTextureLoaderExt* extension,
                                                        const QeGiMaterialMap& map) = 0;
  // The link calls take an entry made elsewhere and report nothing back. Whether the manager holds
  // the entry afterwards can be asked with isLinked().
  virtual void linkByFileName(const QeString& fileName, QeGiMaterialTextureEntry* entry) = 0;
  virtual void linkByTexture(const QeGiMaterialTexture& texture, QeGiMaterialTextureEntry* entry) = 0;
  virtual void linkByMaterialMap(const QeGiMaterialMap& map, QeGiMaterialTextureEntry* entry) = 0;
  virtual bool isLinked(const QeGiMaterialTextureEntry* entry) const = 0;
  // Takes the entry itself, so a caller need not know the texture it was stored under.
  virtual void unlink(const QeGiMaterialTextureEntry* entry) = 0;
  virtual void clear() = 0;
};
using QeGiMaterialTextureManagerPtr = QeSmartPtr<QeGiMaterialTextureManager>;

class QeGiMaterialTextureManagerImpl : public QeGiMaterialTextureManager {
public:
  // Stores the number alone. Pairs cached under the former mode stay in m_pairs, so a change that
  // should also drop them needs a clear() after it.
  void setMode(std::int32_t mode) override { m_mode = mode; }
  std::int32_t mode() const override { return m_mode; }
  // Entries made by an earlier loader stay cached. Call clear() as well if the new loader is to
  // make them again.
  void setTextureLoader(QeGiTextureLoader* loader) override { m_loader = loader; }
  QeGiTextureLoaderPtr textureLoader() const override { return m_loader; }
  QeGiMaterialTextureEntryPtr findByFileName(const QeString& fileName) override;
  QeGiMaterialTextureEntryPtr findByTexture(const QeGiMaterialTexture& texture) override;
  QeGiMaterialTextureEntryPtr findByMaterialMap(const QeGiMaterialMap& map) override;
  QeGiMaterialTextureEntryPtr loadByFileName(const TextureDeviceData& device, const QeRxClass* dataClass,
                                             const QeGiContext* context, QeGiMaterialTextureLoaderExt* extension,
                                             const QeString& fileName) override;
  QeGiMaterialTextureEntryPtr loadByTexture(const TextureDeviceData& device, const QeRxClass* dataClass,
                                            const QeGiContext* context, QeGiMaterialTextureLoaderExt* extension,
                                            const QeGiMaterialTexture& texture) override;
  QeGiMaterialTextureEntryPtr loadByMaterialMap(const TextureDeviceData& device, const QeRxClass* dataClass,
                                                const QeGiContext* context, QeGiMaterialTextureLoaderExt* extension,
                                                const QeGiMaterialMap& map) override;
  void linkByFileName(const QeString& fileName, QeGiMaterialTextureEntry* entry) override;
  void linkByTexture(const QeGiMaterialTexture& texture, QeGiMaterialTextureEntry* entry) override;
  void linkByMaterialMap(const QeGiMaterialMap& map, QeGiMaterialTextureEntry* entry) override;
  bool isLinked(const QeGiMaterialTextureEntry* entry) const override;
  void unlink(const QeGiMaterialTextureEntry* entry) override;
  // Lets go of textures and entries together; an entry that a caller still holds by its own smart
  // pointer lives on. Mode and loader are kept, so the cache can fill again at once.
  void clear() override { m_pairs.clear(); }

private:
  // Whether the mode lets the texture be a key at all.
  bool keyable(const QeGiMaterialTexture& texture) const;

  // Both sides are held by smart pointer, so the key texture lives as long as its pair, even after
  // the caller has dropped its own pointer.
  struct Pair {
    QeGiMaterialTexturePtr texture;
    QeGiMaterialTextureEntryPtr entry;
  };
  // A new manager starts with image files cached, without a call to setMode().
  std::int32_t m_mode = 0;
  // Null until setTextureLoader() is called, and textureLoader() then answers null too.
  QeGiTextureLoaderPtr m_loader;
  // A vector offers neither lookup by key nor uniqueness. Code that adds a pair has to look for
  // the texture first, or two pairs could stand for the same one.
  std::vector<Pair> m_pairs;
};

// A loader that makes an entry through its class and loads the texture
// into it. The entry is answered loaded or not, so that a manager caches a
// file that cannot be read as well and asks for it once.
class QeGiDefaultTextureLoader : public QeGiTextureLoader {
public:
  bool canLoadTexture(const QeGiMaterialTexture&) override { return true; }
  QeGiMaterialTextureEntryPtr loadTexture(const TextureDeviceData& device, const QeRxClass* dataClass,
                                          const QeGiContext* context, QeGiMaterialTextureLoaderExt* extension,
                                          const QeGiMaterialTexture& texture) override;
};

QeGiMaterialTextureManagerPtr createMaterialTextureManager();
