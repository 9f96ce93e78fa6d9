#pragma once
// The drawing-side companion of a material: the texture entry of its
// primary texture, a mapper object and one value for its client; the
// render item adds six channels, each with its own entry. Plain holders:
// they make and drop entries on request and load nothing themselves.

#include <cstdint>

#include "graphics/gi/material/QeGiMaterialTextureEntry.h"

class QeGiMaterialItem : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiMaterialItem)
public:
  virtual QeGiMaterialTextureEntryPtr primaryTexture() const = 0;
  // A fresh, empty entry in place of the one held.
  virtual QeGiMaterialTextureEntryPtr createPrimaryTexture() = 0;
  virtual void removePrimaryTexture() = 0;
  virtual bool havePrimaryTexture() const = 0;
  virtual QeRxObjectPtr mapper() const = 0;
  virtual void setMapper(QeRxObject* mapper) = 0;
  virtual std::uint32_t value() const = 0;
  virtual void setValue(std::uint32_t v) = 0;
  virtual bool differsFrom(std::uint32_t v) const = 0;
};
using QeGiMaterialItemPtr = QeSmartPtr<QeGiMaterialItem>;

// Six channels, each an operation set of its own (channel1Texture ..
// haveChannel6Texture); the numbered forms reach them by k, and a channel
// outside 1 to 6 holds nothing.
#define QE_GI_RENDER_ITEM_CHANNEL_OPS(k)                                  \
  virtual QeGiMaterialTextureEntryPtr channel##k##Texture() const = 0;    \
  virtual QeGiMaterialTextureEntryPtr channel##k##Texture() = 0;          \
  virtual QeGiMaterialTextureEntryPtr createChannel##k##Texture() = 0;    \
  virtual void removeChannel##k##Texture() = 0;                           \
  virtual bool haveChannel##k##Texture() const = 0;

class QeGiMaterialRenderItem : public QeGiMaterialItem {
  QE_RX_DECLARE_MEMBERS(QeGiMaterialRenderItem)
public:
  static constexpr int kChannels = 6;
  QE_GI_RENDER_ITEM_CHANNEL_OPS(1)
  QE_GI_RENDER_ITEM_CHANNEL_OPS(2)
  QE_GI_RENDER_ITEM_CHANNEL_OPS(3)
  QE_GI_RENDER_ITEM_CHANNEL_OPS(4)
  QE_GI_RENDER_ITEM_CHANNEL_OPS(5)
  QE_GI_RENDER_ITEM_CHANNEL_OPS(6)

  QeGiMaterialTextureEntryPtr channelTexture(int k) const;
  QeGiMaterialTextureEntryPtr createChannelTexture(int k);
  void removeChannelTexture(int k);
  bool haveChannelTexture(int k) const;
};
#undef QE_GI_RENDER_ITEM_CHANNEL_OPS
using QeGiMaterialRenderItemPtr = QeSmartPtr<QeGiMaterialRenderItem>;

class QeGiMaterialItemImpl : public QeGiMaterialItem {
public:
  QeGiMaterialTextureEntryPtr primaryTexture() const override { return m_primary; }
  QeGiMaterialTextureEntryPtr createPrimaryTexture() override;
  void removePrimaryTexture() override { m_primary = nullptr; }
  bool havePrimaryTexture() const override { return !m_primary.isNull(); }
  QeRxObjectPtr mapper() const override { return m_mapper; }
  void setMapper(QeRxObject* mapper) override { m_mapper = mapper; }
  std::uint32_t value() const override { return m_value; }
  void setValue(std::uint32_t v) override { m_value = v; }
  bool differsFrom(std::uint32_t v) const override { return v != m_value; }

private:
  QeGiMaterialTextureEntryPtr m_primary;
  QeRxObjectPtr m_mapper;
  std::uint32_t m_value = 0;
};

class QeGiMaterialRenderItemImpl : public QeGiMaterialRenderItem {
public:
  QeGiMaterialRenderItemImpl();
  QeGiMaterialTextureEntryPtr primaryTexture() const override { return m_item->primaryTexture(); }
  QeGiMaterialTextureEntryPtr createPrimaryTexture() override { return m_item->createPrimaryTexture(); }
  void removePrimaryTexture() override { m_item->removePrimaryTexture(); }
  bool havePrimaryTexture() const override { return m_item->havePrimaryTexture(); }
  QeRxObjectPtr mapper() const override { return m_item->mapper(); }
  void setMapper(QeRxObject* mapper) override { m_item->setMapper(mapper); }
  std::uint32_t value() const override { return m_item->value(); }
  void setValue(std::uint32_t v) override { m_item->setValue(v); }
  bool differsFrom(std::uint32_t v) const override { return m_item->differsFrom(v); }

#define QE_GI_RENDER_ITEM_CHANNEL_IMPL(k)                                                          \
  QeGiMaterialTextureEntryPtr channel##k##Texture() const override { return m_channels[k - 1]; } \
  QeGiMaterialTextureEntryPtr channel##k##Texture() override { return m_channels[k - 1]; }       \
  QeGiMaterialTextureEntryPtr createChannel##k##Texture() override { return freshEntry(k - 1); } \
  void removeChannel##k##Texture() override { m_channels[k - 1] = nullptr; }                     \
  bool haveChannel##k##Texture() const override { return !m_channels[k - 1].isNull(); }
  QE_GI_RENDER_ITEM_CHANNEL_IMPL(1)
  QE_GI_RENDER_ITEM_CHANNEL_IMPL(2)
  QE_GI_RENDER_ITEM_CHANNEL_IMPL(3)
  QE_GI_RENDER_ITEM_CHANNEL_IMPL(4)
  QE_GI_RENDER_ITEM_CHANNEL_IMPL(5)
  QE_GI_RENDER_ITEM_CHANNEL_IMPL(6)
#undef QE_GI_RENDER_ITEM_CHANNEL_IMPL

private:
  QeGiMaterialTextureEntryPtr freshEntry(int index);
  QeGiMaterialItemPtr m_item;
  QeGiMaterialTextureEntryPtr m_channels[kChannels];
};

QeGiMaterialItemPtr createMaterialItem();
QeGiMaterialRenderItemPtr createMaterialRenderItem();
