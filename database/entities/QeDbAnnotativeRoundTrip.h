#pragma once
// Annotative entities and files without annotation scaling. Saving, an
// entity is decomposed: into one copy per scale in an anonymous block, or
// into one plain entity on a layer named after its scale ("Walls @ 50").
// Reading back, an entity on such a scale layer becomes annotative again on
// the layer the scale layer was made from, and a reference to an anonymous
// block of per-scale copies becomes one annotative entity.

#include <unordered_map>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeString.h"

class QeDbBlockReference;
class QeDbDatabase;
class QeDbEntity;
class QeDbObject;
class QeDbObjectContext;

namespace qedbannot {

// The scale a scale layer names, from the scale record in its extension
// dictionary; the layer it was made from into `sourceLayer` when asked.
// Null for a plain layer. A record that names no scale un-erases the layer.
QeDbObjectId scaleOfScaleLayer(const QeDbObjectId& layerId, QeDbObjectId* sourceLayer = nullptr);
// That scale as an annotation context of its drawing; null without one.
QeSmartPtr<QeDbObjectContext> annotationScaleOfLayer(const QeDbObjectId& layerId, QeDbObjectId* sourceLayer = nullptr);

// The first of the decomposition applications the object carries extended
// data under; empty when none.
QeString decompositionMarker(const QeDbObject* object);

// The entity on a scale layer of an older file takes that scale and turns
// annotative on the layer the scale layer was made from; copies inside a
// decomposition block stay as they are (object open for write).
void restoreAnnotative(QeDbObject* object);

// While one lives on this thread, restoreAnnotative asks each layer once
// whether it is a scale layer: a restore pass over a whole drawing would
// otherwise open the layer again for every entity. Layers must not gain or
// lose that mark while it lives.
class ScaleLayerAnswers {
 public:
  ScaleLayerAnswers();
  ~ScaleLayerAnswers();
  ScaleLayerAnswers(const ScaleLayerAnswers&) = delete;
  ScaleLayerAnswers& operator=(const ScaleLayerAnswers&) = delete;

  bool isScaleLayer(const QeDbObjectId& layerId);

 private:
  ScaleLayerAnswers* m_outer;
  std::unordered_map<const void*, bool> m_known;
  // Entities come in runs on one layer: the last answer before the map.
  const void* m_lastLayer = nullptr;
  bool m_lastAnswer = false;
};

// The same for every entity of a drawing the DWG reader just read, in
// handle order, then the recomposition of every decomposition reference:
// the scale data they add makes objects, whose handles must not depend on
// the order (or the threads) in which the reader read.
void restoreAnnotativeAfterLoad(QeDbDatabase* db);

// The scale layers among `layers` (those whose scale record names a scale)
// go once nothing stands on them: an entity still on one gets its restore
// first, and one that stays there (no layer to go back to, a copy its
// decomposition keeps) keeps the layer, which would otherwise leave it on
// an erased layer. CLAYER leaves a layer that goes for the layer it was made
// from, else layer 0; the erased mark is set on the stub directly.
void dropScaleLayers(QeDbDatabase* db, const std::vector<QeDbObjectId>& layers);
// The same for every layer of the drawing, once a load has restored all.
void dropScaleLayers(QeDbDatabase* db);

// A reference marked as a decomposition is replaced by one entity made from
// the copies of its block, with the data of each copy's scale; the block is
// erased. True when the reference was replaced. `loadArg` and `version` go
// to each copy's own restore.
bool recomposeAnnotative(QeDbBlockReference* reference, int loadArg, int version);

// How faithfully annotative entities are saved for older files (the host's
// SAVEFIDELITY): 0 keeps one annotative entity with the current scale's
// data; otherwise entities are decomposed. The host installs its setting
// at start-up; without it the answer is 1.
using SaveFidelityHook = int (*)(const QeDbDatabase* db);
void setSaveFidelityHook(SaveFidelityHook hook);
int saveFidelity(const QeDbDatabase* db);

// Puts the entity (open for write) on the scale layer of its layer for the
// scale, making the layer when there is none.
void moveToScaleLayer(QeDbEntity* entity, const QeDbObjectId& scaleId);

// The overall scale (DIMSCALE) a dimension or tolerance frame, open for
// write, measures with at the scale it is decomposed or recomposed for.
// Other entities: eQeNotThatKindOfClass.
void updateDimensionAnnotativeData(QeDbEntity* entity, double factor);

// Before a save for an older version (object open for write): true when
// the entity handed its identity to a reference to a block of per-scale
// copies; the object is then out of the database.
bool decomposeAnnotative(QeDbObject* object, int saveArg, int version);

// A per-scale copy of a reference keeps the one scale, as its default, on
// itself and its attributes; each attribute takes that scale's values.
void applyScaleToBlockReferenceCopy(QeDbBlockReference* copy, QeDbObjectContext* scale);

}  // namespace qedbannot
