#pragma once
// What an entity hands the drawing side before it draws itself: the
// sub-entity traits. The drawing areas implement this interface; every
// setter does nothing by default.

#include <cstdint>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeEntityColor.h"

struct QeGiMapper;

class QeGiSubEntityTraits {
public:
  // Trait groups the drawing side asks for (its setup flags).
  enum SetupFlags : std::uint32_t { kPlotStyles = 1, kMaterials = 2 };

  virtual ~QeGiSubEntityTraits() = default;
  virtual std::uint32_t setupFlags() const { return 0; }
  virtual void setLayer(const QeDbObjectId&) {}
  virtual void setTrueColor(const QeEntityColor&) {}
  virtual void setLineType(const QeDbObjectId&) {}
  virtual void setMaterial(const QeDbObjectId&) {}
  virtual void setMapper(const QeGiMapper*) {}
  virtual void setShadowFlags(std::uint8_t) {}
  virtual void setLineWeight(std::int16_t) {}
  virtual void setLineTypeScale(double) {}
  virtual void setThickness(double) {}
  virtual void setTransparency(std::uint32_t) {}
  virtual void setPlotStyleName(std::uint8_t, const QeDbObjectId&) {}
  virtual void setSelectionMarker(std::int32_t) {}
  virtual void setFillType(std::int32_t) {}
};
