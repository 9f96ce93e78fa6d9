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

QeGiMaterialTextureEntryPtr QeGiMaterialRenderItemImpl::freshEntry(int index) {
  m_channels[index] = nullptr;
  m_channels[index] = createMaterialTextureEntry();
  return m_channels[index];
}

// The numbered forms go through the channel's own operations, so an item
// that replaces them is reached either way.
QeGiMaterialTextureEntryPtr QeGiMaterialRenderItem::channelTexture(int k) const {
  switch (k) {
    case 1: return channel1Texture();
    case 2: return channel2Texture();
    case 3: return channel3Texture();
    case 4: return channel4Texture();
    case 5: return channel5Texture();
    case 6: return channel6Texture();
    default: return QeGiMaterialTextureEntryPtr();
  }
}

QeGiMaterialTextureEntryPtr QeGiMaterialRenderItem::createChannelTexture(int k) {
  switch (k) {
    case 1: return createChannel1Texture();
    case 2: return createChannel2Texture();
    case 3: return createChannel3Texture();
    case 4: return createChannel4Texture();
    case 5: return createChannel5Texture();
    case 6: return createChannel6Texture();
    default: return QeGiMaterialTextureEntryPtr();
  }
}

void QeGiMaterialRenderItem::removeChannelTexture(int k) {
  switch (k) {
    case 1: removeChannel1Texture(); break;
    case 2: removeChannel2Texture(); break;
    case 3: removeChannel3Texture(); break;
    case 4: removeChannel4Texture(); break;
    case 5: removeChannel5Texture(); break;
    case 6: removeChannel6Texture(); break;
    default: break;
  }
}

bool QeGiMaterialRenderItem::haveChannelTexture(int k) const {
  switch (k) {
    case 1: return haveChannel1Texture();
    case 2: return haveChannel2Texture();
    case 3: return haveChannel3Texture();
    case 4: return haveChannel4Texture();
    case 5: return haveChannel5Texture();
    case 6: return haveChannel6Texture();
    default: return false;
  }
}

QeGiMaterialItemPtr createMaterialItem() { return qegiCreateThroughClass<QeGiMaterialItem>(kQeGiClassMaterialItem); }
QeGiMaterialRenderItemPtr createMaterialRenderItem() {
  return qegiCreateThroughClass<QeGiMaterialRenderItem>(kQeGiClassMaterialRenderItem);
}
