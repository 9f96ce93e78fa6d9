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

// Channels 1 to 6; a channel outside them holds nothing.
class QeGiMaterialRenderItem : public QeGiMaterialItem {
  QE_RX_DECLARE_MEMBERS(QeGiMaterialRenderItem)
public:
  static constexpr int kChannels = 6;
  virtual QeGiMaterialTextureEntryPtr channelTexture(int k) const = 0;
  virtual QeGiMaterialTextureEntryPtr createChannelTexture(int k) = 0;
  virtual void removeChannelTexture(int k) = 0;
  virtual bool haveChannelTexture(int k) const = 0;
};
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
  QeGiMaterialTextureEntryPtr channelTexture(int k) const override;
  QeGiMaterialTextureEntryPtr createChannelTexture(int k) override;
  void removeChannelTexture(int k) override;
  bool haveChannelTexture(int k) const override;

private:
  QeGiMaterialItemPtr m_item;
  QeGiMaterialTextureEntryPtr m_channels[kChannels];
};

QeGiMaterialItemPtr createMaterialItem();
QeGiMaterialRenderItemPtr createMaterialRenderItem();
