#pragma once
// Anything that draws itself: entities, block records, the drawing side's
// own objects. The public operations are what the drawing side calls; a
// database drawable overrides them to consult its overrules first, and
// otherwise they reach the bodies (the ...Impl operations).

#include <cstdint>

#include "kernel/QeOpaqueId.h"

class QeGeExtents3d;
class QeGiDrawableTraits;
class QeGiSubEntityTraits;
class QeGiViewportDraw;
class QeGiWorldDraw;
class QeGsCache;

class QeGiDrawable {
public:
  // Bits answered by setTraits.
  enum SetAttributesFlags : std::uint32_t {
    kDrawableNone = 0,
    kDrawableIsAnEntity = 1,
    kDrawableUsesNesting = 2,
    kDrawableIsCompoundObject = 4,
    kDrawableViewIndependentViewportDraw = 8,
    kDrawableIsInvisible = 16,
    kDrawableHasAttributes = 32,
    kDrawableRegenTypeDependantGeometry = 64,
    kDrawableIsDimension = 128,
  };

  virtual ~QeGiDrawable() = default;

  // Plain geometry; suns, lights and backgrounds answer kinds of their own.
  virtual int drawableKind() const { return 0; }

  virtual std::uint32_t setTraits(QeGiDrawableTraits* traits) const;
  // True when the drawable is complete without a viewport draw.
  virtual bool drawWorld(QeGiWorldDraw* worldDraw) const { return drawWorldImpl(worldDraw); }
  virtual void drawViewport(QeGiViewportDraw* viewportDraw) const { drawViewportImpl(viewportDraw); }
  virtual std::uint32_t viewportDrawFlags(QeGiViewportDraw* viewportDraw) const {
    return viewportDrawFlagsImpl(viewportDraw);
  }
  virtual std::uint32_t drawableFlags() const { return drawableFlagsImpl(); }

  // The database id of a persistent drawable (null for a transient one).
  virtual QeOpaqueId drawableId() const { return QeOpaqueId(); }
  bool isPersistentDrawable() const { return !drawableId().isNull(); }
  // The drawing side's cached graphics of the drawable (none by default).
  virtual QeGsCache* gsNode() const { return nullptr; }
  virtual void setGsNode(QeGsCache*) {}
  // 35 (invalid extents), the extents untouched: nothing here knows a
  // drawable's geometry; entities answer theirs.
  virtual int getExtents(QeGeExtents3d& extents) const;

  // ---- Bodies.
  virtual std::uint32_t setTraitsImpl(QeGiSubEntityTraits*) const { return kDrawableNone; }
  virtual bool drawWorldImpl(QeGiWorldDraw*) const { return true; }
  virtual void drawViewportImpl(QeGiViewportDraw*) const {}
  virtual std::uint32_t viewportDrawFlagsImpl(QeGiViewportDraw*) const { return 0; }
  // The low four bits of the custom flags of the drawable's run-time class
  // (0 for a drawable that is no run-time object).
  virtual std::uint32_t drawableFlagsImpl() const;
};

#include "graphics/gi/QeGiTraits.h"

inline std::uint32_t QeGiDrawable::setTraits(QeGiDrawableTraits* traits) const { return setTraitsImpl(traits); }
