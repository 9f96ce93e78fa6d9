#pragma once
// What a drawable hands the drawing side before it draws itself: the
// sub-entity traits, and the drawable traits that wrap them. Every setter
// does nothing by default, so a receiver overrides only what it keeps.

#include <cstdint>

#include "kernel/QeOpaqueId.h"
#include "kernel/QeEntityColor.h"
#include "geometry/QeGeVector3d.h"

struct QeGiMapper;

// Fill modes of closed primitives.
enum QeGiFillType : std::int32_t { kQeGiFillAlways = 1, kQeGiFillNever = 2 };

class QeGiSubEntityTraits {
public:
  // Trait groups the drawing side asks for (its setup flags).
  enum SetupFlags : std::uint32_t { kPlotStyles = 1, kMaterials = 2 };

  virtual ~QeGiSubEntityTraits() = default;
  virtual std::uint32_t setupFlags() const { return 0; }
  virtual void setColor(std::uint16_t) {}
  virtual void setLayer(const QeOpaqueId&) {}
  virtual void setTrueColor(const QeEntityColor&) {}
  virtual void setLineType(const QeOpaqueId&) {}
  virtual void setMaterial(const QeOpaqueId&) {}
  virtual void setMapper(const QeGiMapper*) {}
  virtual void setShadowFlags(std::uint32_t) {}
  virtual void setLineWeight(std::int16_t) {}
  virtual void setLineTypeScale(double) {}
  virtual void setThickness(double) {}
  virtual void setTransparency(std::uint32_t) {}
  virtual void setPlotStyleName(std::uint8_t, const QeOpaqueId&) {}
  virtual void setSelectionMarker(std::int32_t) {}
  virtual void setFillType(std::int32_t) {}
  // Normal of the plane closed primitives are filled in; null removes it.
  virtual void setFillPlane(const QeGeVector3d*) {}
  virtual void setVisualStyle(const QeOpaqueId&) {}
  virtual void setSelectionGeom(bool) {}
  virtual void setSectionable(bool) {}
  virtual void setSelectionFlags(std::uint8_t) {}
  virtual void setSecondaryColor(const QeEntityColor&) {}
  virtual void setDrawFlags(std::uint32_t) {}
  // Kept in their places for draws to come; every draw ignores them.
  virtual void ignoredSetting(std::int32_t) {}
  virtual void ignoredNotification(std::int32_t) {}

  // What was set, where the receiver keeps it.
  virtual std::uint32_t drawFlags() const { return 0; }
  virtual QeEntityColor trueColor() const { return QeEntityColor(0xC0000000u); }
  virtual std::int16_t lineWeight() const { return 0; }
  virtual std::int32_t fillType() const { return kQeGiFillNever; }
  virtual QeEntityColor secondaryColor() const { return QeEntityColor(0xC2000000u); }
  // Writes the fill plane's normal; false when none is set.
  virtual bool fillPlane(QeGeVector3d&) const { return false; }
  virtual double thickness() const { return 0.0; }
  // The palette index of the colour.
  virtual std::uint16_t colorIndex() const { return static_cast<std::uint16_t>(trueColor().paletteIndex()); }
  virtual QeOpaqueId layer() const { return QeOpaqueId(); }
  virtual QeOpaqueId lineType() const { return QeOpaqueId(); }
  virtual double lineTypeScale() const { return 1.0; }
  // 0 by layer, 1 by block, 2 the default, 3 what a layer starts with.
  virtual std::int32_t plotStyleNameType() const { return 2; }
  virtual QeOpaqueId plotStyleNameId() const { return QeOpaqueId(); }
  virtual QeOpaqueId material() const { return QeOpaqueId(); }
  // Null while no mapper is set.
  virtual const QeGiMapper* mapper() const { return nullptr; }
  virtual QeOpaqueId visualStyle() const { return QeOpaqueId(); }
  virtual std::uint32_t transparency() const { return 0x020000FFu; }
  virtual bool selectionGeom() const { return false; }
  virtual std::uint32_t shadowFlags() const { return 0; }
  virtual bool sectionable() const { return false; }
  virtual std::uint8_t selectionFlags() const { return 0; }
  // The graphics system answers its view's mode.
  virtual std::int32_t traitsMode() const { return 3; }
};

// The traits a drawable fills before it draws (the same setters; the drawing
// side may keep more behind them).
class QeGiDrawableTraits : public QeGiSubEntityTraits {};
