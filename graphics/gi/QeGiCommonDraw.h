#pragma once
// What world and viewport draws have in common: the geometry, the traits,
// the context and the kind of regeneration.

#include <cstdint>

#include "geometry/QeGePoint3d.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"

// Kinds of regeneration; block references and text compare with these
// numbers (below 7 a display, 5 the explode receiver, 7 the extents).
enum QeGiRegenType : std::int32_t {
  kQeGiRegenTypeInvalid = 0,
  kQeGiStandardDisplay = 2,
  kQeGiHideOrShadeCommand = 3,
  kQeGiShadedDisplay = 4,
  kQeGiForExplode = 5,
  kQeGiSaveWorldDrawForProxy = 6,
  kQeGiForExtents = 7,
};

enum QeGiDeviationType : std::int32_t {
  kQeGiMaxDevForCircle = 0,
  kQeGiMaxDevForCurve = 1,
  kQeGiMaxDevForBoundary = 2,
  kQeGiMaxDevForIsoline = 3,
  kQeGiMaxDevForFacet = 4,
};

class QeGiCommonDraw {
public:
  virtual ~QeGiCommonDraw() = default;
  virtual QeGiGeometry* rawGeometry() const = 0;
  virtual QeGiSubEntityTraits& subEntityTraits() const = 0;
  virtual QeGiContext* context() const = 0;
  virtual bool regenAbort() const = 0;
  virtual QeGiRegenType regenType() const = 0;
  // Kept in its place for draws to come; every draw answers false.
  virtual bool auxiliaryFlag() const { return false; }
  virtual double deviation(QeGiDeviationType, const QeGePoint3d&) const { return 0.0; }
  // The context's count (4 without a context).
  virtual std::uint32_t numberOfIsolines() const {
    const QeGiContext* c = context();
    return c ? c->numberOfIsolines() : 4;
  }
  virtual bool isDragging() const { return false; }
  // Whether the draw wants less than the whole of each object (items that
  // draw themselves, markers of faces and edges); no draw here does.
  virtual bool reducedDrawing() const { return false; }
};
