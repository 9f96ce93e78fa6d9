#pragma once
// Creation functions of the texture and mapping classes for the graphics
// module's class table.

#include "kernel/QeRxObject.h"

QeRxObjectPtr qegiNewNoiseGenerator();
QeRxObjectPtr qegiNewProceduralGenerator();
QeRxObjectPtr qegiNewMapperItemEntry();
QeRxObjectPtr qegiNewMapperItem();
QeRxObjectPtr qegiNewMapperRenderItem();
QeRxObjectPtr qegiNewDefaultMaterialTextureData();
QeRxObjectPtr qegiNewMaterialTextureManager();
QeRxObjectPtr qegiNewMaterialTextureEntry();
QeRxObjectPtr qegiNewMaterialItem();
QeRxObjectPtr qegiNewMaterialRenderItem();
