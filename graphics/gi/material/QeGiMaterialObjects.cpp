/*
 * Builds the objects of the texture and mapping classes. The work is done by one template, which
 * makes a new implementation object, casts it to the class it is handed out as and lets the
 * returned pointer adopt its first reference. The caller is then the sole owner, and no state is
 * kept between calls.
 */
#include "graphics/gi/material/QeGiMaterialObjects.h"

#include "graphics/gi/material/QeGiMapperItem.h"
#include "graphics/gi/material/QeGiMaterialItem.h"
#include "graphics/gi/material/QeGiMaterialTextureManager.h"
#include "graphics/gi/material/QeGiMaterialSupport.h"
#include "graphics/gi/material/QeGiNoiseGenerator.h"
#include "graphics/gi/material/QeGiProceduralGenerator.h"

QeRxObjectPtr qegiNewNoiseGenerator() {
  return qegiNewMaterialObject<QeGiNoiseGeneratorImpl, QeGiNoiseGenerator>();
}
QeRxObjectPtr qegiNewProceduralGenerator() {
  return qegiNewMaterialObject<QeGiProceduralGeneratorImpl, QeGiProceduralGenerator>();
}
QeRxObjectPtr qegiNewMapperItemEntry() {
  return qegiNewMaterialObject<QeGiMapperItemEntryImpl, QeGiMapperItemEntry>();
}
QeRxObjectPtr qegiNewMapperItem() { return qegiNewMaterialObject<QeGiMapperItemImpl, QeGiMapperItem>(); }
QeRxObjectPtr qegiNewMapperRenderItem() {
  return qegiNewMaterialObject<QeGiMapperRenderItemImpl, QeGiMapperRenderItem>();
}
// The default data is held through the base class QeGiMaterialTextureData, so callers reach its
// pixels by the virtual calls declared there.
QeRxObjectPtr qegiNewDefaultMaterialTextureData() {
  return qegiNewMaterialObject<QeGiDefaultMaterialTextureDataImpl, QeGiMaterialTextureData>();
}
QeRxObjectPtr qegiNewMaterialTextureManager() {
  return qegiNewMaterialObject<QeGiMaterialTextureManagerImpl, QeGiMaterialTextureManager>();
}
QeRxObjectPtr qegiNewMaterialTextureEntry() {
  return qegiNewMaterialObject<QeGiMaterialTextureEntryImpl, QeGiMaterialTextureEntry>();
}
QeRxObjectPtr qegiNewMaterialItem() { return qegiNewMaterialObject<QeGiMaterialItemImpl, QeGiMaterialItem>(); }
QeRxObjectPtr qegiNewMaterialRenderItem() {
  return qegiNewMaterialObject<QeGiMaterialRenderItemImpl, QeGiMaterialRenderItem>();
}
