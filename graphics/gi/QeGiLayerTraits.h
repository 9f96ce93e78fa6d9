#pragma once
// What a layer announces about itself, and the traits face a layer fills in
// its setTraits: its colour, lineweight, linetype, plot style, material and
// transparency, and (the answer of setTraits) its flags.

#include <cstdint>

#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeOpaqueId.h"

class QeGiDrawable;

struct QeGiLayerTraitsData {
  enum Flags : std::uint32_t {
    // Objects on it take the layer of the block reference they are in.
    kByBlock = 0x8000,
    kFrozen = 0x10000,
    kOff = 0x20000,
    kPlottable = 0x40000,
  };
  std::uint32_t flags = kPlottable;
  QeEntityColor color{0xC3000007u};
  QeOpaqueId lineType;
  std::int32_t lineWeight = -3;
  std::int32_t plotStyleNameType = 3;
  QeOpaqueId plotStyleNameId;
  QeOpaqueId material;
  std::uint32_t transparency = 0x020000FFu;
};

class QeGiLayerTraits : public QeGiDrawableTraits {
public:
  QeGiLayerTraitsData& data() { return m_data; }
  const QeGiLayerTraitsData& data() const { return m_data; }
  // The layer's announcement from the defaults on: its traits through
  // this face, its flags from the answer of its setTraits.
  void take(const QeGiDrawable& layer);

  QeEntityColor color() const { return trueColor(); }
  std::int16_t lineWeight() const override { return static_cast<std::int16_t>(m_data.lineWeight); }
  QeOpaqueId lineType() const override { return m_data.lineType; }
  std::int32_t plotStyleNameType() const override { return m_data.plotStyleNameType; }
  QeOpaqueId plotStyleNameId() const override { return m_data.plotStyleNameId; }
  QeOpaqueId material() const override { return m_data.material; }
  std::uint32_t transparency() const override { return m_data.transparency; }
  using QeGiDrawableTraits::setColor;
  void setColor(const QeEntityColor& color) { m_data.color = color; }
  void setTrueColor(const QeEntityColor& color) override { m_data.color = color; }
  void setLineWeight(std::int16_t weight) override { m_data.lineWeight = weight; }
  void setLineType(const QeOpaqueId& id) override { m_data.lineType = id; }
  void setPlotStyleName(std::uint8_t type, const QeOpaqueId& id) override {
    m_data.plotStyleNameType = type;
    m_data.plotStyleNameId = id;
  }
  void setMaterial(const QeOpaqueId& id) override { m_data.material = id; }
  void setTransparency(std::uint32_t value) override { m_data.transparency = value; }
  QeEntityColor trueColor() const override { return m_data.color; }

private:
  QeGiLayerTraitsData m_data;
};
