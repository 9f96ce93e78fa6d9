#pragma once
// One full set of drawing traits, the bits that say which of them changed,
// and what a conveyor stage may ask of the draw that feeds it.

#include <cstdint>

#include "graphics/gi/QeGiMapper.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeOpaqueId.h"

class QeGiContext;
class QeGiSubEntityTraits;

// One bit per trait group, raised by a setter that really changes a value.
enum QeGiTraitsChange : std::uint32_t {
  kQeGiChangedColor = 0x1,
  kQeGiChangedLayer = 0x2,
  kQeGiChangedLineType = 0x4,
  kQeGiChangedFillType = 0x8,
  kQeGiChangedLineWeight = 0x10,
  kQeGiChangedLineTypeScale = 0x20,
  kQeGiChangedThickness = 0x40,
  kQeGiChangedPlotStyle = 0x80,
  kQeGiChangedMaterial = 0x100,
  kQeGiChangedMapper = 0x200,
  kQeGiChangedVisualStyle = 0x400,
  kQeGiChangedTransparency = 0x800,
  kQeGiChangedDrawFlags = 0x1000,
  kQeGiChangedSelectionGeom = 0x2000,
  kQeGiChangedShadowFlags = 0x4000,
  kQeGiChangedSectionable = 0x8000,
  kQeGiChangedSelectionFlags = 0x10000,
  kQeGiChangedAll = 0x7FFFF,
};

struct QeGiSubEntityTraitsData {
  // Set by the traits resolution: 0x1 the layer is off, 0x2 frozen.
  enum Flags : std::uint16_t { kLayerOff = 0x1, kLayerFrozen = 0x2 };
  std::uint16_t flags = 0;
  QeEntityColor color{0xC3000007u};
  QeOpaqueId layer;
  QeOpaqueId lineType;
  std::int32_t fillType = 2;
  std::int32_t lineWeight = 0;
  double lineTypeScale = 1.0;
  double thickness = 0.0;
  std::int32_t plotStyleNameType = 2;
  QeOpaqueId plotStyleNameId;
  QeOpaqueId material;
  bool hasMapper = false;
  QeGiMapper mapper;
  QeOpaqueId visualStyle;
  std::uint32_t transparency = 0x020000FFu;
  std::uint32_t drawFlags = 0;
  std::uint32_t shadowFlags = 0;
  // Low byte: selection flags; 0x100 selection geometry, 0x200 sectionable.
  std::uint16_t selectionWord = 0;
  // The marker of what is drawn now (0 none).
  std::int32_t selectionMarker = 0;
};

class QeGiConveyorContext {
public:
  virtual ~QeGiConveyorContext() = default;
  virtual QeGiContext* giContext() const = 0;
  // The resolved traits of what is drawn now.
  virtual const QeGiSubEntityTraitsData& effectiveTraits() const = 0;
  virtual bool isEffectivelyVisible() const {
    return (effectiveTraits().flags &
            (QeGiSubEntityTraitsData::kLayerOff | QeGiSubEntityTraitsData::kLayerFrozen)) == 0;
  }
  virtual bool regenAbort() const { return false; }
  // 0x10 break text into geometry, 0x20 NURBS into polylines, 0x40 a marker
  // per lightweight-polyline segment.
  virtual std::uint32_t drawingFlags() const { return 0; }
};
