#pragma once
// Annotative entities read back from files without annotation scaling: an
// entity on a scale layer ("Walls @ 50") becomes annotative again on the
// layer the scale layer was made from, and a reference to an anonymous
// block of per-scale copies becomes one annotative entity.

#include <unordered_map>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeString.h"

class QeDbBlockReference;
class QeDbDatabase;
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
};

// The same for every entity of a drawing the DWG reader just read, in
// handle order: the scale data it adds makes objects, whose handles must not
// depend on the order (or the threads) in which the reader read.
void restoreAnnotativeAfterLoad(QeDbDatabase* db);

// A reference marked as a decomposition is replaced by one entity made from
// the copies of its block, with the data of each copy's scale; the block is
// erased. True when the reference was replaced. `loadArg` and `version` go
// to each copy's own restore.
bool recomposeAnnotative(QeDbBlockReference* reference, int loadArg, int version);

}  // namespace qedbannot
