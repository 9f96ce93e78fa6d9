#pragma once
// How every vectorizer over a database resolves traits: a layer's traits
// read from its record (layer 0 hands its role to the block reference),
// which materials stand for by block and by layer, linetypes "ByLayer" and
// "ByBlock", the drawing's default lineweight and which drawables are
// compounds.

#include <cstdint>

#include "graphics/gi/QeGiBaseVectorizer.h"

class QeDbDatabase;

// False when the id opens no layer.
bool qedbReadLayerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data);
// What the material answers for its traits asked with no receiver (the
// by-block and by-layer bits); false when the id opens nothing drawable.
bool qedbReadMaterialFlags(const QeOpaqueId& material, std::uint32_t& flags);
// After the base steps: the linetype as set (`asSet`) named "ByLayer" (or
// none) takes the layer's, "ByBlock" the enclosing drawable's.
void qedbResolveLinetype(const QeOpaqueId& asSet, const QeGiSubEntityTraitsData* parent,
                         const QeGiLayerTraitsData& layer, QeGiSubEntityTraitsData& traits);
// LWDEFAULT in hundredths of a millimetre; 25 where the host keeps none.
std::int32_t qedbDefaultLineWeight(QeDbDatabase* database);
// A block reference hands its traits to what it contains.
bool qedbIsCompoundDrawable(const QeGiDrawable* drawable);
