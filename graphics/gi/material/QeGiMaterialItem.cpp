#include "graphics/gi/material/QeGiMaterialItem.h"

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/material/QeGiMaterialSupport.h"

QE_GI_DEFINE_MEMBERS(QeGiMaterialItem, QeRxObject, kQeGiClassMaterialItem)
QE_GI_DEFINE_MEMBERS(QeGiMaterialRenderItem, QeGiMaterialItem, kQeGiClassMaterialRenderItem)

QeGiMaterialTextureEntryPtr QeGiMaterialItemImpl::createPrimaryTexture() {
  m_primary = nullptr;
  m_primary = createMaterialTextureEntry();
  return m_primary;
}

QeGiMaterialRenderItemImpl::QeGiMaterialRenderItemImpl() : m_item(createMaterialItem()) {}

QeGiMaterialTextureEntryPtr QeGiMaterialRenderItemImpl::channelTexture(int k) const {
  if (k < 1 || k > kChannels) return QeGiMaterialTextureEntryPtr();
  return m_channels[k - 1];
}

QeGiMaterialTextureEntryPtr QeGiMaterialRenderItemImpl::createChannelTexture(int k) {
  if (k < 1 || k > kChannels) return QeGiMaterialTextureEntryPtr();
  m_channels[k - 1] = nullptr;
  m_channels[k - 1] = createMaterialTextureEntry();
  return m_channels[k - 1];
}

void QeGiMaterialRenderItemImpl::removeChannelTexture(int k) {
  if (k >= 1 && k <= kChannels) m_channels[k - 1] = nullptr;
}

bool QeGiMaterialRenderItemImpl::haveChannelTexture(int k) const {
  return k >= 1 && k <= kChannels && !m_channels[k - 1].isNull();
}

QeGiMaterialItemPtr createMaterialItem() { return qegiCreateThroughClass<QeGiMaterialItem>(kQeGiClassMaterialItem); }
QeGiMaterialRenderItemPtr createMaterialRenderItem() {
  return qegiCreateThroughClass<QeGiMaterialRenderItem>(kQeGiClassMaterialRenderItem);
}
